#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tb
{
class CurrentSound;

/** The longest name in UTF-8 bytes: with " 99.kvarnel" after it, a file name still fits the
    file systems' limit of 255 bytes. */
inline constexpr size_t kLongestNameBytes = 255 - 11;

/** The largest user sound file read: a sound is a few kilobytes, with two own tables a few
    megabytes. */
inline constexpr juce::int64 kLargestSoundFile = 24 << 20;

/** A name is saved as itself or with " 2" … " 99" after it, never over another file. */
inline constexpr int kMostCopies = 99;

/** Where the user's own sounds live: Music/Ragnvolt/KVARNEL Presets. */
juce::File userSoundFolder();

/** The regular "*.kvarnel" files directly in a folder, sorted by name. Names that are not valid
    UTF-8, hidden files and anything but a regular file (a FIFO, a directory) are skipped. */
juce::Array<juce::File> userSoundFiles (const juce::File& folder);

/** The same, creating the folder when missing. */
juce::Array<juce::File> listUserSounds (const juce::File& folder);

/** The longest start of a text that takes at most limit bytes in UTF-8, cut only between whole
    characters. */
juce::String firstBytes (const juce::String& text, size_t limit);

/** A file name made from a typed name: nothing that leaves the folder, hides the file or a
    file system refuses; an empty result falls back to fallback, then to "Ljud". */
juce::String safeSoundFileName (const juce::String& typed, const juce::String& fallback);

/** Saves the current sound under the typed name in the folder, never over an existing file
    (" 2", " 3" … are added), and makes that name the sound's. Returns the file written, or a
    null File on failure. */
juce::File saveUserSound (CurrentSound& sound, const juce::String& typedName, const juce::File& folder);

/** The sound in a user sound file, or an invalid tree when the file is no regular, readable
    KVARNEL sound. */
juce::ValueTree readUserSound (const juce::File& file);

/** Makes the sound in the file the current one (with an undo entry). A file that is not a
    readable KVARNEL sound, or not a regular file, changes nothing and gives false. */
bool loadUserSound (CurrentSound& sound, const juce::File& file);

/** The sound in a user sound file's bytes, or an invalid tree when they hold none (including
    bytes that are not valid UTF-8, which the XML reader must never see). */
juce::ValueTree parseUserSound (const void* data, size_t size);

/** Whether bytes are well-formed UTF-8 text without NUL characters: no overlong forms, no
    surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (const void* data, size_t size);

} // namespace tb
