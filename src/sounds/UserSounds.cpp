/*
 * Lists, names, saves and reads the user's own sound files, stored as XML. userSoundFiles finds
 * matching regular files in a folder with POSIX directory calls. saveUserSound turns
 * CurrentSound::capture into XML under a cleaned, unused file name and writes it through a
 * temporary file that is then renamed. readUserSound and parseUserSound check size, strict XML,
 * tag and version before building the ValueTree that loadUserSound hands to CurrentSound::load.
 * isValidUtf8 vets directory entry names here and tuning bytes in Tunings.cpp.
 */
#include "sounds/UserSounds.h"

#include "sounds/CurrentSound.h"
#include "sounds/RegularFile.h"
#include "sounds/StrictXml.h"

#include <dirent.h>
#include <sys/stat.h>

#include <limits>
#include <string_view>

namespace tb
{
namespace
{
const juce::Identifier kFileTag ("KVARNEL_SOUND");
// Written into each saved file; a file read back needs a version of at least 1.
constexpr int kFormatVersion = 1;
// userSoundFiles matches the same text through its own literal, so the two must change together.
const juce::String kExtension (".kvarnel");

/** The file's own attributes beside the sound's: its format version. */
bool isFileAttribute (const juce::Identifier& name) { return name == juce::Identifier ("version"); }

} // namespace

juce::File userSoundFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Ragnvolt")
        .getChildFile ("KVARNEL Presets");
}

// An unopenable folder gives an empty list. A name is kept only if it is longer than the
// extension, ends in it, does not start with '.', and is valid UTF-8, so '.kvarnel' alone is
// skipped. Sorting makes the order by name, whatever order readdir returns.
juce::Array<juce::File> userSoundFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    const auto path = folder.getFullPathName().toStdString();
    DIR* directory = ::opendir (path.c_str());
    if (directory == nullptr)
        return files;
    const std::string_view extension (".kvarnel");
    while (const auto* item = ::readdir (directory))
    {
        const std::string_view name (item->d_name);
        if (name.size() <= extension.size() || name.front() == '.'
            || name.substr (name.size() - extension.size()) != extension || ! isValidUtf8 (name.data(), name.size()))
            continue;
        // stat follows a link, as opening the file would; only a regular file is a sound.
        struct stat info {};
        const auto full = path + "/" + std::string (name);
        if (::stat (full.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        files.add (folder.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size())));
    }
    ::closedir (directory);
    files.sort();
    return files;
}

juce::Array<juce::File> listUserSounds (const juce::File& folder)
{
    // The result of createDirectory is not checked; a folder that cannot be made just lists
    // nothing.
    folder.createDirectory();
    return userSoundFiles (folder);
}

// Adds characters while the running UTF-8 byte count stays within limit. Example: limit 3 and
// 'aåb', where 'å' takes two bytes, keeps 'aå' at 3 bytes and drops 'b'.
juce::String firstBytes (const juce::String& text, size_t limit)
{
    if (text.getNumBytesAsUTF8() <= limit)
        return text;
    juce::String out;
    size_t used = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        used += juce::CharPointer_UTF8::getBytesRequiredFor (c);
        if (used > limit)
            break;
        out += c;
    }
    return out;
}

// Control characters, DEL and the reserved characters become '_', '..' is replaced until none
// remain, and leading dots and spaces go. Example: '../a' becomes '.._a', then '__a'. The final
// trim removes a space the byte cut may leave at the end.
juce::String safeSoundFileName (const juce::String& typed, const juce::String& fallback)
{
    auto clean = [] (const juce::String& text) {
        juce::String out;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            const bool refused = c < 0x20 || c == 0x7F || juce::String ("/\\:*?\"<>|").containsChar (c);
            out += refused ? juce::juce_wchar ('_') : c;
        }
        out = out.trim();
        while (out.contains (".."))
            out = out.replace ("..", "_");
        while (out.startsWithChar ('.') || out.startsWithChar (' '))
            out = out.substring (1);
        return firstBytes (out, kLongestNameBytes).trim();
    };

    auto name = clean (typed);
    if (name.isEmpty())
        name = clean (fallback);
    return name.isNotEmpty() ? name : juce::String ("Ljud");
}

// Tries base, then 'base 2' up to 'base 99', and gives up when all exist. Parameters holding text
// are written as text, the others as numbers, and children other than PARAM are copied as XML.
juce::File saveUserSound (CurrentSound& current, const juce::String& typedName, const juce::File& folder)
{
    if (! folder.createDirectory())
        return {};

    const auto base = safeSoundFileName (typedName, current.name());

    auto file = folder.getChildFile (base + kExtension);
    for (int n = 2; file.exists() && n <= kMostCopies; ++n)
        file = folder.getChildFile (base + " " + juce::String (n) + kExtension);
    if (file.exists())
        return {};
    if (file.getParentDirectory() != folder)
        return {};

    const auto sound = current.capture();
    juce::XmlElement xml (kFileTag);
    xml.setAttribute ("version", kFormatVersion);
    xml.setAttribute ("namn", base);
    for (int k = 1; k <= 8; ++k)
        xml.setAttribute ("makronamn" + juce::String (k), sound["makronamn" + juce::String (k)].toString());
    // What a newer build's file brought and this build does not know goes back out unchanged.
    for (int i = 0; i < sound.getNumProperties(); ++i)
        if (const auto name = sound.getPropertyName (i); ! CurrentSound::isSoundAttribute (name) && ! isFileAttribute (name))
            xml.setAttribute (name, sound[name].toString());
    for (const auto& child : sound)
    {
        if (! child.hasType ("PARAM"))
        {
            xml.addChildElement (child.createXml().release());
            continue;
        }
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", child["id"].toString());
        if (child["value"].isString())
            param->setAttribute ("value", child["value"].toString());
        else
            param->setAttribute ("value", static_cast<double> (child["value"]));
    }
    // Written under a short name of its own and then renamed, so that a name as long as a file
    // system allows still saves and a failed save leaves nothing half-written behind.
    const juce::TemporaryFile partial (folder.getChildFile (".sparar"));
    {
        // The stream is scoped so that the file is flushed and closed before the move.
        juce::FileOutputStream stream (partial.getFile());
        if (! stream.openedOk())
            return {};
        xml.writeTo (stream);
        stream.flush();
        if (stream.getStatus().failed())
            return {};
    }
    // On every return the TemporaryFile removes its file if it is still there.
    if (! partial.getFile().moveFileTo (file))
        return {};
    // The sound takes its new name only once the file is in place.
    current.rename (base);
    return file;
}

// The lead byte decides how many continuation bytes follow and which range the first of them may
// take; leads 0x80–0xC1 and above 0xF4 are refused. Example: E0 80 80 is refused, since after E0
// the second byte must be A0–BF.
bool isValidUtf8 (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            extra = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        }
        else
            return false;
        // The last continuation byte must lie inside the data, so a character cut short at the end
        // is refused.
        if (i + extra >= size)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        // Later continuation bytes need only the 10xxxxxx form.
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Any version from 1 up is read. Attributes that neither CurrentSound nor the file itself claim
// are copied, so a later save writes them out again.
juce::ValueTree parseUserSound (const void* data, size_t size)
{
    const auto xml = parseStrictXml (data, size);
    if (xml == nullptr || ! xml->hasTagName (kFileTag.toString()) || xml->getIntAttribute ("version") < 1)
        return {};

    juce::ValueTree sound ("KVARNEL");
    sound.setProperty ("preset", -1, nullptr); // a user sound is no factory sound
    sound.setProperty ("namn", xml->getStringAttribute ("namn"), nullptr);
    for (int k = 1; k <= 8; ++k)
        sound.setProperty (
            "makronamn" + juce::String (k), xml->getStringAttribute ("makronamn" + juce::String (k)), nullptr);
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        if (const juce::Identifier name (xml->getAttributeName (i)); ! CurrentSound::isSoundAttribute (name) && ! isFileAttribute (name))
            sound.setProperty (name, xml->getAttributeValue (i), nullptr);
    for (const auto* element : xml->getChildIterator())
    {
        if (! element->hasTagName ("PARAM"))
        {
            sound.appendChild (juce::ValueTree::fromXml (*element), nullptr);
            continue;
        }
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", element->getStringAttribute ("id"), nullptr);
        // As written: text that is no number leaves the parameter at its default when loaded.
        child.setProperty ("value", element->getStringAttribute ("value"), nullptr);
        sound.appendChild (child, nullptr);
    }
    return sound;
}

juce::ValueTree readUserSound (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // Anything but a regular file within kLargestSoundFile gives an invalid tree.
    if (readRegularFile (file, kLargestSoundFile, bytes) != FileReading::read)
        return {};
    return parseUserSound (bytes.getData(), bytes.getSize());
}

// An invalid tree returns before load, leaving the current sound unchanged.
bool loadUserSound (CurrentSound& current, const juce::File& file)
{
    const auto sound = readUserSound (file);
    if (! sound.isValid())
        return false;
    current.load (sound);
    return true;
}
} // namespace tb
