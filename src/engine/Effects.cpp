/*
 * Sets up and runs the output effects chain. Each effect's prepare sizes its lines and clears its
 * state for a sample rate, and its begin takes this block's settings. Effects::process then calls
 * the three begins and runs chorus, delay, reverb, width and master, and the limiter on each
 * sample. Every stage counts its runs of +0 writes, so that on +0 input a stage at rest is moved
 * on by advanceAtRest instead of run. When all stages rest, the output is filled with +0. prepare
 * must come before process.
 */
#include "engine/Effects.h"

namespace tb
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kPi = 3.14159265f;

// 1 − exp(−2π·f/fs), with f kept under 0.49·fs; 3000 Hz at 48000 Hz gives 1 − exp(−0.3927) ≈
// 0.325.
float onePoleCoefficient (double frequency, double sampleRate)
{
    return static_cast<float> (1.0 - std::exp (-kTwoPi * std::min (0.49 * sampleRate, frequency) / sampleRate));
}

/** The coefficient of a one-pole smoother with this time constant. */
float smoothingCoefficient (double seconds, double sampleRate)
{
    // 0.08 s at 48000 Hz gives 1 − exp(−1/3840) ≈ 0.00026 per sample.
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

/** g = tan(π·fc/fs) for a state-variable section, the cutoff kept under 0.45·fs. */
float sectionGain (float cutoff, float sampleRate) { return std::tan (kPi * std::min (0.45f * sampleRate, cutoff) / sampleRate); }
} // namespace

void DelayLine::prepare (double sampleRate, double seconds)
{
    // Four samples of margin over the asked length, then rounded up to a power of two so that mask
    // wraps the indexes: 48000 Hz × 0.05 s = 2400, plus 4 is 2404, giving size 4096 and mask 4095.
    const auto needed = static_cast<int64_t> (sampleRate * seconds) + 4;
    int64_t size = 1;
    while (size < needed)
        size <<= 1;
    buffer.assign ((size_t) size, 0.0f);
    mask = static_cast<int32_t> (size - 1);
    writeIndex = 0;
}

void DcBlocker::prepare (double sampleRate) noexcept
{
    section.clear();
    // Half of kTwoPi is π, so this is tan(π·fc/fs), worked in double; a damping of √2 gives the
    // Butterworth section.
    section.setGainAndDamping (static_cast<float> (std::tan (0.5 * kTwoPi * kCornerHz / sampleRate)),
                               static_cast<float> (std::sqrt (2.0)));
}

void Chorus::prepare (double sr)
{
    sampleRate = static_cast<float> (sr);
    for (auto& line : chorusLine)
        line.prepare (sr, kLineSeconds);
    // The lines were just zero-filled, so the count starts full and rests can hold on the first
    // silent block.
    written.count = SilentWrites::kCap;
    chorusPhase = 0.0f;
}

void Chorus::begin (float newMix, float rate, float newDepth) noexcept
{
    mix = newMix;
    // In turns per sample: rate 1 at 48000 Hz steps 2/48000 ≈ 0.0000417, which is two sweeps a
    // second.
    phaseStep = 2.0f * rate / sampleRate;
    depth = newDepth;
}

void Delay::prepare (double sr)
{
    sampleRate = static_cast<float> (sr);
    for (auto& line : delayLine)
        line.prepare (sr, kLineSeconds);
    for (int ch = 0; ch < 2; ++ch)
    {
        toneSection[ch].clear();
        lowCutSection[ch].clear();
        tapeFeedbackLp[ch] = { 0.0f, onePoleCoefficient (kTapeLowPassHz, sr) };
        tapeSmoothing[ch] = { 0.0f, onePoleCoefficient (kTapeLowPassHz, sr) };
        tapeTop[ch] = { 0.0f, onePoleCoefficient (kTapeTopHz, sr) };
    }
    written.count = SilentWrites::kCap;
    delayTail = 0;
    // The tail is reloaded to this while the echo is audible or the mix is on: 48000 samples at
    // 48000 Hz.
    tailSamples = kTailSeconds * static_cast<int32_t> (sampleRate);
    toneSetting = -1.0f;
    for (auto& section : lowCutSection)
        section.setGainAndDamping (sectionGain (kLowCutHz, sampleRate), 1.0f / kSectionQ);
}

bool Delay::rests() const noexcept
{
    // ORing the raw bits is 0 only when every state is exactly +0; −0 or a tiny leftover value
    // keeps the delay running.
    uint32_t state = 0;
    for (int ch = 0; ch < 2; ++ch)
        state |= bitsOf (toneSection[ch].ic1eq) | bitsOf (toneSection[ch].ic2eq) | bitsOf (lowCutSection[ch].ic1eq)
                 | bitsOf (lowCutSection[ch].ic2eq) | bitsOf (tapeFeedbackLp[ch].state)
                 | bitsOf (tapeSmoothing[ch].state) | bitsOf (tapeTop[ch].state);
    return state == 0 && written.cover (delayLine[0].buffer) && written.cover (delayLine[1].buffer);
}

void Delay::advanceAtRest (int n) noexcept
{
    // A mix that is off lets the tail count run down, and the delay stops where it ends.
    const bool on = mix > kEffectOn;
    // With the mix off, a tail of 100 and n = 256, the lines move 100 samples and the tail ends at
    // 0; later blocks then move them by 0.
    const int steps = on ? n : std::clamp (delayTail, 0, n);
    for (auto& line : delayLine)
        line.skip (steps);
    delayTail = on ? tailSamples : delayTail - steps;
}

void Delay::begin (const Params& p, double bpm, float newMix) noexcept
{
    mix = newMix;
    // Beats to samples: 0.5 beat at 120 bpm and 48000 Hz is 0.5·60/120·48000 = 12000.
    delaySamples = static_cast<float> (delayBeats (p.dl_tid) * 60.0 / bpm * sampleRate);
    feedbackGain = p.dl_aterk;
    pingPong = p.dl_pingpong;
    // The tone's coefficients only when it moves: the effects take up their settings every
    // control step.
    if (p.dl_ton != toneSetting)
    {
        toneSetting = p.dl_ton;
        // 600·25^ton: tone 0 gives 600 Hz, 0.5 gives 3000 Hz, 1 gives 15000 Hz; sectionGain keeps
        // it under 0.45·fs.
        const float toneCutoff = kToneLowestHz * std::pow (kToneSpan, p.dl_ton);
        for (auto& section : toneSection)
            section.setGainAndDamping (sectionGain (toneCutoff, sampleRate), 1.0f / kSectionQ);
    }
}

void Reverb::prepare (double sr)
{
    sampleRate = static_cast<float> (sr);
    for (auto& line : reverbLine)
        line.prepare (sr, kLineSeconds);
    preDelayLine.prepare (sr, kPreDelayLineSeconds);
    std::fill (std::begin (reverbDamp), std::end (reverbDamp), 0.0f);
    for (auto& blocker : reverbInputBlocker)
        blocker.prepare (sr);
    written.count = SilentWrites::kCap;
    reverbTail = 0;
    tailSamples = kTailSeconds * static_cast<int32_t> (sampleRate);
}

bool Reverb::rests() const noexcept
{
    uint32_t state = 0;
    for (float damped : reverbDamp)
        state |= bitsOf (damped);
    for (const auto& blocker : reverbInputBlocker)
        state |= bitsOf (blocker.section.ic1eq) | bitsOf (blocker.section.ic2eq);
    // One counter serves every line, so it must reach the length of each of them.
    bool covered = written.cover (preDelayLine.buffer);
    for (const auto& line : reverbLine)
        covered = covered && written.cover (line.buffer);
    return state == 0 && covered;
}

void Reverb::advanceAtRest (int n) noexcept
{
    const bool on = mix > kEffectOn;
    const int steps = on ? n : std::clamp (reverbTail, 0, n);
    preDelayLine.skip (steps);
    for (auto& line : reverbLine)
        line.skip (steps);
    reverbTail = on ? tailSamples : reverbTail - steps;
}

void Reverb::begin (const Params& p, float newMix) noexcept
{
    mix = newMix;
    // rv_storlek 0 scales the lines by 0.5 and 1 by 2; the feedback goes from 0.55 to 0.97 with
    // it.
    const float scale = kShortestScale + kScaleSpan * p.rv_storlek;
    for (int line = 0; line < 8; ++line)
        lineLength[line] = std::min (sampleRate * kLineMs[line] / 1000.0f * scale,
                                     static_cast<float> (reverbLine[line].mask - 4));
    feedback = kFeedbackLeast + kFeedbackSpan * p.rv_storlek;
    // rv_damp 0 gives 0.9 and 1 gives 0.1; a lower coefficient damps the feedback more.
    damping = kDampingLeast - kDampingSpan * p.rv_damp;
    preDelaySamples = kPreDelaySeconds * sampleRate;
}

void Limiter::prepare (double sr)
{
    gainCoef[0] = smoothingCoefficient (kReleaseSeconds, sr);
    gainCoef[1] = smoothingCoefficient (kAttackSeconds, sr);
    // Per-sample factor: once the hold runs out, the held peak falls by 1/e every 4 ms.
    peakDecay = static_cast<float> (std::exp (-1.0 / (kPeakFallSeconds * sr)));
    ceiling = kCeiling;
    for (auto& ring : limiterRing)
        std::fill (std::begin (ring), std::end (ring), 0.0f);
    written.count = SilentWrites::kCap;
    limiterIndex = 0;
    holdPeak = 0.0f;
    holdCounter = 0;
    limiterGain = 1.0f;
}

void Effects::prepare (double sampleRate)
{
    chorus.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);
    limiter.prepare (sampleRate);
}

float Effects::process (const Params& p,
                        double bpm,
                        const float* inLeft,
                        const float* inRight,
                        float* outLeft,
                        float* outRight,
                        int n,
                        float chorusMod,
                        float delayMod,
                        float reverbMod) noexcept
{
    // The patch bay's sums move the mixes, which are then clamped to 0 … 1.
    chorus.begin (std::clamp (p.ch_mix + chorusMod, 0.0f, 1.0f), p.ch_hast, p.ch_djup);
    delay.begin (p, bpm, std::clamp (p.dl_mix + delayMod, 0.0f, 1.0f));
    reverb.begin (p, std::clamp (p.rv_mix + reverbMod, 0.0f, 1.0f));
    const float master = p.masterGain;
    // bredd 1 gives back l and r unchanged, since (l+r)/2 ± (l−r)/2 is l or r; bredd 0 gives mono.
    const float halfWidth = 0.5f * p.bredd;

    // A stage that rests, given a block of +0, would give +0 and change nothing but its
    // positions: it is moved on instead of run, and its output stays +0 for the next stage.
    // Width and master turn +0 into +0.
    bool silent = isSilent (inLeft, n) && isSilent (inRight, n);
    // A chorus with its mix off passes its input unchanged, so it only ends the silence when it
    // runs and does not rest.
    bool chorusRuns = chorus.mix > kEffectOn;
    if (chorusRuns && silent && chorus.rests())
    {
        chorus.advanceAtRest (n);
        chorusRuns = false;
    }
    silent = silent && ! chorusRuns;
    const bool delayRests = silent && delay.rests();
    if (delayRests)
        delay.advanceAtRest (n);
    // A delay that does not run passes its input unchanged, so +0 stays +0.
    silent = silent && (delayRests || ! delay.runs());
    const bool reverbRests = silent && reverb.rests();
    if (reverbRests)
        reverb.advanceAtRest (n);
    silent = silent && (reverbRests || ! reverb.runs());
    // The limiter is checked only when everything ahead of it gives +0 for the whole block.
    const bool limiterRests = silent && limiter.rests();
    if (limiterRests)
    {
        limiter.advanceAtRest (n);
        std::fill (outLeft, outLeft + n, 0.0f);
        if (outRight != nullptr)
            std::fill (outRight, outRight + n, 0.0f);
        // An all-+0 block has a peak of 0.
        return 0.0f;
    }

    float blockPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float l = inLeft[i], r = inRight[i];
        if (chorusRuns)
            chorus.process (l, r);
        // The tails can run out within the block.
        if (! delayRests && delay.runs())
            delay.process (l, r);
        if (! reverbRests && reverb.runs())
            reverb.process (l, r);

        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * halfWidth;
        l = (mid + side) * master;
        r = (mid - side) * master;

        // The output is the limited pair from kLookAhead samples earlier.
        limiter.process (l, r);
        outLeft[i] = l;
        if (outRight != nullptr)
            outRight[i] = r;
        // The peak is taken after the limiter; with no right output only the left counts.
        blockPeak = std::max (blockPeak, std::max (std::abs (l), outRight != nullptr ? std::abs (r) : 0.0f));
    }
    return blockPeak;
}
} // namespace tb
