#include "EditorHarness.h"
#include "ProcessorHarness.h"
#include "StandaloneEditor.h"

#include <random>
#include <set>

namespace
{
/** A processor in a standalone window: the editor on the desktop with the keys, as a user
    opening the application finds it. */
struct StandaloneFixture : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        host = std::make_unique<ProcessorHarness>();
        editor = std::make_unique<StandaloneEditor> (host->processor.face());
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->grabKeyboardFocus();
    }

    void TearDown() override
    {
        editor.reset();
        host.reset();
        standaloneHost() = {};
        EditorFixture::TearDown();
    }

    /** A key as the window system delivers it: to the component with the keys, then up. */
    bool press (int key)
    {
        const auto text = key >= ' ' && key < 0x7f ? (juce::juce_wchar) key : 0;
        editor->getPeer()->handleKeyUpOrDown (true);
        return editor->getPeer()->handleKeyPress (juce::KeyPress (key, {}, text));
    }

    /** Every key goes up (no key is down on the test's display). */
    void releaseKeys() { editor->getPeer()->handleKeyUpOrDown (false); }

    std::set<int> heldAtProcessor()
    {
        host->run();
        return { host->processor.engine().heldNotes.begin(), host->processor.engine().heldNotes.end() };
    }

    ParamSlider& firstSlider()
    {
        for (auto* c : editor->editor.content->focusOrder())
            if (auto* slider = dynamic_cast<ParamSlider*> (c))
                return *slider;
        throw std::logic_error ("no slider");
    }

    std::unique_ptr<ProcessorHarness> host;
    std::unique_ptr<StandaloneEditor> editor;
};
} // namespace

TEST_F (StandaloneFixture, ComputerKeysPlayNotesAtTheProcessor)
{
    ASSERT_TRUE (editor->keysPlay());
    struct Case
    {
        const char* keys; // octave and velocity keys, then the note key
        int note;
        int velocity;
    };
    // One after another: octave and velocity stay where the keys before left them.
    const Case cases[] = {
        { "a", 60, 100 },           { "k", 72, 100 },          { "w", 61, 100 },        { "p", 75, 100 },
        { "xa", 72, 100 },          { "zzzA", 36, 100 }, // capitals play as well
        { "xxcca", 60, 60 },        { "vvvvva", 60, 127 },     { "ccccccccca", 60, 1 },
        { "xxxxxxxxxxxxp", 123, 1 }, // the top octave stops short of MIDI's end
        { "zzzzzzzzzzzza", 0, 1 },
    };
    for (const auto& c : cases)
    {
        const juce::String keys (c.keys);
        for (int i = 0; i < keys.length(); ++i)
            EXPECT_TRUE (press (keys[i])) << c.keys;
        EXPECT_EQ (heldAtProcessor(), std::set<int> { c.note }) << c.keys;
        const int voice = host->voiceOf (c.note);
        ASSERT_GE (voice, 0) << c.keys;
        EXPECT_NEAR (host->voice (voice).velocity, c.velocity / 127.0f, 1e-6f) << c.keys;

        releaseKeys();
        EXPECT_TRUE (heldAtProcessor().empty()) << c.keys;
    }

    // Auto-repeat of a held key starts nothing new; other keys are left to the window.
    press ('a');
    press ('a');
    host->run();
    EXPECT_EQ (host->processor.engine().heldNotes.size(), 1u);
    EXPECT_FALSE (press ('q'));
    EXPECT_FALSE (press ('1'));
    releaseKeys();
}

TEST_F (StandaloneFixture, KeysPlayOnlyWhileNoControlHasThem)
{
    auto& slider = firstSlider();
    slider.grabKeyboardFocus();
    ASSERT_TRUE (slider.hasKeyboardFocus (false));
    EXPECT_FALSE (editor->keysPlay());
    press ('a');
    EXPECT_TRUE (heldAtProcessor().empty()) << "a key a focused control leaves alone";

    // A text entry takes the letters as text.
    slider.showValueEntry();
    ASSERT_TRUE (slider.valueEntry.hasKeyboardFocus (false));
    slider.valueEntry.setText ({});
    press ('s');
    press ('d');
    EXPECT_EQ (slider.valueEntry.getText(), "sd");
    EXPECT_TRUE (heldAtProcessor().empty());
    press (juce::KeyPress::escapeKey); // closes the entry, and the slider has the keys again
    // The entry hears of its Escape by a message.
    ASSERT_TRUE (pumpUntil ([&] { return ! slider.isValueEntryOpen() && slider.hasKeyboardFocus (false); }));
    ASSERT_TRUE (slider.hasKeyboardFocus (false));

    // Escape that no control wants hands the keys back.
    press (juce::KeyPress::escapeKey);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    press ('a');
    EXPECT_EQ (heldAtProcessor(), std::set<int> { 60 });
    releaseKeys();
}

TEST_F (StandaloneFixture, AClickOnTheBackgroundLeavesTheKeysWithTheKeyboard)
{
    // Points on each page where no control is: a card's title line, the page between cards,
    // a caption under a knob.
    auto& content = *editor->editor.content;
    const auto click = [&] (juce::Point<int> at) {
        auto* peer = editor->getPeer();
        const auto position = editor->getLocalPoint (&content, at).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 50);
    };

    int clicked = 0;
    for (int page = 0; page < 3; ++page)
    {
        content.tabs[page].triggerClick();
        pumpUntil ([&] { return content.tabs[page].getToggleState(); });
        for (const auto& control : content.focusOrder())
        {
            // Just below a control's bounds, where its caption or the card shows.
            const auto area = content.getLocalArea (control, control->getLocalBounds());
            const auto below = juce::Point<int> (area.getCentreX(), area.getBottom() + 3);
            auto* hit = content.getComponentAt (below);
            if (hit == nullptr || hit->getWantsKeyboardFocus() || content.isParentOf (hit) == false)
                continue;
            bool insideAControl = false;
            for (auto* up = hit; up != nullptr && up != &content; up = up->getParentComponent())
                insideAControl = insideAControl || up->getWantsKeyboardFocus();
            if (insideAControl)
                continue;
            editor->grabKeyboardFocus();
            click (below);
            ASSERT_TRUE (editor->hasKeyboardFocus (false)) << "page " << page << ": a click on " << hit->getName() << " ("
                                                           << typeid (*hit).name() << ") took the keys";
            ++clicked;
        }
    }
    EXPECT_GT (clicked, 20) << "the background points were found";
    content.tabs[0].triggerClick();
    pumpMessages (5);
    press ('a');
    EXPECT_EQ (heldAtProcessor(), std::set<int> { 60 }) << "the keyboard still plays";
    releaseKeys();
}

TEST_F (StandaloneFixture, NotesEndWhenTheKeysGoElsewhere)
{
    press ('a');
    press ('s');
    press ('x'); // an octave change while keys are down ends them at the notes they started
    ASSERT_EQ (heldAtProcessor(), (std::set<int> { 60, 62 }));

    firstSlider().grabKeyboardFocus();
    EXPECT_TRUE (heldAtProcessor().empty());

    // The window losing the keys ends notes held with the mouse too.
    editor->grabKeyboardFocus();
    editor->keyboardState.noteOn (1, 50, 0.5f);
    press ('d');
    ASSERT_EQ (heldAtProcessor(), (std::set<int> { 50, 76 }));
    editor->giveAwayKeyboardFocus();
    // The desktop tells of focus changes asynchronously.
    EXPECT_TRUE (pumpUntil ([&] { return heldAtProcessor().empty(); }));
}

TEST_F (StandaloneFixture, MashingKeysLeavesNoNoteHanging)
{
    // Random presses, releases, octave and velocity changes: after every block the processor
    // holds exactly the notes the keyboard shows down, and nothing once every key is up.
    std::mt19937 random (2024);
    const juce::String keys ("AWSEDFTGYHUJKOLPZXCV");
    auto& computer = editor->computerKeys;
    for (int round = 0; round < 400; ++round)
    {
        std::set<int> down;
        for (int i = 0; i < 6; ++i)
        {
            const auto key = keys[(int) (random() % (unsigned) keys.length())];
            computer.press (key);
            down.insert (key);
        }
        // Some of them go up again.
        computer.releaseKeysUp ([&] (int key) { return down.count (key) > 0 && random() % 2 == 0; });

        std::set<int> shown;
        for (int note = 0; note < 128; ++note)
            if (editor->keyboardState.isNoteOn (1, note))
                shown.insert (note);
        EXPECT_EQ (heldAtProcessor(), shown) << "round " << round;
    }
    releaseKeys();
    EXPECT_TRUE (heldAtProcessor().empty());
    for (int i = 0; i < tb::kNumVoices; ++i)
        EXPECT_FALSE (host->voice (i).held) << i;
}

TEST_F (StandaloneFixture, AnAudioThreadThatFallsBehindLeavesNoNoteHanging)
{
    // No block runs while the keys are played: the ring to the audio thread fills and refuses
    // messages, note-offs among them. When audio goes on, nothing the keys started still sounds.
    auto& computer = editor->computerKeys;
    const juce::String keys ("AWSEDFTGYHUJKOLP");
    for (int i = 0; i < 400; ++i)
    {
        computer.press (keys[i % keys.length()]);
        if (i % 3 == 2)
            computer.releaseAll();
    }
    computer.releaseAll();
    EXPECT_TRUE (heldAtProcessor().empty());

    // Keys held while the editor goes away end with it, whatever the ring took.
    computer.press ('A');
    computer.press ('S');
    editor.reset();
    EXPECT_TRUE (heldAtProcessor().empty());
}

TEST_F (StandaloneFixture, OnScreenKeysReachTheProcessorAndTheMeter)
{
    auto& keyboard = editor->keyboard;
    const auto keyArea = keyboard.getRectangleForKey (67); // the G above middle C
    const auto near = keyArea.getCentre().withY (keyArea.getY() + keyArea.getHeight() * 0.2f);
    const auto far = keyArea.getCentre().withY (keyArea.getBottom() - 2.0f);

    keyboard.mouseDown (mouseEventAt (keyboard, near));
    EXPECT_EQ (heldAtProcessor(), std::set<int> { 67 });
    const float soft = host->voice (host->voiceOf (67)).velocity;
    EXPECT_EQ (host->processor.face().meters.activeVoices.load(), 1);
    keyboard.mouseUp (mouseEventAt (keyboard, near));
    EXPECT_TRUE (heldAtProcessor().empty());

    keyboard.mouseDown (mouseEventAt (keyboard, far));
    EXPECT_EQ (heldAtProcessor(), std::set<int> { 67 });
    EXPECT_GT (host->voice (host->voiceOf (67)).velocity, soft) << "lower on the key plays harder";
    keyboard.mouseUp (mouseEventAt (keyboard, far));
    EXPECT_TRUE (heldAtProcessor().empty());

    // The meter's count follows every voice these notes started, ringing out or held.
    press ('a');
    press ('d');
    host->run();
    EXPECT_GE (host->processor.face().meters.activeVoices.load(), 3);
    EXPECT_EQ (host->processor.face().meters.activeVoices.load(), host->soundingVoices());
    releaseKeys();
}

TEST_F (StandaloneFixture, SaysSoWhenThereIsNoAudioDevice)
{
    EXPECT_FALSE (editor->audioDeviceMissing) << "nothing known, nothing said";
    int settingsOpened = 0;
    bool deviceOpen = false;
    standaloneHost().hasAudioDevice = [&] { return deviceOpen; };
    standaloneHost().showAudioSettings = [&] { ++settingsOpened; };

    storeLanguage ("en");
    sprak::laddat() = false;
    sprak::bestamSprak();
    editor->timerCallback();
    EXPECT_TRUE (editor->audioDeviceMissing);
    EXPECT_TRUE (editor->audioSettingsButton.isVisible());
    EXPECT_EQ (editor->audioSettingsButton.getButtonText(), "AUDIO SETTINGS");
    editor->audioSettingsButton.triggerClick();
    pumpUntil ([&] { return settingsOpened > 0; });
    EXPECT_EQ (settingsOpened, 1);

    // A device lost with its server says so, and opening one again ends the message.
    EXPECT_FALSE (editor->audioServerLost);
    juce::String lostReason = "JACK server has been closed";
    standaloneHost().audioDeviceLost = [&] { return lostReason; };
    editor->timerCallback();
    EXPECT_TRUE (editor->audioServerLost);
    EXPECT_TRUE (editor->audioSettingsButton.isVisible());

    deviceOpen = true;
    lostReason = {};
    editor->timerCallback();
    EXPECT_FALSE (editor->audioDeviceMissing);
    EXPECT_FALSE (editor->audioServerLost);
    EXPECT_FALSE (editor->audioSettingsButton.isVisible());
}

TEST_F (StandaloneFixture, OnlyTheStandaloneHasAKeyboard)
{
    // The plug-ins' editor keeps its size; the standalone's grows by the strip and scales as one.
    std::unique_ptr<juce::AudioProcessorEditor> plugIn (host->processor.createEditor());
    ASSERT_NE (dynamic_cast<KvarnelEditor*> (plugIn.get()), nullptr);
    EXPECT_EQ (plugIn->getBounds(), juce::Rectangle<int> (0, 0, 1100, 720));
    plugIn.reset();

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    KvarnelProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessorEditor> window (standalone.createEditor());
    auto* withKeyboard = dynamic_cast<StandaloneEditor*> (window.get());
    ASSERT_NE (withKeyboard, nullptr);
    EXPECT_EQ (window->getHeight(), 720 + StandaloneEditor::kStripHeight);

    window->setSize (1650, 1650 * StandaloneEditor::kDesignHeight / 1100);
    EXPECT_EQ (withKeyboard->editor.getBounds(), juce::Rectangle<int> (0, 0, 1650, 1080));
    EXPECT_NEAR (withKeyboard->keyboard.getHeight(), 1.5 * (StandaloneEditor::kStripHeight - 38), 1.0);
    const auto& keyboard = withKeyboard->keyboard;
    EXPECT_EQ (keyboard.getRangeEnd() - keyboard.getRangeStart(), 59) << "five octaves";
    EXPECT_NEAR (keyboard.getTotalKeyboardWidth(), (float) keyboard.getWidth(), 2.0f) << "filling the width";
}
