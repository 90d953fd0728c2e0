#include "engine/Effects.h"

#include "engine/Saturation.h"
#include "engine/SineOfTurns.h"

#include <algorithm>
#include <cmath>

namespace tb
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kSilence = 0.00001f;

// Reverb line lengths in ms at size 1/3 (scaled 0.5 … 2 by the size).
constexpr float kReverbMs[8] = { 31.3f, 37.9f, 41.1f, 47.3f, 53.7f, 59.1f, 67.3f, 73.9f };

float onePoleCoefficient (double frequency, double sampleRate)
{
    return static_cast<float> (1.0 - std::exp (-kTwoPi * std::min (0.49 * sampleRate, frequency) / sampleRate));
}

} // namespace

void DelayLine::prepare (double sampleRate, double seconds)
{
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
    section.setGainAndDamping (static_cast<float> (std::tan (0.5 * kTwoPi * kCornerHz / sampleRate)),
                               static_cast<float> (std::sqrt (2.0)));
}

void Effects::prepare (double sr)
{
    sampleRate = static_cast<float> (sr);
    for (auto& line : chorusLine)
        line.prepare (sr, 0.05);
    for (auto& line : delayLine)
        line.prepare (sr, 4.2);
    for (auto& line : reverbLine)
        line.prepare (sr, 0.2);
    preDelayLine.prepare (sr, 0.1);

    for (int ch = 0; ch < 2; ++ch)
    {
        toneSection[ch].clear();
        lowCutSection[ch].clear();
        tapeFeedbackLp[ch] = { 0.0f, onePoleCoefficient (3000.0, sr) };
        tapeSmoothing[ch] = { 0.0f, onePoleCoefficient (3000.0, sr) };
        tapeTop[ch] = { 0.0f, onePoleCoefficient (15000.0, sr) };
        reverbInputBlocker[ch].prepare (sr);
    }
    std::fill (std::begin (reverbDamp), std::end (reverbDamp), 0.0f);
    delayTail = reverbTail = 0;

    gainCoef[0] = static_cast<float> (1.0 - std::exp (-1.0 / (0.08 * sr)));
    gainCoef[1] = static_cast<float> (1.0 - std::exp (-1.0 / (0.0004 * sr)));
    peakDecay = static_cast<float> (std::exp (-1.0 / (0.004 * sr)));
    ceiling = kCeiling;
    for (auto& ring : limiterRing)
        std::fill (std::begin (ring), std::end (ring), 0.0f);
    limiterIndex = 0;
    holdPeak = 0.0f;
    holdCounter = 0;
    limiterGain = 1.0f;
    chorusPhase = 0.0f;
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
    const float sr = sampleRate;
    const float chorusMix = std::clamp (p.ch_mix + chorusMod, 0.0f, 1.0f);
    const float delayMix = std::clamp (p.dl_mix + delayMod, 0.0f, 1.0f);
    const float reverbMix = std::clamp (p.rv_mix + reverbMod, 0.0f, 1.0f);
    const bool chorusRuns = chorusMix > 0.001f;

    const float delaySamples = static_cast<float> (delayBeats (p.dl_tid) * 60.0 / bpm * sr);
    const float toneCutoff = std::min (0.45f * sr, 600.0f * std::pow (25.0f, p.dl_ton));
    const float k = 1.0f / 0.7f;
    for (int ch = 0; ch < 2; ++ch)
    {
        toneSection[ch].setGainAndDamping (std::tan (3.14159265f * toneCutoff / sr), k);
        lowCutSection[ch].setGainAndDamping (std::tan (3.14159265f * std::min (0.45f * sr, 120.0f) / sr), k);
    }

    const float size = 0.5f + 1.5f * p.rv_storlek;
    float reverbLength[8];
    for (int line = 0; line < 8; ++line)
        reverbLength[line] =
            std::min (sr * kReverbMs[line] / 1000.0f * size, static_cast<float> (reverbLine[line].mask - 4));
    const float reverbFeedback = 0.55f + 0.42f * p.rv_storlek;
    const float damping = 0.9f - 0.8f * p.rv_damp;
    const float preDelay = 0.012f * sr;
    const float chorusStep = 2.0f * p.ch_hast / sr;
    const float master = p.masterGain;
    const float halfWidth = 0.5f * p.bredd;
    const auto oneSecond = static_cast<int32_t> (sr);

    float blockPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float l = inLeft[i], r = inRight[i];

        if (chorusRuns)
        {
            chorusPhase += chorusStep;
            if (chorusPhase >= 1.0f)
                chorusPhase -= 1.0f;
            const float sa = sineOfTurns (chorusPhase);
            const float ca = sineOfTurns (chorusPhase < 0.75f ? chorusPhase + 0.25f : chorusPhase - 0.75f); // cos
            chorusLine[0].write (l);
            chorusLine[1].write (r);
            const float yl = chorusLine[0].read (sr * (0.012f + 0.006f * p.ch_djup * sa));
            const float yr = chorusLine[1].read (sr * (0.012f + 0.006f * p.ch_djup * ca));
            l += ((yl + l) * 0.75f - l) * chorusMix;
            r += ((yr + r) * 0.75f - r) * chorusMix;
        }

        if (delayMix > 0.001f || delayTail > 0)
        {
            const float echo[2] = { delayLine[0].read (delaySamples), delayLine[1].read (delaySamples) };
            float feedback[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                // Tone and 120 Hz low cut, then a tape-like saturation and smoothing, on the
                // fed-back signal only.
                const float t = toneSection[ch].tick (echo[ch]).low;
                auto& lowCut = lowCutSection[ch];
                const auto cut = lowCut.tick (t);
                const float h = t - lowCut.k * cut.band - cut.low;
                const float lp = tapeFeedbackLp[ch].process (h);
                const float s = saturate (1.75f * (h + 0.15f * (h - lp))) / 1.36f;
                const float q = tapeSmoothing[ch].process (s);
                const float u = s - 0.099f * (s - q);
                const float w = tapeTop[ch].process (u);
                feedback[ch] = u + 0.15f * (w - u);
            }
            if (p.dl_pingpong)
            {
                delayLine[0].write ((l + r) * 0.5f * delayMix + feedback[1] * p.dl_aterk);
                delayLine[1].write (feedback[0] * p.dl_aterk);
            }
            else
            {
                delayLine[0].write (l * delayMix + feedback[0] * p.dl_aterk);
                delayLine[1].write (r * delayMix + feedback[1] * p.dl_aterk);
            }
            if (delayMix <= 0.001f && std::abs (echo[0]) + std::abs (echo[1]) <= kSilence)
                --delayTail;
            else
                delayTail = oneSecond;
            l += echo[0];
            r += echo[1];
        }

        if (reverbMix > 0.001f || reverbTail > 0)
        {
            const float sendL = reverbInputBlocker[0].process (l);
            const float sendR = reverbInputBlocker[1].process (r);
            preDelayLine.write ((sendL + sendR) * 0.5f * reverbMix);
            const float x = preDelayLine.read (preDelay);
            float o[8], sum = 0.0f;
            for (int line = 0; line < 8; ++line)
            {
                o[line] = reverbLine[line].read (reverbLength[line]);
                sum += o[line];
            }
            sum *= 0.25f;
            for (int line = 0; line < 8; ++line)
            {
                // Householder feedback: each line gets its output minus a quarter of the sum.
                reverbDamp[line] += ((o[line] - sum) - reverbDamp[line]) * damping;
                const float input = x * 0.5f * (line % 2 == 0 ? -1.0f : 1.0f); // lines 1, 3, 5, 7 inverted
                reverbLine[line].write (reverbDamp[line] * reverbFeedback + input);
            }
            const float wetL = 0.35f * (o[0] + o[2] + o[4] + o[6]);
            const float wetR = 0.35f * (o[1] + o[3] + o[5] + o[7]);
            if (reverbMix > 0.001f || std::abs (wetL) + std::abs (wetR) > kSilence)
                reverbTail = 2 * oneSecond;
            else
                --reverbTail;
            l += wetL;
            r += wetR;
        }

        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * halfWidth;
        l = (mid + side) * master;
        r = (mid - side) * master;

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
        limiterIndex = (limiterIndex + 1) % kLookAhead;

        const float yl = std::clamp (delayedL * limiterGain, -ceiling, ceiling);
        const float yr = std::clamp (delayedR * limiterGain, -ceiling, ceiling);
        outLeft[i] = yl;
        if (outRight != nullptr)
            outRight[i] = yr;
        blockPeak = std::max (blockPeak, std::max (std::abs (yl), outRight != nullptr ? std::abs (yr) : 0.0f));
    }
    return blockPeak;
}
} // namespace tb
