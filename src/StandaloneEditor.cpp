/*
 * Turns the computer keyboard and the on-screen keyboard into notes for the processor in the
 * standalone window, and draws the strip under the editor. ComputerKeyboard maps key codes through
 * kPianoKeys to notes above its octave's C and plays them into a shared juce::MidiKeyboardState.
 * PlayingKeyboard draws that state and writes on each key the computer key that plays it.
 * StandaloneEditor owns the state, listens to it and pushes each note-on and note-off as raw MIDI
 * bytes into the face's live queue. It also follows window focus so that no note is left sounding,
 * polls the standalone host every 250 ms for the audio device's state, and takes the keys back
 * when no control holds them.
 */
#include "StandaloneEditor.h"

#include "ProcessorFace.h"
#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"
#include "ui/Readable.h"

#include <algorithm>
#include <array>

using namespace ArmColours;

namespace
{
// Semitones above the octave's C, in the order of the keys on a QWERTY keyboard's two rows.
constexpr std::array<std::pair<char, int>, 16> kPianoKeys { { { 'A', 0 },
                                                               { 'W', 1 },
                                                               { 'S', 2 },
                                                               { 'E', 3 },
                                                               { 'D', 4 },
                                                               { 'F', 5 },
                                                               { 'T', 6 },
                                                               { 'G', 7 },
                                                               { 'Y', 8 },
                                                               { 'H', 9 },
                                                               { 'U', 10 },
                                                               { 'J', 11 },
                                                               { 'K', 12 },
                                                               { 'O', 13 },
                                                               { 'L', 14 },
                                                               { 'P', 15 } } };
// The velocity steps that C and V move through; velocityStep indexes this array and is clamped to
// 0 to 7.
constexpr std::array<int, 8> kVelocities { 1, 20, 40, 60, 80, 100, 120, 127 };
constexpr int kHighestOctave = 9; // P then plays 123, inside MIDI's 127
// Five octaves of 12 notes are 60 notes, which follow keeps inside 0 to 127 and resized spreads
// over 35 white keys.
constexpr int kVisibleOctaves = 5;

// Folds only ASCII lower-case letters to upper case; every other code passes unchanged, so both
// cases of a letter find the same entry.
int upper (int keyCode) { return keyCode >= 'a' && keyCode <= 'z' ? keyCode - 'a' + 'A' : keyCode; }

// Returns the semitone offset of a playing key, or -1 for any key not in kPianoKeys, which press
// takes to mean the key is not the piano's.
int offsetOf (int keyCode)
{
    for (const auto& [key, offset] : kPianoKeys)
        if (key == upper (keyCode))
            return offset;
    return -1;
}
} // namespace

// One instance for the whole process, built on the first call.
StandaloneHost& standaloneHost()
{
    static StandaloneHost host;
    return host;
}

// held never has more than 16 entries, because press refuses a code already held, so this reserve
// keeps push_back from reallocating.
ComputerKeyboard::ComputerKeyboard (juce::MidiKeyboardState& s) : state (s) { held.reserve (kPianoKeys.size()); }

int ComputerKeyboard::velocity() const noexcept { return kVelocities[(size_t) velocityStep]; }

// Z, X, C and V only move octave or velocityStep, clamped to their ranges; they start no note, and
// notes already held keep sounding.
bool ComputerKeyboard::press (int keyCode)
{
    switch (upper (keyCode))
    {
        case 'Z':
            octave = std::max (0, octave - 1);
            return true;
        case 'X':
            octave = std::min (kHighestOctave, octave + 1);
            return true;
        case 'C':
            velocityStep = std::max (0, velocityStep - 1);
            return true;
        case 'V':
            velocityStep = std::min ((int) kVelocities.size() - 1, velocityStep + 1);
            return true;
        default:
            break;
    }

    const int offset = offsetOf (keyCode);
    if (offset < 0)
        return false;
    const int code = upper (keyCode);
    // Auto-repeat sends the same key again; finding its code already held, press reports the key
    // as handled without a second note-on.
    if (std::any_of (held.begin(), held.end(), [code] (const HeldKey& k) { return k.keyCode == code; }))
        return true;
    // A key keeps the note it started, even when the octave moves while it is down.
    const HeldKey key { code, lowestNote() + offset };
    held.push_back (key);
    // At octave 5 and velocityStep 5, J (offset 11) starts note 71 at 100 / 127 on channel 1;
    // keyboardState then passes the note to its listeners, here StandaloneEditor::handleNoteOn.
    state.noteOn (kChannel, key.note, (float) velocity() / 127.0f);
    return true;
}

// erase returns the next iterator, so entries can be removed while walking; keys that isDown
// reports as down stay in held.
void ComputerKeyboard::releaseKeysUp (const std::function<bool (int)>& isDown)
{
    for (auto k = held.begin(); k != held.end();)
    {
        if (isDown (k->keyCode))
        {
            ++k;
            continue;
        }
        // For example, K at octave 5 and A at octave 6 both play 72; releasing one of them leaves
        // 72 sounding until the other is up too.
        const int note = k->note;
        k = held.erase (k);
        // Two keys an octave apart may share a note; it ends with the last of them.
        if (std::none_of (held.begin(), held.end(), [note] (const HeldKey& other) { return other.note == note; }))
            state.noteOff (kChannel, note, 0.0f);
    }
}

// Treats every key as up, so every held note ends and held is left empty.
void ComputerKeyboard::releaseAll()
{
    releaseKeysUp ([] (int) { return false; });
}

// Tries the 16 offsets from lowestNote, so a note outside lowestNote to lowestNote + 15 gets 0,
// which drawKeyLetter takes as no letter.
juce::juce_wchar ComputerKeyboard::keyFor (int note) const noexcept
{
    for (const auto& [key, offset] : kPianoKeys)
        if (lowestNote() + offset == note)
            return (juce::juce_wchar) key;
    return 0;
}

PlayingKeyboard::PlayingKeyboard (juce::MidiKeyboardState& s, const ComputerKeyboard& k)
    : juce::MidiKeyboardComponent (s, horizontalKeyboard), keys (k)
{
    // The window, not this component, takes the computer keys, so that they play whatever has
    // been clicked last short of a control.
    clearKeyMappings();
    setWantsKeyboardFocus (false);
    setScrollButtonsVisible (false);
    setVelocity (0.8f, true); // the lower on a key, the harder
    setColour (whiteNoteColourId, text);
    setColour (blackNoteColourId, raised);
    setColour (keySeparatorLineColourId, line2);
    setColour (mouseOverKeyOverlayColourId, sodium.withAlpha (0.25f));
    setColour (keyDownOverlayColourId, sodium.withAlpha (0.85f));
    setColour (textLabelColourId, ground);
    setColour (shadowColourId, juce::Colours::transparentBlack);
    // Sets the first visible range from the computer keys' starting octave.
    follow();
}

void PlayingKeyboard::follow()
{
    // Starts one octave below key A and clamps so that 60 notes fit in 0 to 127: at octave 5, 60
    // gives 48 to 107; at octave 9, 108 would give 96, which clamps to 68 to 127.
    const int lowest = std::clamp (keys.lowestNote() - 12, 0, 128 - 12 * kVisibleOctaves);
    setAvailableRange (lowest, lowest + 12 * kVisibleOctaves - 1);
    repaint();
}

juce::String PlayingKeyboard::getWhiteNoteText (int note)
{
    // Only the C keys get a label, the note name with its octave number.
    return note % 12 == 0 ? juce::MidiMessage::getMidiNoteName (note, true, true, getOctaveForMiddleC()) : juce::String();
}

void PlayingKeyboard::drawKeyLetter (int note, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto key = keys.keyFor (note);
    if (key == 0)
        return;
    // White keys show their letter under the black keys, black keys near their front edge.
    const bool black = juce::MidiMessage::isMidiNoteBlack (note);
    // The letter's height follows the key's width and never drops below kMinTextHeight.
    const float height = std::max (kMinTextHeight, area.getWidth() * (black ? 0.7f : 0.45f));
    const float top = area.getY() + area.getHeight() * (black ? 0.62f : 0.66f);
    g.setColour (colour);
    g.setFont (juce::Font (height, juce::Font::bold));
    g.drawText (juce::String::charToString (key),
                area.withY (top).withHeight (height * 1.2f),
                juce::Justification::centred,
                false);
}

void PlayingKeyboard::drawWhiteNote (int note,
                                     juce::Graphics& g,
                                     juce::Rectangle<float> area,
                                     bool isDown,
                                     bool isOver,
                                     juce::Colour lineColour,
                                     juce::Colour textColour)
{
    juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown, isOver, lineColour, textColour);
    // Drawn after the base key, so the letter stays on top of the down and hover overlays.
    drawKeyLetter (note, g, area, sodiumDk);
}

void PlayingKeyboard::drawBlackNote (int note,
                                     juce::Graphics& g,
                                     juce::Rectangle<float> area,
                                     bool isDown,
                                     bool isOver,
                                     juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);
    drawKeyLetter (note, g, area, sodium);
}

StandaloneEditor::StandaloneEditor (tb::ProcessorFace& p)
    : juce::AudioProcessorEditor (p.parameters.processor), editor (p), face { p }
{
    followDesktopScale();
    if (standaloneHost().offerDevices)
        standaloneHost().offerDevices (face);
    // The window resizes as one: the editor's own corner would sit above the keyboard.
    editor.setResizable (false, false);
    addAndMakeVisible (editor);
    addAndMakeVisible (keyboard);
    addChildComponent (audioSettingsButton);
    // The button stays hidden until timerCallback finds no device open and the host offers this
    // function.
    audioSettingsButton.onClick = [] {
        if (standaloneHost().showAudioSettings)
            standaloneHost().showAudioSettings();
    };

    // Every note that either keyboard puts into keyboardState reaches handleNoteOn or
    // handleNoteOff, which queue it for the processor.
    keyboardState.addListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    setWantsKeyboardFocus (true);

    setResizable (true, true);
    // The window's design width over the editor's and strip's design heights together, so the
    // strip scales with the editor.
    const double aspect = static_cast<double> (KvarnelContent::kDesignWidth) / kDesignHeight;
    // Widths go from 825 to 1650, with the heights that the same aspect gives for them.
    setResizeLimits (825, (int) std::lround (825 / aspect), 1650, (int) std::lround (1650 / aspect));
    getConstrainer()->setFixedAspectRatio (aspect);
    // Only when the window has made its own corner.
    if (resizableCorner != nullptr)
        resizableCorner->addMouseListener (&cornerRelease, false);
    const int width = KvarnelEditor::rememberedWidth();
    setSize (width, (int) std::lround (width / aspect));
    // Called once here so that the device state and the keyboard focus are settled before the
    // first 250 ms tick.
    timerCallback();
    startTimer (250);
}

void StandaloneEditor::followDesktopScale()
{
    // Where the framework found a scale of its own (a settings daemon, GNOME's settings), it
    // stands; where it found none, the X resources' Xft.dpi decides, as for other programs.
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    // Steps aside when the host gives no scale, there is no primary display, or the display or the
    // framework already carries a scale other than 1.
    if (! standaloneHost().desktopScale || display == nullptr || display->scale != 1.0 || desktop.getGlobalScaleFactor() != 1.0f)
        return;
    const double scale = standaloneHost().desktopScale();
    // Only scales above 1 are applied; 1 or below leaves the desktop's factor as it was.
    if (scale > 1.0)
        desktop.setGlobalScaleFactor (static_cast<float> (scale));
}

StandaloneEditor::~StandaloneEditor()
{
    if (resizableCorner != nullptr)
        resizableCorner->removeMouseListener (&cornerRelease);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Runs while this editor still listens to keyboardState, so the resulting note-offs still
    // reach the queue.
    releaseEverything();
    face.liveMidi.endAllNotes(); // whatever the ring could take of it, nothing it started sounds on
    keyboardState.removeListener (this);
}

juce::Rectangle<int> StandaloneEditor::stripArea() const
{
    // The strip is everything below the editor.
    return getLocalBounds().withTrimmedTop (editor.getBottom());
}

void StandaloneEditor::resized()
{
    const float scale = static_cast<float> (getWidth()) / KvarnelContent::kDesignWidth;
    editor.setBounds (0, 0, getWidth(), juce::roundToInt (KvarnelContent::kDesignHeight * scale));
    const auto strip = stripArea();
    const auto px = [scale] (float design) { return juce::roundToInt (design * scale); };
    keyboard.setBounds (strip.getX() + px (12), strip.getY() + px (28), strip.getWidth() - px (24), strip.getHeight() - px (38));
    // Five octaves hold 35 white keys, so this key width fills the keyboard's width exactly.
    keyboard.setKeyWidth (static_cast<float> (keyboard.getWidth()) / (7 * kVisibleOctaves));
    audioSettingsButton.setBounds (strip.getRight() - px (176), strip.getY() + px (4), px (164), px (20));
}

void StandaloneEditor::paint (juce::Graphics& g)
{
    const float scale = static_cast<float> (getWidth()) / KvarnelContent::kDesignWidth;
    const auto strip = stripArea();
    g.setColour (ground);
    g.fillRect (strip);

    const auto textLine = strip.toFloat().withTrimmedLeft (12 * scale).withTrimmedTop (4 * scale).withHeight (20 * scale);
    g.setFont (juce::Font (std::max (kMinTextHeight, 11.0f * scale), juce::Font::bold));
    // The octave shown is the one of the note that key A plays.
    const auto octaveName = juce::MidiMessage::getMidiNoteName (computerKeys.lowestNote(), true, true, keyboard.getOctaveForMiddleC());
    const auto state = sprak::tr ("OKTAV") + " " + octaveName + juce::String::fromUTF8 ("  ·  ") + sprak::tr ("ANSLAG") + " "
                       + juce::String (computerKeys.velocity());
    g.setColour (sodium);
    g.drawText (state, textLine.withWidth (220 * scale), juce::Justification::centredLeft, true);
    g.setColour (muted);
    // The message stops 190 design pixels short of the right edge, leaving room for the settings
    // button, which shows only in this case.
    if (audioDeviceMissing)
    {
        g.setColour (concrete);
        g.drawText (audioServerLost ? sprak::tr ("Ljudservern försvann. Välj enheten igen för att återansluta.")
                                    : sprak::tr ("Ingen ljudenhet är öppen, så inget hörs."),
                    textLine.withTrimmedLeft (230 * scale).withTrimmedRight (190 * scale),
                    juce::Justification::centredLeft,
                    true);
    }
    else
    {
        g.drawText (sprak::tr ("Tangenterna A–L spelar · Z X byter oktav · C V ändrar anslag"),
                    textLine.withTrimmedLeft (230 * scale).withTrimmedRight (12 * scale),
                    juce::Justification::centredLeft,
                    true);
    }
}

bool StandaloneEditor::keysPlay() const
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == this || focused == &keyboard;
}

bool StandaloneEditor::keyPressed (const juce::KeyPress& key)
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Escape while a control inside this window has focus gives focus back to the editor itself,
    // so the keys play again.
    if (key == juce::KeyPress::escapeKey && focused != this && isParentOf (focused))
    {
        grabKeyboardFocus(); // Escape no control wanted hands the keys back to the keyboard
        return true;
    }
    // The piano has the keys whenever no control has them; the editor's own keys still work.
    if (keysPlay() && editor.content != nullptr && editor.content->opensBrowser (key))
        return true;
    // Keys with Command, Ctrl or Alt, and every key while a control has focus, are left to others;
    // press decides the rest.
    const auto modifiers = key.getModifiers();
    if (! keysPlay() || modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;
    if (! computerKeys.press (key.getKeyCode()))
        return false;
    // A changed octave moves the visible range, and the strip's text shows the new octave or
    // velocity.
    keyboard.follow();
    repaint (stripArea());
    return true;
}

bool StandaloneEditor::keyStateChanged (bool isKeyDown)
{
    // Only a key going up can end notes; this callback does not say which key changed, so each
    // held key is checked against the system.
    if (! isKeyDown)
        computerKeys.releaseKeysUp ([] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); });
    return false;
}

void StandaloneEditor::focusLost (FocusChangeType)
{
    // The key-ups will go elsewhere now.
    computerKeys.releaseAll();
}

// focusLost ends only the computer keys' notes; this also ends notes held on screen, once focus
// leaves this window altogether.
void StandaloneEditor::globalFocusChanged (juce::Component* focused)
{
    // Another window has the keys, or none of ours: nothing may keep sounding.
    if (focused == nullptr || ! (focused == this || isParentOf (focused)))
        releaseEverything();
}

// Empties held through releaseAll first, then ends whatever is left on channel 1 in keyboardState,
// such as a note held with the mouse.
void StandaloneEditor::releaseEverything()
{
    computerKeys.releaseAll();
    keyboardState.allNotesOff (ComputerKeyboard::kChannel);
}

void StandaloneEditor::timerCallback()
{
    const auto& host = standaloneHost();
    // A host without hasAudioDevice counts as having a device, so no message appears; lost only
    // counts while the device is missing.
    const bool missing = host.hasAudioDevice != nullptr && ! host.hasAudioDevice();
    const bool lost = missing && host.audioDeviceLost != nullptr && host.audioDeviceLost().isNotEmpty();
    // The button text is compared too, so a changed translation reaches the button on the next
    // tick.
    const auto buttonText = sprak::tr ("LJUDINSTÄLLNINGAR");
    if (missing != audioDeviceMissing || lost != audioServerLost || audioSettingsButton.getButtonText() != buttonText)
    {
        audioDeviceMissing = missing;
        audioServerLost = lost;
        audioSettingsButton.setButtonText (buttonText);
        audioSettingsButton.setVisible (missing && standaloneHost().showAudioSettings != nullptr);
        repaint (stripArea());
    }

    // No control has the keys (the window was just opened, or took them itself, or a panel
    // closed): the keyboard takes them, on opening and later while this window is active.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Before the window has first shown, focus is taken whatever the peer's focus; after that only
    // while this window is focused, so another window keeps its keys.
    if ((focused == nullptr || focused == getTopLevelComponent()) && isShowing() && getPeer() != nullptr
        && (! hasBeenShown || getPeer()->isFocused()))
        grabKeyboardFocus();
    // Once true, it stays true.
    hasBeenShown = hasBeenShown || isShowing();
}

void StandaloneEditor::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    queueNote (juce::MidiMessage::noteOn (channel, note, velocity));
}

void StandaloneEditor::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    queueNote (juce::MidiMessage::noteOff (channel, note, velocity));
}

void StandaloneEditor::queueNote (const juce::MidiMessage& note)
{
    // A note-on or note-off message is three bytes: status with channel, note number, velocity.
    const auto* bytes = note.getRawData();
    // The ring is full only while the audio thread falls behind; a note-on it refuses is not
    // played, and a refused note-off ends every note, rather than leaving its own sounding.
    if (! face.liveMidi.push (bytes[0], bytes[1], bytes[2]) && note.isNoteOff())
        face.liveMidi.endAllNotes();
}
