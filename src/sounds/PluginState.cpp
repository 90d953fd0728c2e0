#include "sounds/PluginState.h"

#include "PluginProcessor.h"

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
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType()))
        return;

    processor.restoreSound (juce::ValueTree::fromXml (*xml));
}
} // namespace tb
