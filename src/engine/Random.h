#pragma once

#include <cstdint>

namespace rg
{
/** The 32-bit integer hash known as lowbias32. */
constexpr uint32_t lowbias32 (uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

/** A float in [0, 1) from the top 24 bits of the hash of x. */
constexpr float unitHash (uint32_t x) noexcept
{
    return static_cast<float> (lowbias32 (x) >> 8) * (1.0f / 16777216.0f);
}

/** 32-bit xorshift generator: the program's deterministic random source. */
struct Rng
{
    /** The state is derived from the seed so that nearby seeds give unrelated sequences. */
    explicit constexpr Rng (uint32_t seed) noexcept : state (lowbias32 (seed ^ 0xA511E9B3u) | 1u) {}

    /** A generator that starts from an exact state (odd, never zero), not hashed from a seed. */
    static constexpr Rng withState (uint32_t exactState) noexcept
    {
        Rng rng (0);
        rng.state = exactState;
        return rng;
    }

    /** Advances one step and returns a float in [0, 1). */
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state >> 8) * (1.0f / 16777216.0f);
    }

    uint32_t state;
};
} // namespace rg
