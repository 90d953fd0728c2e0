/*
 * Keeps the favourites as keys in one shared settings value, one key a line, and compares the
 * file's stamp with the one last seen so that reload reads the file only when something wrote it
 * since. toggle rereads first, so another instance's entries are kept, then writes the whole list
 * back.
 */
#include "sounds/Favourites.h"

#include "UserSettings.h"

namespace tb
{
namespace
{
const char* const kSettingsKey = "favoriter";
}

Favourites::Favourites (juce::File settingsFile) : settings (std::move (settingsFile)) { reload(); }

juce::String Favourites::keyOf (const SoundEntry& sound)
{
    return sound.isMine() ? "U\t" + sound.file.getFileName() : "F\t" + sound.category + "\t" + sound.name;
}

bool Favourites::contains (const SoundEntry& sound) const { return entries.contains (keyOf (sound)); }

void Favourites::toggle (const SoundEntry& sound)
{
    reload();
    const auto key = keyOf (sound);
    if (entries.contains (key))
        entries.removeString (key);
    else
        entries.add (key);
    juce::PropertiesFile file (settings, userSettingsOptions());
    file.setValue (kSettingsKey, entries.joinIntoString ("\n"));
    file.saveIfNeeded();
    // Taking the stamp after saving stops the next reload from counting this instance's own write
    // as a change.
    seen = settingsStamp (settings);
}

bool Favourites::reload()
{
    const auto stamp = settingsStamp (settings);
    if (stamp == seen)
        return false;
    seen = stamp;
    const juce::PropertiesFile file (settings, userSettingsOptions());
    auto read = juce::StringArray::fromLines (file.getValue (kSettingsKey));
    read.removeEmptyStrings();
    read.removeDuplicates (false);
    const bool changed = read != entries;
    entries = read;
    return changed;
}
} // namespace tb
