#pragma once

#include "ParamCache.h"
#include "engine/Filter.h"

#include <cstdint>
#include <vector>

namespace tb
{
/** A power-of-two ring buffer with a fractional read. */
struct DelayLine
{
    std::vector<float> buffer;
    int32_t writeIndex = 0;
    int32_t mask = 0;

    /** Room for at least seconds at the sample rate, zero-filled. */
    void prepare (double sampleRate, double seconds);

    /** The value delay samples before the write index, interpolated linearly. */
    float read (float delay) const noexcept
    {
        const float position = static_cast<float> (writeIndex) - delay;
        const float whole = std::floor (position);
        const int i = static_cast<int> (whole);
        const float f = position - whole;
        const float a = buffer[(size_t) (i & mask)];
        return a + (buffer[(size_t) ((i + 1) & mask)] - a) * f;
    }

    void write (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }
};

/** A one-pole low-pass: state and coefficient. */
struct OnePole
{
    float state = 0.0f;
    float coefficient = 0.0f;

    float process (float x) noexcept { return state += (x - state) * coefficient; }
};

/** A DC-blocking high-pass: a Butterworth state-variable section. Two poles, because the
    step a single pole lets through still carries enough low end for the reverb to ring on. */
struct DcBlocker
{
    static constexpr double kCornerHz = 10.0; // 0.02 dB of loss at 40 Hz

    SvfSection section;

    void prepare (double sampleRate) noexcept;

    float process (float x) noexcept
    {
        const auto out = section.tick (x);
        return x - section.k * out.band - out.low;
    }
};

/** The output chain at host rate: chorus, tempo-synced delay with a tape feedback path,
    eight-line reverb, width, master and a look-ahead limiter that holds the output under
    −0.3 dBFS. */
struct Effects
{
    static constexpr int kLookAhead = 64;
    static constexpr float kCeiling = 0.966050863f; // 10^(−0.3/20)

    /** Sizes every line and resets the state. Not on a running audio thread. */
    void prepare (double sampleRate);

    /** Runs n samples of the voice mix through the chain into the output channels (right may
        be null for a one-channel output). chorusMod, delayMod and reverbMod are the patch bay's
        sums on the three effect mixes. Returns the largest output magnitude. */
    float process (const Params& params,
                   double bpm,
                   const float* inLeft,
                   const float* inRight,
                   float* outLeft,
                   float* outRight,
                   int n,
                   float chorusMod,
                   float delayMod,
                   float reverbMod) noexcept;

    float sampleRate = 48000.0f;

    DelayLine chorusLine[2], delayLine[2], reverbLine[8], preDelayLine;
    float chorusPhase = 0.0f;
    float reverbDamp[8] {};
    DcBlocker reverbInputBlocker[2]; // the feedback passes DC, so none may enter it
    SvfSection toneSection[2], lowCutSection[2];
    OnePole tapeFeedbackLp[2], tapeSmoothing[2], tapeTop[2]; // 3 kHz, 3 kHz, 15 kHz
    int32_t delayTail = 0;
    int32_t reverbTail = 0;

    float limiterRing[2][kLookAhead] {};
    int32_t limiterIndex = 0;
    int32_t holdCounter = 0;
    float limiterGain = 1.0f;
    float gainCoef[2] {}; // [0] release 80 ms, [1] attack 0.4 ms
    float ceiling = kCeiling;
    float holdPeak = 0.0f;
    float peakDecay = 0.0f;
};
} // namespace tb
