#include "sounds/UserSounds.h"

#include "PluginProcessor.h"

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
    return size <= static_cast<size_t> (std::numeric_limits<int>::max())
           && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), static_cast<int> (size));
}

juce::ValueTree parseUserSound (const void* data, size_t size)
{
    if (! isValidUtf8 (data, size))
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)));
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
