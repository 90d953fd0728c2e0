#pragma once

namespace tb
{
/** The drive stage of a voice, in place on both channels: shaper type ("driv_typ") at amount
    0 … 1. The off type leaves the signal alone. */
void driveBlock (int type, float* left, float* right, int n, float amount) noexcept;

/** One drive stage on one sample (type 1 … 4, amount 0 … 1); type 0 passes x through. */
float driveSample (int type, float x, float amount) noexcept;
} // namespace tb
