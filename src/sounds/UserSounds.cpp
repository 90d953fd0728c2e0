#include "sounds/UserSounds.h"

#include "PluginProcessor.h"
#include "sounds/StrictXml.h"

#include <limits>

namespace tb
{
namespace
{
const juce::Identifier kFileTag ("KVARNEL_SOUND");
constexpr int kFormatVersion = 1;
constexpr juce::int64 kLargestFile = 1 << 20; // a sound is a few kilobytes
constexpr int kLongestName = 100;
const juce::String kExtension (".kvarnel");
} // namespace

juce::File userSoundFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Ragnvolt")
        .getChildFile ("KVARNEL Presets");
}

juce::Array<juce::File> listUserSounds (const juce::File& folder)
{
    folder.createDirectory();
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + kExtension);
    files.sort();
    return files;
}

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
        return out.substring (0, kLongestName).trim();
    };

    auto name = clean (typed);
    if (name.isEmpty())
        name = clean (fallback);
    return name.isNotEmpty() ? name : juce::String ("Ljud");
}

juce::File saveUserSound (KvarnelProcessor& processor, const juce::String& typedName, const juce::File& folder)
{
    if (! folder.createDirectory())
        return {};

    juce::String fallback;
    {
        const juce::ScopedLock lock (processor.nameLock);
        fallback = processor.presetName;
    }
    const auto base = safeSoundFileName (typedName, fallback);

    auto file = folder.getChildFile (base + kExtension);
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (base + " " + juce::String (n) + kExtension);
    if (file.getParentDirectory() != folder)
        return {};

    const auto sound = processor.captureSound();
    juce::XmlElement xml (kFileTag);
    xml.setAttribute ("version", kFormatVersion);
    xml.setAttribute ("namn", sound["namn"].toString());
    for (int k = 1; k <= 8; ++k)
        xml.setAttribute ("makronamn" + juce::String (k), sound["makronamn" + juce::String (k)].toString());
    for (const auto& child : sound)
    {
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", child["id"].toString());
        param->setAttribute ("value", static_cast<double> (child["value"]));
    }
    return xml.writeTo (file) ? file : juce::File();
}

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
        if (i + extra >= size)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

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
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", param->getStringAttribute ("id"), nullptr);
        child.setProperty ("value", param->getDoubleAttribute ("value"), nullptr);
        sound.appendChild (child, nullptr);
    }
    return sound;
}

bool loadUserSound (KvarnelProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > kLargestFile)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const auto sound = parseUserSound (bytes.getData(), bytes.getSize());
    if (! sound.isValid())
        return false;
    processor.loadSound (sound);
    return true;
}
} // namespace tb
