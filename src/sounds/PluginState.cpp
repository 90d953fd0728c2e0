#include "sounds/PluginState.h"

#include "sounds/CurrentSound.h"
#include "sounds/StrictXml.h"
#include "sounds/Tunings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace tb
{
namespace
{
constexpr juce::uint32 kMagic = 0x21324356; // "VC2!", the framework's XML-in-binary marker
const juce::Identifier kVersionAttribute ("version");
const juce::Identifier kProjectTag ("PROJEKT");
} // namespace

void PluginState::write (juce::MemoryBlock& block) const
{
    auto state = sound.capture();
    if (! state.isValid())
        return;
    {
        const juce::ScopedLock guard (lock);
        state.setProperty (kVersionAttribute, version, nullptr);
        for (const auto& part : projectParts)
            state.appendChild (part.createCopy(), nullptr);
    }
    if (const auto tuned = tuning.stored(); tuned.isValid())
        state.appendChild (tuned, nullptr);
    if (const auto xml = state.createXml())
    {
        block.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    }
}

void PluginState::read (const void* data, int sizeInBytes)
{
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
    const auto xml = parseStrictXml (bytes + 8, (size_t) std::min (sizeInBytes - 8, declared));
    if (xml == nullptr || ! xml->hasTagName (sound.stateType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    const auto stored = xml->getIntAttribute (kVersionAttribute, kVersion);
    state.removeProperty (kVersionAttribute, nullptr);
    juce::ValueTree project ("PROJECT"), tuned;
    for (int i = state.getNumChildren(); --i >= 0;)
        if (const auto child = state.getChild (i); child.hasType (kProjectTag))
        {
            if (ProjectTuning::isStoredTuning (child))
                tuned = child.createCopy();
            else
                project.addChild (child.createCopy(), 0, nullptr);
            state.removeChild (i, nullptr);
        }

    sound.restoreFromHost (state);
    tuning.restore (tuned);

    const juce::ScopedLock guard (lock);
    projectParts = project;
    version = std::max (kVersion, stored);
}
} // namespace tb
