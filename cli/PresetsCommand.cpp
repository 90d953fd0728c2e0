#include "Commands.h"
#include "Json.h"

#include "sounds/Presets.h"

int runPresetsCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const bool json = args.size() == 1 && args[0] == "--json";
    if (! args.isEmpty() && ! json)
    {
        err << "usage: kvarnel-cli presets [--json]\n";
        return 2;
    }

    const auto& catalogue = tb::presets();
    if (! json)
    {
        for (size_t i = 0; i < catalogue.size(); ++i)
        {
            const auto& preset = catalogue[i];
            out << juce::String (static_cast<int> (i)).paddedLeft (' ', 3) << "  "
                << preset.category.paddedRight (' ', 9) << preset.name << "\n";
        }
        return 0;
    }

    out << "[\n";
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& preset = catalogue[i];
        out << "  {\"index\": " << i << ", \"category\": " << jsonString (preset.category)
            << ", \"name\": " << jsonString (preset.name) << ", \"macroNames\": [";
        for (int k = 0; k < 8; ++k)
            out << (k > 0 ? ", " : "") << jsonString (preset.macroNames[k]);
        out << "], \"values\": [";
        for (size_t v = 0; v < preset.values.size(); ++v)
            out << (v > 0 ? ", " : "") << "[" << jsonString (preset.values[v].first) << ", "
                << jsonNumber (preset.values[v].second) << "]";
        out << "]}" << (i + 1 < catalogue.size() ? "," : "") << "\n";
    }
    out << "]\n";
    return 0;
}
