#pragma once

#include "sounds/SoundSearch.h"

#include <juce_core/juce_core.h>

namespace tb
{
/** The user's favourite sounds, kept in the settings file every instance and the standalone
    share (key "favoriter", one sound a line). A factory sound is kept by category and name,
    which survive any change of the catalogue's order; a user sound by its file's name. An entry
    whose sound is gone is kept, so that a sound that comes back is a favourite again. */
class Favourites
{
public:
    explicit Favourites (juce::File settingsFile);

    bool contains (const SoundEntry& sound) const;

    /** Marks or unmarks a sound, and writes the file at once, after reading what another
        instance may have written since. */
    void toggle (const SoundEntry& sound);

    /** Reads the file again when another instance has written it since; true when it had. */
    bool reload();

    /** Every entry as stored, those of sounds that are gone included. */
    const juce::StringArray& stored() const noexcept { return entries; }

    /** How a sound is kept: "F", its category and name for a factory sound, "U" and its file's
        name for a user sound, separated by tabs. */
    static juce::String keyOf (const SoundEntry& sound);

private:
    juce::File settings;
    juce::String seen; // the file's stamp when last read or written
    juce::StringArray entries;
};
} // namespace tb
