/*
 * Chooses between Swedish and English and translates display texts. Two shared flags drive
 * everything: lage() says English is on, and laddat() says a language has been decided.
 * bestamSprak sets both from the stored setting or the computer's locale, and vaxlaSprak flips the
 * language and stores the new choice. tr and oversattAllt leave text untouched until laddat() is
 * true, then look texts up in the map that karta() builds once from the word list.
 */
#include "sprak/Sprak.h"

#include "UserSettings.h"

#include <cstdlib>

namespace sprak
{
namespace
{
const char* const kKey = "sprak";

juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    // An unset variable gives an empty string, and callers treat that the same as a variable set
    // to nothing.
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

bool beginsWithSwedish (const juce::String& tag) { return tag.startsWithIgnoreCase ("sv"); }

/** The current locale's language, as the C library picks it: LC_ALL, then LC_MESSAGES, then LANG. */
juce::String currentLanguage()
{
    // The first non-empty variable wins, even if it names another language. For example,
    // LC_ALL=en_US with LANG=sv_SE gives "en_US".
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const auto value = environment (name); value.isNotEmpty())
            return value;
    return {};
}
} // namespace

bool& lage()
{
    // This is only a first guess. tr ignores it until laddat() is true.
    static bool en = ! svenskDator();
    return en;
}

bool& laddat()
{
    static bool l = false;
    return l;
}

const std::unordered_map<std::string, const char*>& karta()
{
    static const auto k = [] {
        std::unordered_map<std::string, const char*> map;
        // The list holds pairs, so an odd trailing entry is skipped. With a length of 5, pairs
        // start at 0 and 2, and entry 4 is never read.
        for (size_t i = 0; i + 1 < kOrdlistaLength; i += 2)
            map.emplace (kOrdlista[i], kOrdlista[i + 1]); // the first pair of a text wins
        return map;
    }();
    return k;
}

bool svenskDator()
{
    if (beginsWithSwedish (currentLanguage()))
        return true;
    // LANGUAGE is read only when the locale is not Swedish, and only its first entry counts.
    // "sv:en" gives true, while "en_GB:sv" gives false.
    const auto preferred = environment ("LANGUAGE").upToFirstOccurrenceOf (":", false, false);
    return beginsWithSwedish (preferred);
}

void bestamSprak()
{
    juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
    const auto stored = settings.getValue (kKey);
    // A stored "en" means English. Any other stored value, such as "sv", means Swedish. An empty
    // value falls back to the computer's language.
    lage() = stored.isNotEmpty() ? stored == "en" : ! svenskDator();
    laddat() = true;
}

void vaxlaSprak()
{
    // Before any decision, the button turns English on instead of flipping the first guess.
    lage() = laddat() ? ! lage() : true;
    laddat() = true;
    juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
    settings.setValue (kKey, lage() ? "en" : "sv");
    settings.saveIfNeeded();
}

juce::String tr (const juce::String& text)
{
    if (! laddat() || ! lage() || text.isEmpty())
        return text;

    const auto& map = karta();
    if (const auto found = map.find (text.toStdString()); found != map.end())
        return juce::String::fromUTF8 (found->second);

    const auto trimmed = text.trim();
    // If trimming changed nothing, the whole-text lookup above has already missed.
    if (trimmed.isEmpty() || trimmed == text)
        return text;
    const auto found = map.find (trimmed.toStdString());
    if (found == map.end())
        return text;
    // For "  Återställ ", the trimmed text starts at 2. The result is two spaces, the English
    // text, then one space.
    const int at = text.indexOf (trimmed); // in characters
    return text.substring (0, at) + juce::String::fromUTF8 (found->second) + text.substring (at + trimmed.length());
}

juce::String tr (const char* utf8) { return tr (juce::String::fromUTF8 (utf8)); }

void oversattAllt (juce::Component& component)
{
    // This does nothing while Swedish is on, so it never turns an already translated tree back
    // into Swedish.
    if (! laddat() || ! lage())
        return;

    if (auto* button = dynamic_cast<juce::Button*> (&component))
    {
        const auto translated = tr (button->getButtonText());
        if (translated != button->getButtonText())
        {
            button->setButtonText (translated);
            button->repaint();
        }
    }
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        label->setText (tr (label->getText()), juce::dontSendNotification);
    if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
    {
        // Each item keeps its ID, and only its text is replaced.
        for (int i = 0; i < box->getNumItems(); ++i)
            box->changeItemText (box->getItemId (i), tr (box->getItemText (i)));
        const auto nothingSelected = tr (box->getTextWhenNothingSelected());
        if (nothingSelected != box->getTextWhenNothingSelected())
        {
            box->setTextWhenNothingSelected (nothingSelected);
            box->repaint();
        }
        box->setTextWhenNoChoicesAvailable (tr (box->getTextWhenNoChoicesAvailable()));
        box->setText (tr (box->getText()), juce::dontSendNotification);
    }
    if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&component))
        tooltipClient->setTooltip (tr (tooltipClient->SettableTooltipClient::getTooltip())); // as set, without what a control adds

    // The walk goes depth-first, so every descendant is visited.
    for (auto* child : component.getChildren())
        oversattAllt (*child);
}

} // namespace sprak
