#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tb
{
/** The per-user settings file that every instance and the standalone share (the chosen
    language, MIDI learn, the editor's size): the configuration folder (XDG_CONFIG_HOME, or
    ~/.config), sub-folder "Ragnvolt", "ROSTGARDEN.settings". */
juce::File userSettingsFile();

/** The options to open that file with. */
juce::PropertiesFile::Options userSettingsOptions();

/** What changes whenever the file is written (it is replaced as a whole): its inode, size and
    change time to the nanosecond; empty when there is no file. When it differs from the one last
    seen, another instance has written the file. */
juce::String settingsStamp (const juce::File& file);
} // namespace tb
