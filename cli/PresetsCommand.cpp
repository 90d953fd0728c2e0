/*
 * Prints sounds as text columns or JSON, in one of two modes. Without --search it lists the
 * factory catalogue with every stored value. With it, factory entries are merged with the sound
 * files of a folder, searchSounds picks and orders the rows, and those are printed. Option
 * checking picks the mode and rejects combinations that mean nothing.
 */
#include "Commands.h"
#include "Json.h"

#include "sounds/Presets.h"
#include "sounds/SoundSearch.h"
#include "sounds/UserSoundListing.h"
#include "sounds/UserSounds.h"

namespace
{
const char* const kUsage = "usage: kvarnel-cli presets [--json]\n"
                           "       kvarnel-cli presets --search TEXT [--mine-only | --factory-only] [--folder DIR] [--json]\n";

/** The factory catalogue with every value its sounds set. */
int listCatalogue (bool json, std::ostream& out)
{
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
        // Eight macro names are written for each preset.
        for (int k = 0; k < 8; ++k)
            out << (k > 0 ? ", " : "") << jsonString (preset.macroNames[k]);
        out << "], \"values\": [";
        // Values are written as id and number pairs, in the preset's own order.
        for (size_t v = 0; v < preset.values.size(); ++v)
            out << (v > 0 ? ", " : "") << "[" << jsonString (preset.values[v].first) << ", "
                << jsonNumber (preset.values[v].second) << "]";
        out << "]}" << (i + 1 < catalogue.size() ? "," : "") << "\n";
    }
    out << "]\n";
    return 0;
}

/** The rows a browser shows for the query, in its order: factory sounds and the folder's. */
int listFound (const tb::SoundQuery& query, const juce::File& folder, bool json, std::ostream& out)
{
    auto entries = tb::factoryEntries();
    // With --factory-only no user file is read; a file whose entry comes back with an empty name
    // is left out.
    if (! query.factoryOnly)
        for (const auto& file : tb::userSoundFiles (folder))
            if (auto entry = tb::userEntry (file); entry.name.isNotEmpty())
                entries.push_back (std::move (entry));

    // rows holds indices into entries in display order; the text and --mine-only act through the
    // query there.
    const auto rows = tb::searchSounds (entries, query);
    if (json)
        out << "[\n";
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& entry = entries[(size_t) rows[r]];
        if (! json)
        {
            out << (entry.isMine() ? juce::String ("  -") : juce::String (entry.factoryIndex).paddedLeft (' ', 3)) << "  "
                << (entry.isMine() ? juce::String ("mine") : entry.category).paddedRight (' ', 9) << entry.name << "\n";
            continue;
        }
        // Sounds of one's own have no factory index, so JSON gives null for it and the file's full
        // path instead; factory rows give null for the file.
        out << "  {\"index\": " << (entry.isMine() ? juce::String ("null") : juce::String (entry.factoryIndex))
            << ", \"mine\": " << (entry.isMine() ? "true" : "false") << ", \"category\": " << jsonString (entry.category)
            << ", \"name\": " << jsonString (entry.name)
            << ", \"file\": " << (entry.isMine() ? jsonString (entry.file.getFullPathName()) : juce::String ("null"))
            << ", \"macroNames\": [";
        for (size_t k = 0; k < entry.macroNames.size(); ++k)
            out << (k > 0 ? ", " : "") << jsonString (entry.macroNames[k]);
        out << "]}" << (r + 1 < rows.size() ? "," : "") << "\n";
    }
    if (json)
        out << "]\n";
    return 0;
}
} // namespace

int runPresetsCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    bool json = false, searching = false;
    tb::SoundQuery query;
    // The user's folder is searched unless --folder names another, resolved against the current
    // directory.
    juce::File folder = tb::userSoundFolder();
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--json")
            json = true;
        else if (args[i] == "--search" && i + 1 < args.size())
        {
            searching = true;
            // A second --search replaces the first text.
            query.text = args[++i];
        }
        else if (args[i] == "--mine-only")
            query.mineOnly = true;
        else if (args[i] == "--factory-only")
            query.factoryOnly = true;
        else if (args[i] == "--folder" && i + 1 < args.size())
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
        {
            err << kUsage;
            return 2;
        }
    }
    // --folder is looked up among the arguments, since the folder always holds a value. Search
    // options without --search, or --mine-only with --factory-only, give the usage and exit code
    // 2.
    const bool searchOptions = query.mineOnly || query.factoryOnly || args.contains ("--folder");
    if ((searchOptions && ! searching) || (query.mineOnly && query.factoryOnly))
    {
        err << kUsage;
        return 2;
    }
    return searching ? listFound (query, folder, json, out) : listCatalogue (json, out);
}
