// Any bytes as a Scala scale and keyboard mapping (split at the first NUL byte): reading must
// never crash or hang; what reads as a tuning becomes an instance's and plays.
#include "FuzzProcessor.h"
#include "sounds/Tunings.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* split = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const size_t scaleSize = split != nullptr ? static_cast<size_t> (split - data) : size;
    tb::Tuning tuning { "fuzz.scl", {}, {}, {} };
    if (tb::tuningTextOf (data, scaleSize, tuning.scaleText).isNotEmpty())
        return 0;
    if (split != nullptr)
    {
        tuning.mappingName = "fuzz.kbm";
        if (tb::tuningTextOf (split + 1, size - scaleSize - 1, tuning.mappingText).isNotEmpty())
            return 0;
    }
    auto& processor = fuzzProcessor();
    static const bool prepared = [&processor] {
        processor.setRateAndBufferSizeDetails (48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
        return true;
    }();
    juce::ignoreUnused (prepared);
    if (processor.face().tuning.set (tuning).isEmpty())
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int key = 0; key < 128; key += 9)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        processor.processBlock (buffer, midi);
    }
    return 0;
}
