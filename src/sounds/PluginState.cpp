#include "sounds/PluginState.h"

#include "PluginProcessor.h"

namespace tb
{
namespace
{
const juce::Identifier kPreset ("preset");
const juce::Identifier kName ("namn");

juce::Identifier macroNameKey (int k) { return "makronamn" + juce::String (k + 1); }
} // namespace

void writeState (KvarnelProcessor& processor, juce::MemoryBlock& block)
{
    auto state = processor.apvts.copyState();
    state.setProperty (kPreset, processor.currentPreset.load(), nullptr);
    {
        const juce::ScopedLock lock (processor.nameLock);
        state.setProperty (kName, processor.presetName, nullptr);
    }
    for (int k = 0; k < 8; ++k)
    {
        const juce::ScopedLock lock (processor.nameLock);
        state.setProperty (macroNameKey (k), processor.macroNames[k], nullptr);
    }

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

    processor.apvts.replaceState (juce::ValueTree::fromXml (*xml));

    processor.currentPreset.store (xml->getIntAttribute (kPreset, -1));
    {
        const juce::ScopedLock lock (processor.nameLock);
        processor.presetName = xml->getStringAttribute (kName);
        for (int k = 0; k < 8; ++k)
            processor.macroNames[k] = xml->getStringAttribute (macroNameKey (k), "MAKRO " + juce::String (k + 1));
    }
    ++processor.presetGeneration;
}
} // namespace tb
