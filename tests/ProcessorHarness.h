#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

/** Every parameter's raw value in snapshot order, for bit-for-bit comparisons. */
inline std::vector<float> rawValues (KvarnelProcessor& processor)
{
    std::vector<float> values;
    for (auto* value : processor.parameterCache().values)
        values.push_back (value->load());
    return values;
}

/** The processor's state block, as a host saves it. */
inline juce::MemoryBlock stateOf (KvarnelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Gives the current sound other names, as a stored sound would bring them: the sound's name
    and any macro names given by index; its values and factory index stay. */
inline void setSoundNames (tb::CurrentSound& sound,
                           const juce::String& name,
                           std::initializer_list<std::pair<int, const char*>> macros = {})
{
    auto tree = sound.capture();
    tree.setProperty ("namn", name, nullptr);
    for (const auto& [macro, text] : macros)
        tree.setProperty ("makronamn" + juce::String (macro + 1), juce::String::fromUTF8 (text), nullptr);
    sound.restore (tree);
}

/** Drives the processor the way a host does: a rate, a block size, timed MIDI in, stereo out. */
struct ProcessorHarness
{
    /** MIDI stamped here is handled after the block has rendered, so a test sees the voices
        exactly as the event left them. */
    static constexpr int kAfterBlock = 1 << 20;

    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512)
    {
        // Kept for the whole test process, so that each prepare does not build the bank anew.
        static const auto bank = tb::TableBank::get();

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        buffer.setSize (2, blockSize);
        midi.ensureSize (4096);
    }

    /** Sets a parameter to a real value (choice index, 0/1 for bools) as a host would. */
    void set (const char* id, float value)
    {
        auto* parameter = processor.face().parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** The shortest amplitude attack and full sustain, so that one block brings a started
        note to its sustain. */
    void quickEnvelope()
    {
        set ("amp_a", 0.0005f);
        set ("amp_s", 1.0f);
    }

    ProcessorHarness& noteOn (int note, int velocity = 100, int position = kAfterBlock)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), position);
        return *this;
    }

    ProcessorHarness& noteOff (int note, int position = kAfterBlock)
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
        return *this;
    }

    ProcessorHarness& controller (int number, int value, int position = kAfterBlock)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), position);
        return *this;
    }

    ProcessorHarness& raw (std::initializer_list<int> bytes, int position = kAfterBlock)
    {
        juce::uint8 data[16] {};
        int n = 0;
        for (auto b : bytes)
            data[n++] = static_cast<juce::uint8> (b);
        midi.addEvent (data, n, position);
        return *this;
    }

    /** Renders one block with the queued MIDI, then forgets the MIDI. */
    void run (int numSamples = -1)
    {
        if (numSamples >= 0)
            buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    const tb::Voice& voice (int index) { return processor.engine().voices[static_cast<size_t> (index)]; }

    /** Index of the voice playing note, or −1. */
    int voiceOf (int note)
    {
        for (int i = 0; i < tb::kNumVoices; ++i)
            if (voice (i).note == note && voice (i).isSounding())
                return i;
        return -1;
    }

    int soundingVoices()
    {
        int count = 0;
        for (auto& v : processor.engine().voices)
            count += v.isSounding() ? 1 : 0;
        return count;
    }

    KvarnelProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
