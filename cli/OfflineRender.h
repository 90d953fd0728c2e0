#pragma once

#include "PluginProcessor.h"

#include <functional>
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
        /** When given, the blocks' lengths cycle through these (none over blockSize), as in a
            host whose buffer is cut at automation points. */
        std::vector<int> blockCycle {};
    };

    struct Result
    {
        double seconds = 0.0;
        double cpuSeconds = 0.0; // processBlock only, on this thread
        float dspLoadPeak = 0.0f; // the highest the processor's smoothed DSP load went
        float peak = 0.0f;
        double rms = 0.0;
        int64_t nonFinite = 0;

        double realtimeFactor() const { return cpuSeconds > 0.0 ? seconds / cpuSeconds : 0.0; }
    };

    OfflineRender (KvarnelProcessor& processor, Settings settings);

    /** A MIDI event at a time in seconds. */
    void addEvent (double seconds, const juce::MidiMessage& message);

    /** Receives each rendered block in turn (its first n samples); false stops the render. */
    using BlockSink = std::function<bool (const juce::AudioBuffer<float>& block, int n)>;

    /** Renders the given length, handing each block to the sink as it is done, so that no
        length of render needs more memory than one block. */
    Result run (double seconds, const BlockSink& sink = {});

    /** False when the sink stopped the last run before its end. */
    bool completed() const noexcept { return lastRunCompleted; }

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
    bool lastRunCompleted = true;
};
