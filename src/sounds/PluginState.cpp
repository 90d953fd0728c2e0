#include "sounds/PluginState.h"

#include "sounds/CurrentSound.h"
#include "sounds/StrictXml.h"

#include <algorithm>

namespace tb
{
namespace
{
constexpr juce::uint32 kMagic = 0x21324356; // "VC2!", the framework's XML-in-binary marker
}

void writeState (const CurrentSound& sound, juce::MemoryBlock& block)
{
    const auto state = sound.capture();
    if (! state.isValid())
        return;
    if (const auto xml = state.createXml())
    {
        block.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    }
}

void readState (CurrentSound& sound, const void* data, int sizeInBytes)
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

    sound.restore (juce::ValueTree::fromXml (*xml));
}
} // namespace tb
