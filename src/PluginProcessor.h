#pragma once

#include "HostTiming.h"
#include "ParamCache.h"
#include "ProcessorFace.h"
#include "sounds/PluginState.h"
#include "sounds/Tunings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The object the host talks to: parameters, MIDI and voice allocation, and the block driver
    that lets the engine render between MIDI events. */
class KvarnelProcessor : public juce::AudioProcessor
{
public:
    KvarnelProcessor();
    ~KvarnelProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** What the editor, the sound files and the command line work with. */
    tb::ProcessorFace& face() noexcept { return outside; }

    /** The engine as the last block left it, for inspection. */
    const tb::Synth& engine() const noexcept { return synth; }
    const tb::ParamCache& parameterCache() const noexcept { return paramCache; }

    /** A mono output is scaled by this after rendering. */
    static constexpr float kMonoGain = 0.7f;

private:
    juce::AudioProcessorValueTreeState apvts;
    tb::CurrentSound currentSound { apvts };
    tb::Synth synth;
    tb::ProjectTuning tuning { synth.keyTunings };
    tb::MpeSetting mpeSetting;
    tb::RenderQuality quality;
    tb::PluginState savedState { currentSound, tuning, mpeSetting, quality };
    /** Each channel's registered parameter number, as controllers 101 and 100 choose it. */
    std::array<int, 16> rpnMsb {}, rpnLsb {};
    tb::ParamCache paramCache;
    tb::Params params;
    /** Controllers bound to parameters, shared with every instance through the settings file. */
    tb::MidiLearn learnt;
    tb::TransportClock transportClock;
    tb::LiveMidiQueue liveMidi;
    std::atomic<tb::LiveMidiQueue*> portMidi { nullptr };
    tb::ProcessorFace outside { apvts, currentSound, synth.meters, learnt, liveMidi, portMidi, tuning, mpeSetting, quality };

    /** The DSP load meter's time constant, in seconds of audio. */
    static constexpr double kLoadSeconds = 0.5;

    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void handleMidiEvent (const juce::uint8* data, int numBytes) noexcept;
    /** Controllers 101, 100 and 6: the MPE configuration message and the members' bend range. */
    void followRegisteredParameter (int channel, int controller, int value) noexcept;
    void noteOn (int note, float velocity, int channel) noexcept;
    void noteOff (int note, int channel) noexcept;
    void setSustain (bool down, int channel) noexcept;
    void resetVoices() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvarnelProcessor)
};

