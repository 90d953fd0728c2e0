#pragma once

#include "engine/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace tb
{
/** Resolves every parameter identifier once into a pointer to the tree's atomic raw value, in a
    fixed order, so the audio thread can snapshot all parameters without any lookup. */
class ParamCache
{
public:
    /** Records the raw-value pointer of every parameter of the tree's processor, then builds the
        fixed list. */
    explicit ParamCache (juce::AudioProcessorValueTreeState& tree);

    /** Appends the identifiers in their fixed order and the matching raw-value pointers. */
    void buildIds();

    /** How a raw value becomes its snapshot field. */
    enum class Conversion : uint8_t
    {
        index,   // truncate toward zero (choices)
        nearest, // round, halves away from zero (whole-number floats)
        flag,    // v > 0.5
        copy,
        decibels // 10^(v / 20)
    };

    struct Target
    {
        Conversion conversion;
        std::ptrdiff_t offset; // of the field inside Params
    };

    juce::AudioProcessorValueTreeState& tree;
    std::map<juce::String, std::atomic<float>*> byId;
    juce::StringArray ids;
    std::vector<std::atomic<float>*> values;
    std::vector<Target> targets; // entry i says where the value behind values[i] goes
};

/** Copies every raw value once, in the cache's order, into the snapshot. Audio thread: no
    allocation, no lock, no string work. */
void fillParams (const ParamCache& cache, Params& params);
} // namespace tb
