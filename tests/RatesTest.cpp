#include "EditorHarness.h"
#include "Pitch.h"

#include <cmath>
#include <vector>


struct Rates : EditorFixture
{};

// A host that changes its rate prepares the processor again, with the editor open and keys
// still down. Preparing ends every note; a held key is played again after it, as the host's
// stream begins anew.
TEST_F (Rates, PreparingAgainAtAnyRateKeepsA4At440AndNeverBursts)
{
    KvarnelProcessor processor;
    playOnePlainSaw (processor);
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
