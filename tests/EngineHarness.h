#pragma once

// What the engine's suites share: a snapshot with the effects off, a run of the effects alone,
// the pitch of a rendered note.

#include "ProcessorHarness.h"

#include "engine/Effects.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

inline constexpr float kCeiling = 0.966050863f;

/** A snapshot with every effect off, unity width and 0 dB master. */
inline tb::Params dryParams()
{
    tb::Params p;
    p.ch_mix = p.dl_mix = p.rv_mix = 0.0f;
    p.bredd = 1.0f;
    p.masterGain = 1.0f;
    p.dl_tid = 3;
    p.dl_aterk = 0.0f;
    p.dl_ton = 1.0f;
    return p;
}

struct EffectsRun
{
    std::vector<float> left, right;
};

/** Runs the effects over a mono input fed to both channels. */
inline EffectsRun runEffects (tb::Effects& fx, const tb::Params& p, const std::vector<float>& input, double bpm = 120.0)
{
    EffectsRun out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    fx.process (p, bpm, input.data(), input.data(), out.left.data(), out.right.data(), (int) input.size(), 0, 0, 0);
    return out;
}

/** Frequency of the strongest spectral peak of a channel, refined by parabolic interpolation. */
inline double dominantFrequency (const juce::AudioBuffer<float>& audio, int start, double sampleRate)
{
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const float window = 0.5f - 0.5f * std::cos (6.2831853f * i / size);
        data[(size_t) i] = audio.getSample (0, start + i) * window;
    }
    fft.performFrequencyOnlyForwardTransform (data.data());
    int best = 1;
    for (int k = 2; k < size / 2; ++k)
        if (data[(size_t) k] > data[(size_t) best])
            best = k;
    const double a = data[(size_t) best - 1], b = data[(size_t) best], c = data[(size_t) best + 1];
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return (best + offset) * sampleRate / size;
}

inline juce::AudioBuffer<float> renderNote (ProcessorHarness& h, int note, int samples)
{
    juce::AudioBuffer<float> audio (2, samples);
    h.noteOn (note, 100, 0);
    for (int at = 0; at < samples; at += 512)
    {
        const int n = std::min (512, samples - at);
        h.run (n);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, at, h.buffer, ch, 0, n);
    }
    return audio;
}
