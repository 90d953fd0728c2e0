#pragma once

#include "PluginEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <vector>

namespace tb
{
struct ProcessorFace;
}

/** What only the standalone application knows of its surroundings; the application fills it in
    at start-up, and a missing function means the answer is unknown. */
struct StandaloneHost
{
    std::function<bool()> hasAudioDevice;
    /** Why the audio device closed when it was lost rather than chosen away (a JACK server
        that stopped), untranslated; empty otherwise. */
    std::function<juce::String()> audioDeviceLost;
    std::function<void()> showAudioSettings;
    /** Called as the editor opens, with the processor it plays: the application adds the
        devices of its own then (JACK, whose MIDI port plays the processor). */
    std::function<void (tb::ProcessorFace&)> offerDevices;
    /** The desktop's scale as its X resources give it (Xft.dpi / 96), for desktops whose scale
        the framework does not find by itself. */
    std::function<double()> desktopScale;
};

StandaloneHost& standaloneHost();

/** The computer keyboard as a piano, as in DAWs: the home row A … L plays white keys, W E T Y
    U O P the black keys between them; Z and X shift the octave, C and V step the velocity. */
class ComputerKeyboard
{
public:
    explicit ComputerKeyboard (juce::MidiKeyboardState& state);

    /** A key went down. True when it is one of the keyboard's; a key already down (the
        system's auto-repeat) plays nothing new. */
    bool press (int keyCode);

    /** Ends the notes of the keys that isDown says are up. */
    void releaseKeysUp (const std::function<bool (int keyCode)>& isDown);

    /** Ends every note the computer keyboard started. */
    void releaseAll();

    /** The note key A plays: a C, middle C at first. */
    int lowestNote() const noexcept { return 12 * octave; }
    int velocity() const noexcept;

    /** The computer key that plays a note at the current octave, or 0. */
    juce::juce_wchar keyFor (int note) const noexcept;

    static constexpr int kChannel = 1;

private:
    struct HeldKey
    {
        int keyCode;
        int note;
    };

    juce::MidiKeyboardState& state;
    std::vector<HeldKey> held;
    int octave = 5;        // key A plays note 12 · octave
    int velocityStep = 5;  // into kVelocities: 100
};

/** The on-screen keyboard in the editor's palette, with the computer keys written on the keys
    they play, so the current octave shows. */
class PlayingKeyboard : public juce::MidiKeyboardComponent
{
public:
    PlayingKeyboard (juce::MidiKeyboardState& state, const ComputerKeyboard& keys);

    void drawWhiteNote (int note,
                        juce::Graphics& g,
                        juce::Rectangle<float> area,
                        bool isDown,
                        bool isOver,
                        juce::Colour lineColour,
                        juce::Colour textColour) override;
    void drawBlackNote (int note,
                        juce::Graphics& g,
                        juce::Rectangle<float> area,
                        bool isDown,
                        bool isOver,
                        juce::Colour noteFillColour) override;
    juce::String getWhiteNoteText (int note) override;

    /** Shows five octaves from the one below the computer keys. */
    void follow();

private:
    void drawKeyLetter (int note, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

    const ComputerKeyboard& keys;
};

/** The standalone application's window content: the editor, and under it a strip with the
    on-screen keyboard, what the computer keys do and, when there is no audio device, a word
    about it. Notes from both keyboards reach the processor as a MIDI device's would. The
    plug-ins show the editor alone. */
class StandaloneEditor : public juce::AudioProcessorEditor,
                         private juce::MidiKeyboardState::Listener,
                         private juce::FocusChangeListener,
                         private juce::Timer
{
public:
    explicit StandaloneEditor (tb::ProcessorFace& face);
    ~StandaloneEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void timerCallback() override;

    /** Whether the computer keys play now: only while no control or text entry has the keys. */
    bool keysPlay() const;

    static constexpr int kStripHeight = 118; // design pixels under the editor's 720
    static constexpr int kDesignHeight = KvarnelContent::kDesignHeight + kStripHeight;

    KvarnelEditor editor;
    juce::MidiKeyboardState keyboardState;
    ComputerKeyboard computerKeys { keyboardState };
    PlayingKeyboard keyboard { keyboardState, computerKeys };
    juce::TextButton audioSettingsButton;
    bool audioDeviceMissing = false;
    bool audioServerLost = false; // and lost, not chosen away

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void queueNote (const juce::MidiMessage& note);
    void globalFocusChanged (juce::Component* focused) override;
    void releaseEverything();
    juce::Rectangle<int> stripArea() const;
    /** Takes up the desktop's scale, before the window first appears. */
    static void followDesktopScale();

    tb::ProcessorFace& face;
    bool hasBeenShown = false;
    /** The window's corner sets the editor's size, which is kept for the next window. */
    KvarnelEditor::CornerRelease cornerRelease { [this] { editor.rememberSize(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneEditor)
};
