// Any bytes as a saved plug-in state: restoring must never crash, and a state written after it
// must read back.
#include "PluginProcessor.h"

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
    processor->setStateInformation (data, static_cast<int> (size));
    juce::MemoryBlock written;
    processor->getStateInformation (written);
    processor->setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    return 0;
}
