/*
 * Checks the Swedish/English switch: the flat word list, how texts are translated, how the
 * language is chosen from a stored setting or the locale, and how whole component trees are
 * translated. `sprak::laddat()` says whether a language has been chosen and `sprak::lage()`
 * whether it is English; `tr` translates only when both are true. `bestamSprak` reads the settings
 * file first and falls back to `svenskDator`, which reads the locale variables. `vaxlaSprak`
 * toggles the language and stores the choice. The helpers below set these globals and environment
 * variables per test and put them back afterwards.
 */
#include "SavedState.h"
#include "UserSettings.h"
#include "sounds/Presets.h"
#include "sprak/Sprak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace
{
// Builds a JUCE string from UTF-8 source text, so that non-ASCII letters survive.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** English on or off as if decided, restored afterwards. */
struct Language
{
    // Marks the language as chosen, so that `tr` acts on the given choice.
    explicit Language (bool english)
    {
        sprak::laddat() = true;
        sprak::lage() = english;
    }
    // Restores the language that was in force before the test.
    SavedLanguage saved;
};

/** A private configuration folder and locale for the duration of a test. */
struct Environment
{
    // The variables are saved before the constructor body changes them, and are restored after the
    // destructor has removed the folder.
    SavedEnvironment savedEnvironment { "XDG_CONFIG_HOME", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" };
    SavedLanguage savedLanguage;

    Environment()
    {
        folder.createDirectory();
        // Points the user settings at a temporary folder, so a test never reads or writes the real
        // settings.
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        // Clears every locale variable, so that each test starts with no language from the
        // computer.
        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" })
            unsetenv (name);
    }
    ~Environment() { folder.deleteRecursively(); }
    // Reads the stored language choice, opening the settings file fresh each time so that earlier
    // writes are seen.
    juce::String stored() const
    {
        juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
        return settings.getValue ("sprak");
    }
    void store (const juce::String& value) const
    {
        juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
        settings.setValue ("sprak", value);
        // Writes to disk now, so that the next `bestamSprak` sees the value.
        settings.saveIfNeeded();
    }
    juce::File folder = juce::File::createTempFile ("kvarnel-config");
};
} // namespace

TEST (Sprak, WordListPairsUp)
{
    // The list alternates Swedish and English, so its length must be even.
    EXPECT_EQ (sprak::kOrdlistaLength % 2, 0u);
    // A Swedish text may stand in the list more than once, but always with the same English.
    std::map<std::string, std::string> english;
    for (size_t i = 0; i + 1 < sprak::kOrdlistaLength; i += 2)
    {
        // `emplace` keeps the first English for a Swedish text; a repeat is accepted only when its
        // English matches that first one.
        const auto [entry, added] = english.emplace (sprak::kOrdlista[i], sprak::kOrdlista[i + 1]);
        EXPECT_TRUE (added || entry->second == sprak::kOrdlista[i + 1])
            << sprak::kOrdlista[i] << ": " << entry->second << " and " << sprak::kOrdlista[i + 1];
    }
    EXPECT_STREQ (sprak::karta().at ("SPARA"), "SAVE");
    EXPECT_STREQ (sprak::karta().at ("BAS"), "BASS");
}

TEST (Sprak, TranslatesWholeAndTrimmedTexts)
{
    const Language english (true);
    struct Case
    {
        const char* swedish;
        const char* expected;
    };
    const Case cases[] = {
        { "MAKRO 1", "MACRO 1" },    { "MAKRO 9", "MAKRO 9" }, // not in the list
        { "  SPARA  ", "  SAVE  " },                           // white space kept
        { "Slumpa ", "Randomize " }, { " röster", " voices" },   { "", "" }, { "AV", "OFF" }, { "Nav → A", "Hub → A" },
        { "SYRA", "ACID" },          { "TRIANGEL", "TRIANGLE" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sprak::tr (u (c.swedish)), u (c.expected)) << c.swedish;
}

TEST (Sprak, SwedishAndUndecidedLeaveTextsAlone)
{
    // Guards the language across both halves of the test, including the manual change after the
    // inner scope.
    const SavedLanguage saved;
    {
        const Language swedish (false);
        EXPECT_EQ (sprak::tr ("MAKRO 1"), "MAKRO 1");
    }
    // With no decision made, `tr` returns the text as it is even though English is set.
    sprak::laddat() = false;
    sprak::lage() = true;
    EXPECT_EQ (sprak::tr ("SPARA"), "SPARA") << "nothing is translated before a decision";
}

TEST (Sprak, ComputerLanguageFromTheLocale)
{
    const Environment environment;
    // With every locale variable cleared, the computer does not count as Swedish.
    EXPECT_FALSE (sprak::svenskDator());
    using Variables = std::vector<std::pair<const char*, const char*>>;
    // The cases show the order the locale is read in: LC_ALL before LC_MESSAGES, LC_MESSAGES
    // before LANG, and LANGUAGE before LANG, using its first entry. The language code is matched
    // regardless of case, as with "SV_FI".
    const std::vector<std::pair<Variables, bool>> cases = {
        { { { "LANG", "sv_SE.UTF-8" } }, true },
        { { { "LANG", "en_GB.UTF-8" } }, false },
        { { { "LANG", "en_GB.UTF-8" }, { "LC_MESSAGES", "SV_FI" } }, true },
        { { { "LANG", "sv_SE.UTF-8" }, { "LC_ALL", "de_DE" } }, false },
        { { { "LANG", "en_US" }, { "LANGUAGE", "sv:en" } }, true },
        { { { "LANG", "en_US" }, { "LANGUAGE", "en:sv" } }, false },
    };
    for (const auto& [variables, swedish] : cases)
    {
        // Each case starts from a clean locale.
        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" })
            unsetenv (name);
        for (const auto& [name, value] : variables)
            setenv (name, value, 1);
        EXPECT_EQ (sprak::svenskDator(), swedish);
    }
}

TEST (Sprak, DecisionFollowsTheStoredChoiceThenTheComputer)
{
    const Environment environment;
    EXPECT_TRUE (tb::userSettingsFile().isAChildOf (environment.folder));
    EXPECT_EQ (tb::userSettingsFile().getFileName(), "ROSTGARDEN.settings");

    setenv ("LANG", "en_GB.UTF-8", 1);
    // Without a stored choice the computer's language decides.
    sprak::bestamSprak();
    EXPECT_TRUE (sprak::laddat());
    EXPECT_TRUE (sprak::lage()) << "an English computer without a stored choice";

    setenv ("LANG", "sv_SE.UTF-8", 1);
    sprak::bestamSprak();
    EXPECT_FALSE (sprak::lage());

    environment.store ("EN");
    sprak::bestamSprak();
    // Only the exact lower-case "en" chooses English; any other stored value, "EN" included, gives
    // Swedish.
    EXPECT_FALSE (sprak::lage()) << "upper-case EN means Swedish";
    environment.store ("en");
    sprak::bestamSprak();
    EXPECT_TRUE (sprak::lage());
}

TEST (Sprak, TwoSwitchesGiveBackTheStartingLanguage)
{
    const Environment environment;
    setenv ("LANG", "sv_SE.UTF-8", 1);
    sprak::bestamSprak();
    ASSERT_FALSE (sprak::lage());
    sprak::vaxlaSprak();
    EXPECT_TRUE (sprak::lage());
    // Each switch writes its result to the settings as "en" or "sv".
    EXPECT_EQ (environment.stored(), "en");
    sprak::vaxlaSprak();
    EXPECT_FALSE (sprak::lage());
    EXPECT_EQ (environment.stored(), "sv");

    // Switching while undecided starts from Swedish, so the switch gives English.
    sprak::laddat() = false;
    sprak::vaxlaSprak();
    EXPECT_TRUE (sprak::lage()) << "undecided: the switch turns English on";
}

TEST (Sprak, WholeComponentTreesAreTranslated)
{
    const Language english (true);
    juce::Component root;
    juce::TextButton save ("SPARA");
    juce::Label label ("l", "Brus");
    juce::ComboBox box;
    box.addItem ("BAS", 1);
    box.addItem ("SYRA", 2);
    box.setTextWhenNothingSelected ("EGNA");
    save.setTooltip ("Slumpa allt, inom gränser som låter bra. Makrona behålls. ÅNGRA tar tillbaka.");
    root.addAndMakeVisible (save);
    root.addAndMakeVisible (label);
    // A nested child checks that translation reaches every level of the tree.
    label.addAndMakeVisible (box); // a grandchild

    sprak::oversattAllt (root);
    EXPECT_EQ (save.getButtonText(), "SAVE");
    EXPECT_EQ (label.getText(), "Noise");
    EXPECT_EQ (box.getItemText (0), "BASS");
    EXPECT_EQ (box.getItemText (1), "ACID");
    // Item texts are translated in place, so their ids stay the same.
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "MINE");
    // Only a change is checked for the tooltip, so its exact English is not pinned here.
    EXPECT_NE (save.getTooltip(), u ("Slumpa allt, inom gränser som låter bra. Makrona behålls. ÅNGRA tar tillbaka."));
}

TEST (Sprak, EveryFactorySoundsCategoryAndMacroNamesHaveEnglish)
{
    // The browser and the macro strip show them; the English editor shows no Swedish but names.
    const Language english (true);
    // Words spelt the same in both languages are allowed to come back unchanged.
    const juce::StringArray sameInBothLanguages { "CUTOFF", "DELAY", "FILTER", "FM", "PUMP", "SUB",
                                                  "INIT", "LEAD", "PAD", "STAB", "ATMO", "FX" };
    std::set<juce::String> untranslated;
    for (const auto& preset : tb::presets())
    {
        for (const auto& word : preset.macroNames)
            if (word.isNotEmpty() && ! sameInBothLanguages.contains (word) && sprak::tr (word) == word)
                untranslated.insert (word);
        if (! sameInBothLanguages.contains (preset.category) && sprak::tr (preset.category) == preset.category)
            untranslated.insert (preset.category);
    }
    juce::StringArray list;
    for (const auto& word : untranslated)
        list.add (word);
    // The failure lists every untranslated word in one message.
    EXPECT_TRUE (untranslated.empty()) << list.joinIntoString (" ");
}
