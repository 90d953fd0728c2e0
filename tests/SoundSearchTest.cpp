/*
 * Tests searchSounds over a fixed nine-row catalogue built by entry(), in which an empty category
 * makes a sound the user's, and tests Favourites over a temporary settings file. The search tests
 * check text rank, the chips as filters and the orders, all by the row numbers they return. The
 * factory test checks that English words find what the Swedish ones do. The favourites test has
 * several instances share one file, each seeing another's changes only after it reloads.
 */
#include "UserSettings.h"
#include "sounds/Favourites.h"
#include "sounds/Presets.h"
#include "sounds/SoundSearch.h"

#include <gtest/gtest.h>

namespace
{
tb::SoundEntry entry (const char* name, const char* category, std::initializer_list<const char*> macros = {})
{
    tb::SoundEntry e;
    e.name = juce::String::fromUTF8 (name);
    e.category = juce::String::fromUTF8 (category);
    // Every factory row shares index 0 here; the expectations compare returned row numbers, not
    // this index.
    e.factoryIndex = e.category.isEmpty() ? -1 : 0;
    size_t k = 0;
    for (const char* macro : macros)
        e.macroNames[k++] = juce::String::fromUTF8 (macro);
    // Called last, once the name, category and macro names are all in place.
    tb::foldEntry (e);
    return e;
}

/** A small catalogue: factory sounds first, then the user's. */
const std::vector<tb::SoundEntry>& fixture()
{
    // Built on first use and shared by every test; the trailing numbers are the rows the expected
    // vectors name.
    static const std::vector<tb::SoundEntry> entries {
        entry ("Kall Ånga", "PAD", { "FILTER", "SVEP" }),          // 0
        entry ("Ångande Bas", "BAS"),                              // 1
        entry ("Röst i Natt", "RÖST"),                             // 2
        entry ("Rostig Fyr", "BAS", { "DRIV" }),                   // 3
        entry ("Mörk Ventil", "LEAD", { "RESONANS", "ÅNGA" }),     // 4
        entry ("Ventilen", "STAB"),                                // 5
        entry ("Tung-ventil", "BAS"),                              // 6
        entry ("Min Ånga", "", { "MITT" }),                        // 7: the user's
        entry ("Eget Bas-ljud", ""),                               // 8: the user's
    };
    return entries;
}

std::vector<int> found (const tb::SoundQuery& query, const std::function<bool (const tb::SoundEntry&)>& favourite = {})
{
    return tb::searchSounds (fixture(), query, favourite);
}
} // namespace

TEST (SoundSearch, FindsByNameCategoryAndMacroWhateverTheCaseAndDiacritics)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::vector<int> rows;
    };
    // For "anga": Ångande Bas (1) starts with the text, Kall Ånga (0) only has a word starting
    // with it, Min Ånga (7) follows in catalogue order, and Mörk Ventil (4) matches only through
    // its macro ÅNGA, so it comes last.
    const Case cases[] = {
        { "nothing typed: everything in catalogue order", "", { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "diacritics: anga finds Ångande, then Ånga, then the macro ÅNGA", "anga", { 1, 0, 7, 4 } },
        { "rost finds Röst and Rostig, and the category RÖST", "rost", { 2, 3 } },
        { "case does not matter", "KALL", { 0 } },
        { "the category in English: bass finds BAS", "bass", { 1, 3, 6 } },
        { "names with a word starting with it before the category", "bas", { 1, 8, 3, 6 } },
        { "a macro name", "svep", { 0 } },
        { "a macro name in English: drive finds DRIV", "drive", { 3 } },
        { "every word must match", "anga bas", { 1 } },
        { "words in any order and field", "driv rostig", { 3 } },
        { "a name starting with the text, then a word, then the rest", "ventil", { 5, 4, 6 } },
        { "nothing found", "xyz", {} },
        { "spaces around the text", "  kall  ", { 0 } },
    };
    for (const auto& c : cases)
    {
        tb::SoundQuery query;
        query.text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (found (query), c.rows) << c.what;
    }
}

TEST (SoundSearch, ChipsCombineWithTheTextAndTheOrderBreaksTies)
{
    tb::SoundQuery query;
    query.text = "anga";
    query.mineOnly = true;
    // Among the anga matches only row 7 is the user's; factoryOnly drops it and keeps the other
    // three in rank order.
    EXPECT_EQ (found (query), std::vector<int> ({ 7 }));
    query.mineOnly = false;
    query.factoryOnly = true;
    EXPECT_EQ (found (query), std::vector<int> ({ 1, 0, 4 }));

    query = {};
    query.categories = { "BAS", "STAB" };
    // The categories only filter: rows 1, 3, 5 and 6 stay in catalogue order, and text then
    // narrows within them.
    EXPECT_EQ (found (query), std::vector<int> ({ 1, 3, 5, 6 }));
    query.text = "ventil";
    // Mörk Ventil is LEAD, so it drops out, while Ventilen still comes before Tung-ventil as in
    // the plain search.
    EXPECT_EQ (found (query), std::vector<int> ({ 5, 6 }));

    query = {};
    query.favouritesOnly = true;
    const auto favourite = [] (const tb::SoundEntry& e) { return e.name.startsWith ("R"); };
    // Röst i Natt and Rostig Fyr are the only names starting with R.
    EXPECT_EQ (found (query, favourite), std::vector<int> ({ 2, 3 }));
    EXPECT_EQ (found (query), std::vector<int> {}) << "no favourites without a way to tell them";

    query = {};
    query.order = tb::SoundOrder::name;
    // With Å folded to a, "angande" sorts first, and "rost i natt" comes before "rostig fyr"
    // because the space sorts before g.
    EXPECT_EQ (found (query), std::vector<int> ({ 1, 8, 0, 7, 4, 2, 3, 6, 5 })) << "by name, diacritics folded";
    query.text = "ventil";
    // With text, rank decides first: Ventilen starts with ventil, so name order cannot move it
    // after Mörk Ventil.
    EXPECT_EQ (found (query), std::vector<int> ({ 5, 4, 6 })) << "the rank before the order";
    query.text = {};
    query.order = tb::SoundOrder::category;
    // The categories' own order is the catalogue's: here the fixture's categories sort by
    // where the factory catalogue first has them; the user's sounds come last.
    const auto rows = found (query);
    ASSERT_EQ (rows.size(), fixture().size());
    EXPECT_EQ (rows[rows.size() - 2], 7);
    EXPECT_EQ (rows.back(), 8);
    const auto categories = tb::presetCategories();
    // The pairs stop before the last two user rows; each neighbouring pair of factory rows must
    // not go backwards in presetCategories().
    for (size_t i = 1; i + 2 < rows.size(); ++i)
        EXPECT_LE (categories.indexOf (fixture()[(size_t) rows[i - 1]].category),
                   categories.indexOf (fixture()[(size_t) rows[i]].category));
}

TEST (SoundSearch, TheFactoryCatalogueIsSearchedInBothLanguages)
{
    const auto entries = tb::factoryEntries();
    ASSERT_EQ (entries.size(), tb::presets().size());
    tb::SoundQuery query;
    query.text = "voice";
    const auto voices = tb::searchSounds (entries, query);
    query.text = juce::String::fromUTF8 ("röst");
    const auto rost = tb::searchSounds (entries, query);
    ASSERT_FALSE (voices.empty());
    // Each row found by the English word must also be found by the Swedish one; the reverse is not
    // asked.
    for (const int row : voices)
        EXPECT_NE (std::find (rost.begin(), rost.end(), row), rost.end()) << entries[(size_t) row].name;
}

TEST (Favourites, KeptForTheUserSharedByInstancesAndStaleEntriesKept)
{
    const juce::TemporaryFile temporary (".settings");
    const auto settings = temporary.getFile();
    const auto factory = tb::factoryEntries();
    auto user = entry ("Min Ånga", "");
    user.file = juce::File ("/somewhere/Min Ånga.kvarnel");

    tb::Favourites first (settings);
    first.toggle (factory[1]);
    first.toggle (user);
    EXPECT_TRUE (first.contains (factory[1]));
    EXPECT_TRUE (first.contains (user));
    EXPECT_FALSE (first.contains (factory[2]));

    // A new instance reads them; one already running sees a change once it looks again.
    tb::Favourites second (settings);
    EXPECT_TRUE (second.contains (factory[1]));
    EXPECT_TRUE (second.contains (user));
    first.toggle (factory[2]);
    // second read the file when it was built, so it sees first's later toggle only once reload
    // returns true; a second reload finds nothing new.
    EXPECT_FALSE (second.contains (factory[2]));
    EXPECT_TRUE (second.reload());
    EXPECT_TRUE (second.contains (factory[2]));
    EXPECT_FALSE (second.reload()) << "nothing new";

    // Kept by category and name: a catalogue in another order still finds it.
    auto moved = factory[1];
    moved.factoryIndex = 200;
    EXPECT_TRUE (second.contains (moved));

    // A favourite whose sound is gone is skipped by the chip and kept in the file.
    {
        juce::PropertiesFile file (settings, tb::userSettingsOptions());
        // Adds a stored line for a BAS sound that the factory catalogue lacks.
        file.setValue ("favoriter", file.getValue ("favoriter") + "\nF\tBAS\tFinns Inte");
        file.saveIfNeeded();
    }
    second.reload();
    tb::SoundQuery query;
    query.favouritesOnly = true;
    const auto rows = tb::searchSounds (factory, query, [&] (const tb::SoundEntry& e) { return second.contains (e); });
    // That stale favourite has no row, so only the toggled rows 1 and 2 show.
    EXPECT_EQ (rows, std::vector<int> ({ 1, 2 }));
    second.toggle (factory[1]);
    tb::Favourites third (settings);
    EXPECT_FALSE (third.contains (factory[1]));
    // A fresh instance reads what second's toggle wrote: factory[1] gone, the stale line and the
    // user's sound kept.
    EXPECT_TRUE (third.stored().contains ("F\tBAS\tFinns Inte"));
    EXPECT_TRUE (third.contains (user));
}
