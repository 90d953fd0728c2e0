#pragma once

#include "LiveMidi.h"
#include "MidiLearn.h"
#include "ParamCache.h"
#include "engine/Synth.h"
#include "sounds/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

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

    /** Replaces the whole sound with factory sound index, keeping the previous state for undo.
        Indices outside the catalogue change nothing. */
    void applyPreset (int index);

    /** The previous / next factory sound, wrapping around the catalogue; from a sound that is no
        factory sound, the last / first. */
    void previousSound();
    void nextSound();

    /** SNURRA: a new sound from a randomly chosen factory sound, moved within limits that
        sound good. It is no factory sound and is named after its origin. */
    void spinSound();

    /** Randomises one dice group (or "allt") within limits that sound good. The macros keep
        their values, names and slots. */
    void randomizeSound (const juce::String& group);

    /** Seeds the random source of spin and randomise, for repeatable results. */
    void setSoundSeed (juce::int64 seed);

    /** Brings back the sound as it was before the last whole-sound change: every parameter, its
        name, macro names and factory index. Nothing happens with an empty history. */
    void undoSound();

    /** The whole sound as it is now (parameters, factory index, name and macro names), as the
        undo history and the saved state keep it. */
    juce::ValueTree captureSound();

    /** Makes a sound from outside (a user sound file) current, with an undo entry. */
    void loadSound (const juce::ValueTree& sound);

    /** Gives the current sound a name of the user's (a sound saved under it): a new name makes it
        the user's sound rather than a factory sound. The values stay as they are. */
    void nameSound (const juce::String& name);

    /** Makes a captured sound current: every parameter from it (missing ones to their defaults,
        values clamped to their ranges), the index, name and macro names. */
    void restoreSound (const juce::ValueTree& sound);

    /** A note-on or note-off played on the standalone's own keyboards, from the message thread.
        It is handled at the start of the next block, as a device's MIDI is. False when too
        many are waiting. */
    bool queueLiveMidi (const juce::MidiMessage& message) noexcept;

    /** Whether ÅNGRA has something to take back; safe to ask from any thread. */
    bool hasUndo() const noexcept { return undoDepth.load() > 0; }

    /** Oldest undo states are dropped beyond this many. */
    static constexpr size_t kMaxUndo = 24;

    /** A mono output is scaled by this after rendering. */
    static constexpr float kMonoGain = 0.7f;

    juce::AudioProcessorValueTreeState apvts;
    tb::Synth synth;
    std::atomic<int> currentPreset { 0 };
    std::atomic<int> presetGeneration { 0 };
    std::vector<juce::ValueTree> undoHistory; // guarded by soundLock
    std::atomic<int> undoDepth { 0 };          // undoHistory's size, for readers without the lock
    tb::ParamCache paramCache;
    tb::Params params;
    /** Controllers bound to parameters, shared with every instance through the settings file. */
    tb::MidiLearn midiLearn;
    int chunkSize = 64;
    juce::CriticalSection nameLock;
    /** Held for every whole-sound operation (apply, step, undo, state restore), which may come
        from the editor and from a host thread at once; never taken on the audio thread. */
    juce::CriticalSection soundLock;
    juce::Random soundRandom; // spin and randomise; guarded by soundLock
    juce::String macroNames[8];
    juce::String presetName;

private:
    tb::LiveMidiQueue liveMidi;

    void pushUndo();
    void writeValues (const tb::Preset& preset);
    static void setWithGesture (juce::RangedAudioParameter& parameter, float normalised);
    bool isMacroSlotParameter (const juce::String& id);
    juce::String originName() const;
    void setNames (const juce::String& name, const juce::String* macros);
    void handleMidiEvent (const juce::uint8* data, int numBytes) noexcept;
    void noteOn (int note, float velocity) noexcept;
    void noteOff (int note) noexcept;
    void setSustain (bool down) noexcept;
    void resetVoices() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvarnelProcessor)
};

namespace tb
{
/** Splits samples from … to − 1 into runs of at most chunkSize, calling render (start, count)
    for each in order. */
template <typename Render>
void forEachChunk (int from, int to, int chunkSize, Render&& render)
{
    while (from < to)
    {
        const int n = std::min (to - from, chunkSize);
        render (from, n);
        from += n;
    }
}
} // namespace tb
