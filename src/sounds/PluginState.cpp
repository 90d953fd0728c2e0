#include "sounds/PluginState.h"

#include "PluginProcessor.h"
#include "sounds/UserSounds.h"

#include <algorithm>

namespace tb
{

void writeState (KvarnelProcessor& processor, juce::MemoryBlock& block)
{
    const auto state = processor.captureSound();
    if (! state.isValid())
        return;
    if (const auto xml = state.createXml())
    {
        block.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    }
}

void readState (KvarnelProcessor& processor, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    // The framework's XML reader must only ever see well-formed UTF-8.
    const auto declared = static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));
    if (declared <= 0
        || ! isValidUtf8 (static_cast<const char*> (data) + 8, (size_t) std::min (sizeInBytes - 8, declared)))
        return;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType()))
        return;

    processor.restoreSound (juce::ValueTree::fromXml (*xml));
}
} // namespace tb
