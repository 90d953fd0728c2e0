// Any bytes as a user sound file: reading must never crash; what reads as a sound must load.
#include "PluginProcessor.h"
#include "sounds/UserSounds.h"

#include <juce_events/juce_events.h>

namespace
{
KvarnelProcessor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run and never torn down: the framework's shutdown order at exit is
    // not what is being tested.
    new juce::ScopedJuceInitialiser_GUI();
    processor = new KvarnelProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto sound = tb::parseUserSound (data, size);
    if (sound.isValid())
        processor->loadSound (sound);
    return 0;
}
