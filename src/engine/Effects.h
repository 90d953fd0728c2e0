#pragma once

#include "engine/Params.h"
#include "engine/Filter.h"
#include "engine/Saturation.h"
#include "engine/SineOfTurns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tb
{
/** An effect runs while its mix is above this. */
inline constexpr float kEffectOn = 0.001f;
/** Output below this (sum of both channels' magnitudes) counts as rung out. */
inline constexpr float kSilence = 0.00001f;

/** Silence, exactly: every bit of the sample zero (+0). */
inline uint32_t bitsOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** Whether all n samples are +0. */
inline bool isSilent (const float* samples, int n) noexcept
{
    uint32_t any = 0;
    for (int i = 0; i < n; ++i)
        any |= bitsOf (samples[i]);
    return any == 0;
}

/** Counts the samples in a row for which an effect wrote nothing but +0 into its lines. Once
    the count reaches a line's length, the line holds nothing but +0. */
struct SilentWrites
{
    static constexpr int32_t kCap = 1 << 30;

    int32_t count = 0;

    void note (uint32_t writtenBits) noexcept { count = writtenBits == 0 ? std::min (count + 1, kCap) : 0; }
    bool cover (const std::vector<float>& line) const noexcept { return count >= static_cast<int32_t> (line.size()); }
};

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

    /** Moves on as n writes of +0 into a line that holds only +0 would. */
    void skip (int n) noexcept { writeIndex = (writeIndex + n) & mask; }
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

/** Two delay taps, one per channel, swept in quadrature around 12 ms. */
struct Chorus
{
    static constexpr double kLineSeconds = 0.05;
    static constexpr float kCentreSeconds = 0.012f;
    static constexpr float kSweepSeconds = 0.006f; // at full depth, either way
    static constexpr float kWetGain = 0.75f;       // on tap plus dry

    void prepare (double sampleRate);
    /** The mix (0 … 1), rate (0 … 1: up to 2 Hz) and depth for the samples that follow. */
    void begin (float mix, float rate, float depth) noexcept;

    /** With only +0 in its lines and +0 coming in, the chorus gives +0, and nothing of it
        changes but the sweep and the write position: advanceAtRest does just that. */
    bool rests() const noexcept { return written.cover (chorusLine[0].buffer); }
    void advanceAtRest (int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            advanceSweep();
        for (auto& line : chorusLine)
            line.skip (n);
    }

    void advanceSweep() noexcept
    {
        chorusPhase += phaseStep;
        if (chorusPhase >= 1.0f)
            chorusPhase -= 1.0f;
    }

    void process (float& l, float& r) noexcept
    {
        advanceSweep();
        const float sa = sineOfTurns (chorusPhase);
        const float ca = sineOfTurns (chorusPhase < 0.75f ? chorusPhase + 0.25f : chorusPhase - 0.75f); // cos
        chorusLine[0].write (l);
        chorusLine[1].write (r);
        written.note (bitsOf (l) | bitsOf (r));
        const float yl = chorusLine[0].read (sampleRate * (kCentreSeconds + kSweepSeconds * depth * sa));
        const float yr = chorusLine[1].read (sampleRate * (kCentreSeconds + kSweepSeconds * depth * ca));
        l += ((yl + l) * kWetGain - l) * mix;
        r += ((yr + r) * kWetGain - r) * mix;
    }

    DelayLine chorusLine[2];
    SilentWrites written;
    float chorusPhase = 0.0f;
    float sampleRate = 48000.0f, mix = 0.0f, phaseStep = 0.0f, depth = 0.0f;
};

/** A tempo-synced stereo echo. Only what is fed back passes the tone low-pass, a 120 Hz low
    cut and a tape-like saturation; the echo itself leaves the line as it went in. */
struct Delay
{
    static constexpr double kLineSeconds = 4.2;
    static constexpr float kToneLowestHz = 600.0f; // "dl_ton" 0; 1 is 25 times higher
    static constexpr float kToneSpan = 25.0f;
    static constexpr float kLowCutHz = 120.0f;
    static constexpr float kSectionQ = 0.7f;
    static constexpr double kTapeLowPassHz = 3000.0, kTapeTopHz = 15000.0;
    static constexpr float kTapeDrive = 1.75f, kTapeEmphasis = 0.15f, kTapeLevel = 1.36f;
    static constexpr float kTapeSmoothing = 0.099f, kTapeTop = 0.15f;
    static constexpr int32_t kTailSeconds = 1;

    void prepare (double sampleRate);
    void begin (const Params& p, double bpm, float mix) noexcept;

    /** Whether the delay runs: its mix is on, or its echoes have not rung out. */
    bool runs() const noexcept { return mix > kEffectOn || delayTail > 0; }

    /** With only +0 in its lines and filters and +0 coming in, the delay gives +0 and stays as
        it is but for its write position and tail count: advanceAtRest does just that. */
    bool rests() const noexcept;
    void advanceAtRest (int n) noexcept;

    void process (float& l, float& r) noexcept
    {
        const float echo[2] = { delayLine[0].read (delaySamples), delayLine[1].read (delaySamples) };
        float feedback[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const float t = toneSection[ch].tick (echo[ch]).low;
            auto& lowCut = lowCutSection[ch];
            const auto cut = lowCut.tick (t);
            const float h = t - lowCut.k * cut.band - cut.low;
            const float lp = tapeFeedbackLp[ch].process (h);
            const float s = saturate (kTapeDrive * (h + kTapeEmphasis * (h - lp))) / kTapeLevel;
            const float q = tapeSmoothing[ch].process (s);
            const float u = s - kTapeSmoothing * (s - q);
            const float w = tapeTop[ch].process (u);
            feedback[ch] = u + kTapeTop * (w - u);
        }
        const float in0 = pingPong ? (l + r) * 0.5f * mix + feedback[1] * feedbackGain : l * mix + feedback[0] * feedbackGain;
        const float in1 = pingPong ? feedback[0] * feedbackGain : r * mix + feedback[1] * feedbackGain;
        delayLine[0].write (in0);
        delayLine[1].write (in1);
        written.note (bitsOf (in0) | bitsOf (in1));
        if (mix <= kEffectOn && std::abs (echo[0]) + std::abs (echo[1]) <= kSilence)
            --delayTail;
        else
            delayTail = tailSamples;
        l += echo[0];
        r += echo[1];
    }

    DelayLine delayLine[2];
    SilentWrites written;
    SvfSection toneSection[2], lowCutSection[2];
    OnePole tapeFeedbackLp[2], tapeSmoothing[2], tapeTop[2]; // 3 kHz, 3 kHz, 15 kHz
    int32_t delayTail = 0;
    float sampleRate = 48000.0f, mix = 0.0f, delaySamples = 0.0f, feedbackGain = 0.0f;
    float toneSetting = -1.0f; // the tone the sections are set for; none yet
    int32_t tailSamples = 0;
    bool pingPong = false;
};

/** An eight-line feedback delay network with a Householder feedback matrix and damping. */
struct Reverb
{
    static constexpr double kLineSeconds = 0.2, kPreDelayLineSeconds = 0.1;
    static constexpr float kPreDelaySeconds = 0.012f;
    /** Line lengths in ms at "rv_storlek" 1/3; the size scales them 0.5 … 2 times. */
    static constexpr float kLineMs[8] = { 31.3f, 37.9f, 41.1f, 47.3f, 53.7f, 59.1f, 67.3f, 73.9f };
    static constexpr float kShortestScale = 0.5f, kScaleSpan = 1.5f;
    static constexpr float kFeedbackLeast = 0.55f, kFeedbackSpan = 0.42f;
    static constexpr float kDampingLeast = 0.9f, kDampingSpan = 0.8f; // one-pole coefficient
    static constexpr float kInputGain = 0.5f, kWetGain = 0.35f;
    static constexpr int32_t kTailSeconds = 2;

    void prepare (double sampleRate);
    void begin (const Params& p, float mix) noexcept;

    bool runs() const noexcept { return mix > kEffectOn || reverbTail > 0; }

    /** With only +0 in its lines, damping and input blockers and +0 coming in, the reverb
        gives +0 and stays as it is but for its write positions and tail count: advanceAtRest
        does just that. */
    bool rests() const noexcept;
    void advanceAtRest (int n) noexcept;

    void process (float& l, float& r) noexcept
    {
        const float sendL = reverbInputBlocker[0].process (l);
        const float sendR = reverbInputBlocker[1].process (r);
        const float send = (sendL + sendR) * 0.5f * mix;
        preDelayLine.write (send);
        uint32_t writtenBits = bitsOf (send);
        const float x = preDelayLine.read (preDelaySamples);
        float o[8], sum = 0.0f;
        for (int line = 0; line < 8; ++line)
        {
            o[line] = reverbLine[line].read (lineLength[line]);
            sum += o[line];
        }
        sum *= 0.25f;
        for (int line = 0; line < 8; ++line)
        {
            // Householder feedback: each line gets its output minus a quarter of the sum.
            reverbDamp[line] += ((o[line] - sum) - reverbDamp[line]) * damping;
            const float input = x * kInputGain * (line % 2 == 0 ? -1.0f : 1.0f); // lines 1, 3, 5, 7 inverted
            const float fed = reverbDamp[line] * feedback + input;
            reverbLine[line].write (fed);
            writtenBits |= bitsOf (fed);
        }
        written.note (writtenBits);
        const float wetL = kWetGain * (o[0] + o[2] + o[4] + o[6]);
        const float wetR = kWetGain * (o[1] + o[3] + o[5] + o[7]);
        if (mix > kEffectOn || std::abs (wetL) + std::abs (wetR) > kSilence)
            reverbTail = tailSamples;
        else
            --reverbTail;
        l += wetL;
        r += wetR;
    }

    DelayLine reverbLine[8], preDelayLine;
    SilentWrites written;
    float reverbDamp[8] {};
    DcBlocker reverbInputBlocker[2]; // the feedback passes DC, so none may enter it
    int32_t reverbTail = 0;
    float sampleRate = 48000.0f, mix = 0.0f, feedback = 0.0f, damping = 0.0f, preDelaySamples = 0.0f;
    float lineLength[8] {};
    int32_t tailSamples = 0;
};

/** Holds the output under −0.3 dBFS: a peak held for the look-ahead and falling with a 4 ms
    time constant sets a gain that falls in 0.4 ms and rises in 80 ms, applied to the signal
    delayed by the look-ahead. A final clamp catches what the gain has not. */
struct Limiter
{
    static constexpr int kLookAhead = 64; // samples: the latency the processor reports
    static constexpr float kCeiling = 0.966050863f; // 10^(−0.3/20)
    static constexpr double kAttackSeconds = 0.0004, kReleaseSeconds = 0.08, kPeakFallSeconds = 0.004;

    void prepare (double sampleRate);

    /** With only +0 in the look-ahead, no peak held, the gain where a release step leaves it
        and +0 coming in, the limiter gives +0 and nothing of it changes but its position:
        advanceAtRest does just that. */
    bool rests() const noexcept
    {
        return written.count >= kLookAhead && bitsOf (holdPeak) == 0
               && limiterGain + (1.0f - limiterGain) * gainCoef[0] == limiterGain;
    }
    void advanceAtRest (int n) noexcept
    {
        limiterIndex = (limiterIndex + n) % kLookAhead;
        holdCounter = kLookAhead;
    }

    /** Takes one sample pair and gives back the pair from kLookAhead samples ago, limited. */
    void process (float& l, float& r) noexcept
    {
        const float peak = std::max (std::abs (l), std::abs (r));
        if (peak >= holdPeak)
        {
            holdPeak = peak;
            holdCounter = kLookAhead;
        }
        else if (holdCounter-- <= 1)
        {
            holdPeak *= peakDecay;
        }
        const float target = holdPeak > ceiling ? ceiling / holdPeak : 1.0f;
        limiterGain += (target - limiterGain) * gainCoef[limiterGain > target ? 1 : 0];

        const float delayedL = limiterRing[0][limiterIndex];
        const float delayedR = limiterRing[1][limiterIndex];
        limiterRing[0][limiterIndex] = l;
        limiterRing[1][limiterIndex] = r;
        written.note (bitsOf (l) | bitsOf (r));
        limiterIndex = (limiterIndex + 1) % kLookAhead;

        l = std::clamp (delayedL * limiterGain, -ceiling, ceiling);
        r = std::clamp (delayedR * limiterGain, -ceiling, ceiling);
    }

    float limiterRing[2][kLookAhead] {};
    SilentWrites written;
    int32_t limiterIndex = 0;
    int32_t holdCounter = 0;
    float limiterGain = 1.0f;
    float gainCoef[2] {}; // [0] release, [1] attack
    float ceiling = kCeiling;
    float holdPeak = 0.0f;
    float peakDecay = 0.0f;
};

/** The output chain at host rate, in this order: chorus, delay, reverb, width and master, and
    the limiter. */
struct Effects
{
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

    Chorus chorus;
    Delay delay;
    Reverb reverb;
    Limiter limiter;
};
} // namespace tb
