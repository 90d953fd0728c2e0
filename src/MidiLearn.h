#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace tb
{
/** MIDI controllers the user has bound to parameters ("MIDI learn"). The bindings belong to the
    user's controller, not to a project: they live in the settings file beside the language
    choice, under the key "midi", as text such as "71=f1_res 74=f1_frek" (controller number,
    '=', parameter id; pairs separated by spaces), and every instance follows that file.

    A bound controller moves its parameter at once on the audio thread (the raw value the next
    block reads) and, on the message thread, through the host-visible parameter as one gesture,
    so that hosts see and record the move. */
class MidiLearn : private juce::Timer
{
public:
    /** The parameters of the tree, in host order; the bindings are read from settingsFile. */
    MidiLearn (juce::AudioProcessorValueTreeState& tree, juce::File settingsFile);
    ~MidiLearn() override;

    /** Controllers the synth itself answers to (mod wheel, sustain, the channel mode messages);
        they cannot be learned. */
    static bool isReserved (int controller) noexcept;

    /** Audio thread: a controller message. Never allocates, locks or waits. */
    void handleController (int controller, int value) noexcept;

    /** The next controller that arrives binds to this parameter (host index); -1 stops waiting. */
    void learn (int parameterIndex);
    /** The parameter waiting for a controller, or -1. */
    int learning() const noexcept { return armed.load(); }
    /** Removes the parameter's binding and stores the change. */
    void forget (int parameterIndex);
    /** The controller bound to a parameter, or -1. */
    int controllerFor (int parameterIndex) const noexcept;

    /** Message thread (or an offline renderer between blocks): completes a learn and moves each
        parameter its controller moved through the host-visible parameter, one gesture each. */
    void applyMoves();

    /** Reads the bindings again when the settings file has changed since; true when it had. */
    bool reload();

    /** Reads the bindings from another settings file from now on. */
    void useSettingsFile (const juce::File& file);

    /** The bindings as stored, and read from stored text (unknown ids and reserved or
        out-of-range controllers are skipped). */
    juce::String toText() const;
    void fromText (const juce::String& text);

    static constexpr const char* kSettingsKey = "midi";

private:
    void timerCallback() override;
    void bind (int controller, int parameterIndex);
    void save();

    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<std::atomic<float>*> rawValues;
    std::array<std::atomic<int>, 128> parameterFor {};  // controller → parameter index, -1 none
    std::array<std::atomic<int>, 128> pendingValue {};  // controller → last value not yet applied, -1 none
    std::atomic<int> armed { -1 };
    std::atomic<int> learnedController { -1 };
    juce::File settings;
    juce::String settingsSeen; // the file's identity and change time when last read

    int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace tb
