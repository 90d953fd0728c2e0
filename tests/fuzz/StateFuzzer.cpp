// Any bytes as a saved plug-in state: restoring must never crash or hang, and the state written
// after it must read back to itself, whatever unknown parts it kept.
#include "FuzzProcessor.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzProcessor();
    processor.setStateInformation (data, static_cast<int> (size));
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    processor.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    if (again != written)
        std::abort();
    return 0;
}
