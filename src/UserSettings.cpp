/*
 * Locates the per-user settings file, gives the options to open it, and builds a stamp that
 * changes whenever the file is rewritten. Outside macOS the path is assembled by hand, so the
 * folder name, application name and suffix in the options must match the names joined in
 * userSettingsFile. settingsStamp reads the file's metadata with stat directly.
 */
#include "UserSettings.h"

#include <sys/stat.h>

#include <cstdlib>

namespace tb
{
juce::PropertiesFile::Options userSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ROSTGARDEN";
    options.filenameSuffix = ".settings";
    options.folderName = "Ragnvolt";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Changes made through a PropertiesFile opened with these options reach the disk up to three
    // seconds after they are set, unless saved sooner.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File userSettingsFile()
{
#if JUCE_MAC
    return userSettingsOptions().getDefaultFile();
#else
    const char* configured = std::getenv ("XDG_CONFIG_HOME");
    const auto folder = configured != nullptr ? juce::String::fromUTF8 (configured) : juce::String();
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config; for example a value of
    // "cfg" is ignored rather than resolved against the working directory.
    const auto base = juce::File::isAbsolutePath (folder)
                          ? juce::File (folder)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile ("Ragnvolt").getChildFile ("ROSTGARDEN.settings");
#endif
}

juce::String settingsStamp (const juce::File& file)
{
    // Zero-initialised, so no field is read uninitialised on a platform that leaves one unset.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
#if JUCE_MAC
    const auto& changed = info.st_mtimespec;
#else
    // This is the modification time; macOS names the same field st_mtimespec.
    const auto& changed = info.st_mtim;
#endif
    // The stamp is only ever compared for equality, so nanoseconds are not padded: inode 12, size
    // 300 and 5 s 7 ns give "12:300:5.7".
    return juce::String ((juce::int64) info.st_ino) + ":" + juce::String ((juce::int64) info.st_size) + ":"
           + juce::String ((juce::int64) changed.tv_sec) + "." + juce::String ((juce::int64) changed.tv_nsec);
}
} // namespace tb
