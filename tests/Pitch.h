#pragma once

// Measuring the pitch of a rendered tone, finer than a cent.

#include "PluginProcessor.h"

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

/** The complex amplitude at frequency of a Hann-windowed stretch of a signal. */
inline std::complex<double> amplitudeAt (const std::vector<float>& signal, size_t start, size_t length, double frequency, double rate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) length);
        const double turns = frequency * (double) (start + i) / rate;
        sum += window * signal[start + i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * turns);
    }
    return sum;
}

/** The frequency of a steady tone near guess (within a few cents), from how far its phase moves
    between two stretches of the signal, half a second long at least: far finer than a
    transform's bins. */
inline double measuredFrequency (const std::vector<float>& signal, double rate, double guess)
{
    const auto length = static_cast<size_t> (0.1 * rate);
    const auto apart = static_cast<size_t> (0.4 * rate);
    const auto first = amplitudeAt (signal, 0, length, guess, rate);
    const auto second = amplitudeAt (signal, apart, length, guess, rate);
    const double moved = std::arg (second / first); // beyond the guess's own rotation
    return guess + moved / (2.0 * juce::MathConstants<double>::pi * (double) apart / rate);
}

/** The left channel of 0.6 s rendered in blocks of 480 after MIDI at the start, from 0.1 s on
    (the processor prepared at 48 kHz). */
inline std::vector<float> renderLeft (KvarnelProcessor& processor, juce::MidiBuffer midi)
{
    constexpr int kBlock = 480;
    juce::AudioBuffer<float> buffer (2, kBlock);
    std::vector<float> left;
    for (int b = 0; b < 60; ++b)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        if (b >= 10)
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    }
    return left;
}

/** Every parameter at its default, then one plain saw: no copies, no second chamber, no
    modulation of pitch, no effects, the amplifier open at once. */
inline void playOnePlainSaw (KvarnelProcessor& processor)
{
    processor.face().sound.restore (juce::ValueTree ("KVARNEL"));
    for (const auto& [id, value] : { std::pair<const char*, float> { "a_uni", 1.0f },
                                     { "b_niva", 0.0f },
                                     { "ch_mix", 0.0f },
                                     { "dl_mix", 0.0f },
                                     { "rv_mix", 0.0f },
                                     { "amp_a", 0.001f },
                                     { "amp_s", 1.0f } })
    {
        auto* parameter = processor.face().parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}
