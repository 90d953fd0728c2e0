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
} // namespace tb
