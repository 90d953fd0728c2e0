#include "EditorHarness.h"

#include <cmath>
#include <complex>
#include <vector>

namespace
{
/** The complex amplitude at frequency of a Hann-windowed stretch of a signal. */
std::complex<double> amplitudeAt (const std::vector<float>& signal, size_t start, size_t length, double frequency, double rate)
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

/** The frequency of a steady tone near guess, from how far its phase moves between two
    stretches of the signal: far finer than a transform's bins. */
double measuredFrequency (const std::vector<float>& signal, double rate, double guess)
{
    const auto length = static_cast<size_t> (0.1 * rate);
    const auto apart = static_cast<size_t> (0.4 * rate);
    const auto first = amplitudeAt (signal, 0, length, guess, rate);
    const auto second = amplitudeAt (signal, apart, length, guess, rate);
    const double moved = std::arg (second / first); // beyond the guess's own rotation
    return guess + moved / (2.0 * juce::MathConstants<double>::pi * (double) apart / rate);
}

void set (KvarnelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.face().parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

struct Rates : EditorFixture
{};

// A host that changes its rate prepares the processor again, with the editor open and keys
// still down. Preparing ends every note; a held key is played again after it, as the host's
// stream begins anew.
TEST_F (Rates, PreparingAgainAtAnyRateKeepsA4At440AndNeverBursts)
{
    KvarnelProcessor processor;
    processor.face().sound.restore (juce::ValueTree ("KVARNEL")); // every parameter at its default
    // One plain saw: no copies, no second chamber, no modulation of pitch, no effects.
    for (const auto& [id, value] : { std::pair<const char*, float> { "a_uni", 1.0f },
                                     { "b_niva", 0.0f },
                                     { "ch_mix", 0.0f },
                                     { "dl_mix", 0.0f },
                                     { "rv_mix", 0.0f },
                                     { "amp_a", 0.001f },
                                     { "amp_s", 1.0f } })
        set (processor, id, value);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    constexpr int kBlock = 480;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (const double rate : { 48000.0, 44100.0, 96000.0, 22050.0, 192000.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        processor.setRateAndBufferSizeDetails (rate, kBlock);
        processor.prepareToPlay (rate, kBlock);
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

        std::vector<float> left;
        float firstPeak = 0.0f, laterPeak = 0.0f;
        bool finite = true;
        const auto blocks = static_cast<int> (0.8 * rate) / kBlock;
        for (int b = 0; b < blocks; ++b)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    (b < blocks / 4 ? firstPeak : laterPeak) = std::max (b < blocks / 4 ? firstPeak : laterPeak, std::abs (x));
                }
            if (b >= blocks / 4)
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
            if (b % 16 == 0)
                pumpMessages (1); // the editor's meters and repaints go on meanwhile
        }
        EXPECT_TRUE (finite);
        ASSERT_GT (laterPeak, 0.05f) << "the note sounds";
        EXPECT_LE (firstPeak, 1.05f * laterPeak) << "the start after preparing is no louder than the note";

        const double frequency = measuredFrequency (left, rate, 440.0);
        const double cents = 1200.0 * std::log2 (frequency / 440.0);
        EXPECT_LT (std::abs (cents), 0.1) << frequency << " Hz";
    }
}
