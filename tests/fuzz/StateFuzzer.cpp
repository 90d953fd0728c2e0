// Any bytes as a saved plug-in state: restoring must never crash or hang, and a state written
// after it must read back.
#include "FuzzProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzProcessor();
    processor.setStateInformation (data, static_cast<int> (size));
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    processor.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    return 0;
}
