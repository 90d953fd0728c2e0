#include "sounds/Presets.h"

namespace tb
{
namespace
{
Preset cleanKvarnel()
{
    Preset p;
    p.category = "INIT";
    p.name = "Ren Kvarnel";
    p.macroNames[0] = "FILTER";
    p.values = {
        { "a_tab", 1.0f },   { "a_pos", 0.0f },     { "a_niva", 0.8f },   { "a_okt", 0.0f },    { "a_semi", 0.0f },
        { "a_fin", 0.0f },   { "a_uni", 1.0f },     { "a_det", 0.25f },   { "a_sprid", 0.6f },  { "a_vrid", 0.0f },
        { "a_vridm", 0.0f }, { "f1_typ", 2.0f },    { "f1_frek", 0.75f }, { "f1_res", 0.1f },   { "f1_env", 0.0f },
        { "f1_key", 0.5f },  { "m1_kalla", 12.0f }, { "m1_mal", 13.0f },  { "m1_mangd", 0.6f }, { "makro1", 0.0f },
    };
    return p;
}

std::vector<Preset> buildCatalogue()
{
    std::vector<Preset> all;
    all.push_back (cleanKvarnel());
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
