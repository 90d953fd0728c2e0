#pragma once

#include "ParameterTable.h"
#include "engine/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <vector>

namespace tb
{
/** Resolves every parameter of the table once into a pointer to the tree's atomic raw value, in
    the table's order, so the audio thread can snapshot all parameters without any lookup. */
class ParamCache
{
public:
    /** Throws std::logic_error when the tree lacks one of the table's parameters: a fault of
        the build, found at once. */
    explicit ParamCache (juce::AudioProcessorValueTreeState& tree);

    juce::AudioProcessorValueTreeState& tree;
    std::map<juce::String, std::atomic<float>*> byId;
    juce::StringArray ids;
    std::vector<std::atomic<float>*> values;
    std::vector<SnapshotField> targets; // entry i says where the value behind values[i] goes
};

/** Copies every raw value once, in the cache's order, into the snapshot. Audio thread: no
    allocation, no lock, no string work. */
void fillParams (const ParamCache& cache, Params& params);
} // namespace tb
