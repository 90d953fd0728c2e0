/*
 * Serialises the plugin's whole state for the host and reads it back. write starts from the
 * current sound's captured tree, adds the version and the project-level children (stored project
 * parts, tuning, MPE zones, render quality) and wraps the XML in the framework's binary form. read
 * unwraps that, parses it strictly, sorts the project children out of the tree, and gives the rest
 * to the sound and each project child to its owner. lock guards version and projectParts, which
 * both methods touch.
 */
#include "sounds/PluginState.h"

#include "RenderQuality.h"

#include "sounds/CurrentSound.h"
#include "sounds/StrictXml.h"
#include "sounds/Tunings.h"
#include "engine/Mpe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace tb
{
namespace
{
constexpr juce::uint32 kMagic = 0x21324356; // "VC2!", the framework's XML-in-binary marker
const juce::Identifier kVersionAttribute ("version");
const juce::Identifier kProjectTag ("PROJEKT");
const juce::Identifier kPart ("del"), kLower ("nedre"), kUpper ("ovre"), kLowerRange ("omfangNedre"),
    kUpperRange ("omfangOvre");
const juce::String kMpePart ("mpe");

/** The zones as a project stores them, or an invalid tree while MPE is off, which a project
    leaves out. */
juce::ValueTree storedZones (const MpeZones& zones)
{
    // With MPE off nothing is written, so read passes an invalid tree and restoredZones returns a
    // default MpeZones.
    if (! zones.on)
        return {};
    juce::ValueTree element (kProjectTag);
    element.setProperty (kPart, kMpePart, nullptr);
    element.setProperty (kLower, zones.lowerMembers, nullptr);
    element.setProperty (kUpper, zones.upperMembers, nullptr);
    element.setProperty (kLowerRange, zones.lowerRange, nullptr);
    element.setProperty (kUpperRange, zones.upperRange, nullptr);
    return element;
}

/** A project's zones: off without an element; the counts and ranges kept within what MPE
    allows whatever the element says. */
MpeZones restoredZones (const juce::ValueTree& element)
{
    MpeZones zones;
    if (! element.isValid())
        return zones;
    const auto range = [&element] (const juce::Identifier& name) {
        // A missing property takes the default range; a non-finite one also falls back to the
        // default, and any other is clamped to 0 … 96, so 200 becomes 96.
        const auto value = static_cast<double> (element.getProperty (name, MpeZones::kDefaultRange));
        return static_cast<float> (std::isfinite (value) ? std::clamp (value, 0.0, 96.0) : MpeZones::kDefaultRange);
    };
    zones.configure (MpeZones::kLowerManager, static_cast<int> (element[kLower]));
    zones.configure (MpeZones::kUpperManager, static_cast<int> (element[kUpper]));
    zones.lowerRange = range (kLowerRange);
    zones.upperRange = range (kUpperRange);
    return zones;
}
} // namespace

void PluginState::write (juce::MemoryBlock& block) const
{
    auto state = sound.capture();
    // An invalid capture leaves block untouched, as does a tree that gives no XML below.
    if (! state.isValid())
        return;
    {
        // version and projectParts are read under lock because read replaces them under the same
        // lock.
        const juce::ScopedLock guard (lock);
        state.setProperty (kVersionAttribute, version, nullptr);
        for (const auto& part : projectParts)
            state.appendChild (part.createCopy(), nullptr);
    }
    if (const auto tuned = tuning.stored(); tuned.isValid())
        state.appendChild (tuned, nullptr);
    if (const auto zones = storedZones (mpe.load()); zones.isValid())
        state.appendChild (zones, nullptr);
    if (const auto chosen = quality.stored(); chosen.isValid())
        state.appendChild (chosen, nullptr);
    if (const auto xml = state.createXml())
    {
        // block is cleared only once the XML exists, so a failed write leaves the host's earlier
        // data in it.
        block.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    }
}

void PluginState::read (const void* data, int sizeInBytes)
{
    // A block no longer than the eight-byte wrapper header holds no text.
    if (data == nullptr || sizeInBytes <= 8)
        return;

    // The framework's binary wrapper: a magic number, the text's length, the text. The text is
    // read strictly, never by the framework's reader, which malformed input can crash or hang.
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return;
    const auto declared = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared <= 0)
        return;
    // The text length is the smaller of the declared length and the bytes present, so a declared
    // length beyond the block reads no further than its end.
    const auto xml = parseStrictXml (bytes + 8, (size_t) std::min (sizeInBytes - 8, declared));
    if (xml == nullptr || ! xml->hasTagName (sound.stateType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    // A state without a version attribute counts as kVersion; the attribute is removed so that the
    // sound does not keep it as an unknown part.
    const auto stored = xml->getIntAttribute (kVersionAttribute, kVersion);
    state.removeProperty (kVersionAttribute, nullptr);
    juce::ValueTree project ("PROJECT"), tuned, zones, chosenQuality;
    // Going backwards keeps indices valid while children are removed; other project parts are
    // inserted at 0, so they keep their stored order.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (const auto child = state.getChild (i); child.hasType (kProjectTag))
        {
            if (ProjectTuning::isStoredTuning (child))
                tuned = child.createCopy();
            else if (child[kPart].toString() == kMpePart)
                zones = child.createCopy();
            else if (RenderQuality::isStoredQuality (child))
                chosenQuality = child.createCopy();
            else
                project.addChild (child.createCopy(), 0, nullptr);
            state.removeChild (i, nullptr);
        }

    // The sound gets the tree with only its own children left; tuning and quality get invalid
    // trees when the state holds none.
    sound.restoreFromHost (state);
    tuning.restore (tuned);
    mpe.store (restoredZones (zones));
    quality.restore (chosenQuality);

    const juce::ScopedLock guard (lock);
    projectParts = project;
    // version never drops below this build's kVersion, so a state stored by a newer build is
    // written back with its higher number.
    version = std::max (kVersion, stored);
}
} // namespace tb
