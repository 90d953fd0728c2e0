/*
 * Turns factory sounds and user sound files into entries with folded search fields, then filters
 * and ranks those entries for a browser. foldForSearch lowers the case, and smallLetter and
 * withoutDiacritic turn the non-ASCII letters that remain into plain letters. foldEntry applies
 * this to the name, the category and its English form, and the macro names. searchSounds reads
 * only foldedName and foldedFields, so an entry must be folded before it is searched.
 */
#include "sounds/SoundSearch.h"

#include "sounds/Presets.h"
#include "sounds/UserSounds.h"
#include "sprak/Sprak.h"

#include <algorithm>

namespace tb
{
namespace
{
/** A capital of Latin-1 and Latin Extended-A as a small letter: the framework's lower case
    follows the C library's locale, which in the C locale leaves "Ö" as it is. */
juce::juce_wchar smallLetter (juce::juce_wchar c)
{
    // Latin-1 capitals lie 0x20 below their small letters; 0xD7 sits inside that run but is not a
    // letter.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    // In these Latin Extended-A runs the capitals are even and the small letters odd, so setting
    // the low bit lowers a capital: 0x100 becomes 0x101.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    // In these runs the pairing is shifted: capitals are odd and each small letter is the next
    // code, so 0x139 becomes 0x13A.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) != 0)
        return c + 1;
    return c;
}

/** The letter a character with a diacritic is written with, or the character itself. */
juce::String withoutDiacritic (juce::juce_wchar c)
{
    // Lowering first lets one case label cover both capital and small forms; a few letters become
    // two ("ae", "ss").
    switch (smallLetter (c))
    {
        case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0x101: case 0x105: return "a";
        case 0xE6: return "ae";
        case 0xE7: case 0x107: case 0x10D: return "c";
        case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0x113: case 0x119: case 0x11B: return "e";
        case 0xEC: case 0xED: case 0xEE: case 0xEF: return "i";
        case 0xF1: case 0x144: case 0x148: return "n";
        case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xF8: case 0x14D: case 0x151: return "o";
        case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0x16B: case 0x16F: case 0x171: return "u";
        case 0xFD: case 0xFF: return "y";
        case 0xDF: return "ss";
        case 0x15B: case 0x161: return "s";
        case 0x17A: case 0x17C: case 0x17E: return "z";
        case 0x142: return "l";
        case 0x10F: case 0x111: return "d";
        case 0x159: return "r";
        case 0x165: return "t";
        case 0x11F: return "g";
        default: return juce::String::charToString (c);
    }
}

juce::String english (const juce::String& swedish)
{
    // The map is keyed by std::string; a text it lacks comes back unchanged.
    const auto& map = sprak::karta();
    const auto found = map.find (swedish.toStdString());
    return found != map.end() ? juce::String::fromUTF8 (found->second) : swedish;
}

} // namespace

void foldEntry (SoundEntry& entry)
{
    // Clearing first lets an entry be folded again after a change without repeating its fields.
    entry.foldedFields.clear();
    entry.foldedName = foldForSearch (entry.name);
    entry.foldedFields.add (entry.foldedName);
    if (entry.category.isNotEmpty())
    {
        entry.foldedFields.add (foldForSearch (entry.category));
        // The English form is added even when it equals the Swedish one, unlike macro names below,
        // where an unchanged translation is skipped.
        entry.foldedFields.add (foldForSearch (english (entry.category)));
    }
    for (const auto& macro : entry.macroNames)
        if (macro.isNotEmpty())
        {
            entry.foldedFields.add (foldForSearch (macro));
            if (const auto translated = english (macro); translated != macro)
                entry.foldedFields.add (foldForSearch (translated));
        }
}

namespace
{
/** Whether a word of the name (after a space or a dash) starts with text. */
bool aWordStartsWith (const juce::String& name, const juce::String& text)
{
    // Every occurrence is tried, not only the first: with name "abell bell" and text "bell", the
    // hit at 1 follows 'a', but the hit at 6 follows a space and gives true.
    for (int at = name.indexOf (text); at >= 0; at = name.indexOf (at + 1, text))
        if (at == 0 || name[at - 1] == ' ' || name[at - 1] == '-')
            return true;
    return false;
}
} // namespace

juce::String foldForSearch (const juce::String& text)
{
    juce::String folded;
    // In UTF-8 bytes the folded text is seldom longer than the original, so this usually avoids
    // growing the string.
    folded.preallocateBytes ((size_t) text.getNumBytesAsUTF8() + 4);
    // ASCII is copied once lowered; every other character goes through withoutDiacritic, which
    // also lowers the capitals that the locale-bound lowering leaves.
    for (auto c : text.toLowerCase())
        folded += c < 0x80 ? juce::String::charToString (c) : withoutDiacritic (c);
    return folded;
}

SoundEntry factoryEntry (int index)
{
    // index must be a valid program number, because operator[] does no bounds check.
    const auto& preset = presets()[(size_t) index];
    SoundEntry entry;
    entry.factoryIndex = index;
    entry.name = preset.name;
    entry.category = preset.category;
    // All eight names are copied, empty ones included; foldEntry skips the empty ones.
    for (size_t k = 0; k < entry.macroNames.size(); ++k)
        entry.macroNames[k] = preset.macroNames[k];
    foldEntry (entry);
    return entry;
}

std::vector<SoundEntry> factoryEntries()
{
    std::vector<SoundEntry> entries;
    for (int i = 0; i < static_cast<int> (presets().size()); ++i)
        entries.push_back (factoryEntry (i));
    return entries;
}

SoundEntry userEntry (const juce::File& file)
{
    SoundEntry entry;
    entry.file = file;
    const auto sound = readUserSound (file);
    // An unreadable file leaves the entry with its file but no name and no folded fields. No word
    // then matches it, but it still appears when the text is empty.
    if (! sound.isValid())
        return entry;
    entry.name = sound.getProperty ("namn").toString();
    if (entry.name.isEmpty())
        entry.name = file.getFileNameWithoutExtension();
    for (size_t k = 0; k < entry.macroNames.size(); ++k)
        entry.macroNames[k] = sound.getProperty ("makronamn" + juce::String ((int) k + 1)).toString();
    foldEntry (entry);
    return entry;
}

std::vector<int> searchSounds (const std::vector<SoundEntry>& entries,
                               const SoundQuery& query,
                               const std::function<bool (const SoundEntry&)>& isFavourite)
{
    // The whole folded text is kept for ranking, and the words split from it are used for
    // matching, so "warm pad" matches an entry with the two words in different fields.
    const auto text = foldForSearch (query.text).trim();
    auto words = juce::StringArray::fromTokens (text, " \t", "");
    words.removeEmptyStrings();
    // Fetched once, since categoryPlace looks categories up in it on every comparison.
    const auto categoryOrder = presetCategories();

    struct Row
    {
        int rank, index;
    };
    std::vector<Row> rows;
    for (int i = 0; i < static_cast<int> (entries.size()); ++i)
    {
        const auto& entry = entries[(size_t) i];
        // When favouritesOnly is set, a null isFavourite excludes everything. A user sound has an
        // empty category, so it drops out whenever categories are chosen.
        if ((query.mineOnly && ! entry.isMine()) || (query.factoryOnly && entry.isMine())
            || (! query.categories.isEmpty() && ! query.categories.contains (entry.category))
            || (query.favouritesOnly && ! (isFavourite && isFavourite (entry))))
            continue;
        // Each word is a substring test against each field. With no words all_of is true, so
        // everything that passed the filters is listed.
        const bool everyWord = std::all_of (words.begin(), words.end(), [&] (const juce::String& word) {
            return std::any_of (entry.foldedFields.begin(), entry.foldedFields.end(), [&] (const juce::String& field) {
                return field.contains (word);
            });
        });
        if (! everyWord)
            continue;
        // Rank 0 means the text is empty or the name starts with it, 1 that a later word of the
        // name starts with it, and 2 that it matched elsewhere: with text "pad", the name "warm
        // pad" ranks 1.
        const int rank = text.isEmpty() || entry.foldedName.startsWith (text) ? 0
                         : aWordStartsWith (entry.foldedName, text)           ? 1
                                                                              : 2;
        rows.push_back ({ rank, i });
    }

    const auto categoryPlace = [&] (const SoundEntry& entry) {
        // User sounds go after every factory category; factory sounds keep their catalogue's
        // category order.
        return entry.isMine() ? categoryOrder.size() : categoryOrder.indexOf (entry.category);
    };
    // stable_sort, and the final index comparison, keep equal rows in the order of entries.
    std::stable_sort (rows.begin(), rows.end(), [&] (const Row& a, const Row& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        const auto& x = entries[(size_t) a.index];
        const auto& y = entries[(size_t) b.index];
        // Comparing folded names means case and diacritics do not affect the order; equal folded
        // names fall through to the index.
        if (query.order == SoundOrder::name && x.foldedName != y.foldedName)
            return x.foldedName < y.foldedName;
        if (query.order == SoundOrder::category && categoryPlace (x) != categoryPlace (y))
            return categoryPlace (x) < categoryPlace (y);
        return a.index < b.index;
    });

    // The result holds indices into entries, not the entries themselves.
    std::vector<int> order;
    order.reserve (rows.size());
    for (const auto& row : rows)
        order.push_back (row.index);
    return order;
}
} // namespace tb
