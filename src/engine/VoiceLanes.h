#pragma once

#include "engine/Synth.h"

namespace tb
{
/** The chamber copies' phases of a control block, advancing side by side: each lane's phase
    and increment, and its row of x for the phase sample by sample (as floats). Rows past the
    count exist up to the next multiple of 16 and may be written. */
struct ChamberLanes
{
    double* phases;
    const double* increments;
    float (*rows)[Synth::kControlBlock];
    int count;
};

/** The voices' hub phases, one lane each, with a row of doubles per lane. */
struct HubLanes
{
    double* phases;
    const double* increments;
    double* const* rows;
    int count;
};

/** Every chamber lane's and every hub's phase over n samples into its row. A phase moves on by
    its increment and keeps its fraction; phases are never negative. */
void advanceLanes (const ChamberLanes& lanes, const HubLanes& hubs, int n) noexcept;

/** One level of a chamber's frame and the next frame, mixed by weight (0: the first alone). */
struct FrameRead
{
    const float* frame0 = nullptr;
    const float* frame1 = nullptr;
    int length = 64; // a power of two
    float weight = 0.0f;
};

/** The table reads of n samples at index[s] and the sample after it (wrapping to the cycle's
    start), interpolated by fraction[s], into read. The bank keeps one readable sample past its
    end, which the reads may load and do not use. */
void readFrames (const FrameRead& frames, const int* index, const float* fraction, float* read, int n) noexcept;

/** The high quality's read: from fine levels (twice the samples per cycle, their ends copied
    around them), eight samples about each place, weighted by a kernel whose images of their
    content lie over 120 dB down. */
void readFramesFine (const FrameRead& frames, const int* index, const float* fraction, float* read, int n) noexcept;
} // namespace tb
