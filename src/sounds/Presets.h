#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tb
{
/** One factory sound: what its recipe sets, in the order it is applied. Parameters it does not
    list take their defaults. */
struct Preset
{
    juce::String category;
    juce::String name;
    std::vector<std::pair<juce::String, float>> values; // (parameter id, real value)
    juce::String macroNames[8];                         // empty = no name of its own
};

/** The factory catalogue: built once on first use (thread-safe), never changed afterwards.
    Index = program number. */
const std::vector<Preset>& presets();

/** The distinct categories in order of first appearance. */
juce::StringArray presetCategories();
} // namespace tb
