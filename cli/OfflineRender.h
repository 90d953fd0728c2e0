#pragma once

#include "PluginProcessor.h"

#include <vector>

/** Drives a KvarnelProcessor offline the way a playing host does: fixed blocks, timed MIDI and
    a play head whose position advances with the tempo. */
class OfflineRender
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 256;
        double bpm = 124.0;
    };

    struct Result
    {
        juce::AudioBuffer<float> audio;
        double seconds = 0.0;
        double cpuSeconds = 0.0; // processBlock only, on this thread
        float peak = 0.0f;
        double rms = 0.0;
        int64_t nonFinite = 0;

        double realtimeFactor() const { return cpuSeconds > 0.0 ? seconds / cpuSeconds : 0.0; }
    };

    OfflineRender (KvarnelProcessor& processor, Settings settings);

    /** A MIDI event at a time in seconds. */
    void addEvent (double seconds, const juce::MidiMessage& message);

    /** Renders the given length; keepAudio false measures without storing the output. */
    Result run (double seconds, bool keepAudio = true);

private:
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;
        double bpm = 124.0;
        double sampleRate = 48000.0;
        int64_t samplePosition = 0;
    };

    KvarnelProcessor& processor;
    Settings settings;
    PlayHead playHead;
    std::vector<std::pair<int64_t, juce::MidiMessage>> events;
};
