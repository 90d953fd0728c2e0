#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

/** Every parameter's raw value in snapshot order, for bit-for-bit comparisons. */
inline std::vector<float> rawValues (KvarnelProcessor& processor)
{
    std::vector<float> values;
    for (auto* value : processor.paramCache.values)
        values.push_back (value->load());
    return values;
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
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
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

    tb::Voice& voice (int index) { return processor.synth.voices[static_cast<size_t> (index)]; }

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
        for (auto& v : processor.synth.voices)
            count += v.isSounding() ? 1 : 0;
        return count;
    }

    KvarnelProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
