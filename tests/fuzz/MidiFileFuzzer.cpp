// Any bytes as a Standard MIDI File for kvarnel-cli render: reading them into a plan of timed
// events must never crash or hang, and a plan it accepts holds only finite, ordered times.
#include "MidiPlan.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    MidiPlan plan;
    juce::String problem;
    if (! readMidiPlan (data, size, plan, problem))
        return 0;
    double previous = 0.0;
    for (const auto& event : plan.events)
    {
        if (! (event.seconds >= previous && event.seconds <= plan.lastEventSeconds))
            std::abort();
        previous = event.seconds;
    }
    (void) describeDuration (plan.lastEventSeconds);
    return 0;
}
