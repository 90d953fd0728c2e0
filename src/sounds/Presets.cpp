/*
 * Builds the factory catalogue once, on first use, from the generator's recipes, then numbers
 * repeated names so each becomes distinct, and lists the categories in their order of first
 * appearance.
 */
#include "sounds/Presets.h"

#include "sounds/PresetGenerator.h"

#include <map>

namespace tb
{
namespace
{
std::vector<Preset> buildCatalogue()
{
    std::vector<Preset> all;
    all.reserve (297);
    presetgen::build (all);

    // The second sound of a name becomes "… 2", the third "… 3".
    std::map<juce::String, int> seen;
    for (auto& preset : all)
    {
        // The count is taken before the suffix is appended, so the map counts the generated names:
        // the first sound with a name keeps it, the third gets " 3".
        const int count = ++seen[preset.name];
        if (count > 1)
            preset.name << " " << count;
    }
    return all;
}
} // namespace

const std::vector<Preset>& presets()
{
    static const std::vector<Preset> all = buildCatalogue();
    return all;
}

juce::StringArray presetCategories()
{
    juce::StringArray categories;
    for (const auto& preset : presets())
        if (! categories.contains (preset.category))
            categories.add (preset.category);
    return categories;
}
} // namespace tb
