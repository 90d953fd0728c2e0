// The sound browser in a producer's hands: the keys from opening to closing, the list with the
// user's own sounds, favourites, and the browser in the standalone. Runs under xvfb-run.

#include "EditorHarness.h"
#include "ProcessorHarness.h"
#include "StandaloneEditor.h"
#include "sounds/Presets.h"
#include "sounds/UserSounds.h"

namespace
{
struct Browser : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor = std::make_unique<KvarnelProcessor>(); // after the fixture's own home is set
        editor = std::make_unique<KvarnelEditor> (processor->face());
        editor->setVisible (true);
        editor->addToDesktop (0);
    }
    void TearDown() override
    {
        editor->removeFromDesktop();
        editor.reset();
        processor.reset();
        EditorFixture::TearDown();
    }

    KvarnelContent& content() { return *editor->content; }
    SoundBrowser& browser() { return content().browser; }
    tb::CurrentSound& sound() { return processor->face().sound; }

    /** A key as the window's peer delivers it: to the component with the keys, its key
        listeners first, then to its parents. */
    static bool press (const juce::KeyPress& key)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && focused->getPeer() != nullptr && focused->getPeer()->handleKeyPress (key);
    }

    /** Types text into the component with the keys, one key at a time. */
    static void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress (static_cast<int> (c), {}, c));
    }

    juce::StringArray names()
    {
        juce::StringArray shown;
        for (int row = 0; row < browser().list.getModel()->getNumRows(); ++row)
            shown.add (browser().entryAt (row)->name);
        return shown;
    }

    std::unique_ptr<KvarnelProcessor> processor;
    std::unique_ptr<KvarnelEditor> editor;
};
} // namespace

TEST_F (Browser, OpenTypeArrowEnterAndEscapeFromTheKeyboard)
{
    sound().applyPreset (40);
    processor->face().parameters.getParameter ("f1_frek")->setValueNotifyingHost (0.3137f);
    const auto before = rawValues (*processor);
    const auto history = sound().undoHistory().size();

    // Ctrl+F opens it wherever the keys are, and the search field takes them.
    content().macroKnobs[0]->knob.slider.grabKeyboardFocus();
    ASSERT_TRUE (press (juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0)));
    ASSERT_TRUE (browser().isVisible());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &browser().searchField);

    type ("anga");
    ASSERT_TRUE (pumpUntil ([&] { return names().size() > 2 && names()[0].startsWith (utf8 ("Ångande")); }));
    for (const auto& name : names())
        EXPECT_TRUE (name.startsWith (utf8 ("Ånga")) || name.contains (utf8 (" Ånga"))) << name;
    EXPECT_EQ (rawValues (*processor), before) << "typing auditions nothing";

    // The arrows move through the list while the field keeps the keys; each row sounds.
    press (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (sound().index(), browser().entryAt (0)->factoryIndex);
    press (juce::KeyPress (juce::KeyPress::downKey));
    const int second = browser().entryAt (1)->factoryIndex;
    EXPECT_EQ (sound().index(), second);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &browser().searchField);

    // Enter keeps it and closes; one undo takes the whole browse back.
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (sound().index(), second);
    EXPECT_EQ (sound().undoHistory().size(), history + 1);
    sound().undo();
    EXPECT_EQ (rawValues (*processor), before);

    // Escape goes back to the sound the browser opened on, bit for bit, and leaves no undo.
    ASSERT_TRUE (press (juce::KeyPress ('/', {}, '/')));
    ASSERT_TRUE (browser().isVisible());
    EXPECT_EQ (browser().searchField.getText(), "anga") << "the search stays between openings";
    press (juce::KeyPress (juce::KeyPress::downKey));
    press (juce::KeyPress (juce::KeyPress::downKey));
    press (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_NE (rawValues (*processor), before);
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (rawValues (*processor), before);
    EXPECT_EQ (sound().undoHistory().size(), history);

    // A single click auditions too, and a double-click keeps.
    browser().open();
    browser().searchField.setText ("", true);
    ASSERT_TRUE (pumpUntil ([&] { return names().size() >= static_cast<int> (tb::presets().size()); }));
    auto& list = browser().list;
    list.scrollToEnsureRowIsOnscreen (3);
    const auto point = juce::Point<int> (200, list.getRowPosition (3, true).getCentreY());
    auto* row = list.getComponentAt (point);
    ASSERT_NE (row, nullptr);
    const auto at = row->getLocalPoint (&list, point).toFloat();
    row->mouseDown (mouseEventAt (*row, at));
    row->mouseUp (mouseEventAt (*row, at));
    EXPECT_EQ (sound().index(), browser().entryAt (3)->factoryIndex);
    row->mouseDoubleClick (mouseEventAt (*row, at, {}, 2));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (sound().index(), browser().entryAt (3)->factoryIndex);
}

TEST_F (Browser, ListsTheUserFolderBesideTheFactoryAndMarksFavourites)
{
    sound().applyPreset (12);
    ASSERT_TRUE (tb::saveUserSound (sound(), utf8 ("Mitt Rostiga Brus"), musicFolder()).existsAsFile());
    sound().applyPreset (0);

    content().browseButton.triggerClick();
    pumpUntil ([&] { return browser().isVisible(); });
    ASSERT_TRUE (pumpUntil ([&] { return browser().listingFinished(); }));
    browser().searchField.setText ("rost", true);
    ASSERT_TRUE (pumpUntil ([&] { return names().contains (utf8 ("Mitt Rostiga Brus")); }));

    // The chip "mine" narrows to the user's sounds; arrowing to one loads it.
    browser().mineChip.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return names() == juce::StringArray (utf8 ("Mitt Rostiga Brus")); }));
    EXPECT_TRUE (browser().entryAt (0)->isMine());
    press (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (sound().name(), utf8 ("Mitt Rostiga Brus"));

    // Tab takes the keys to the list, where F marks it; the favourites chip then finds it, and
    // the settings file keeps it.
    press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &browser().list);
    press (juce::KeyPress ('f', {}, 'f'));
    EXPECT_TRUE (browser().isFavourite (*browser().entryAt (0)));
    browser().mineChip.triggerClick();
    browser().favouritesChip.triggerClick();
    browser().searchField.setText ("", true);
    ASSERT_TRUE (pumpUntil ([&] { return names() == juce::StringArray (utf8 ("Mitt Rostiga Brus")); }));
    juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
    EXPECT_TRUE (settings.getValue ("favoriter").contains (utf8 ("Mitt Rostiga Brus.kvarnel")));

    // Another instance marks a factory sound: this open browser follows.
    {
        KvarnelProcessor other;
        KvarnelEditor otherEditor (other.face());
        auto& second = otherEditor.content->browser;
        second.open();
        second.searchField.setText (tb::presets()[5].name, true);
        ASSERT_TRUE (pumpUntil ([&] { return second.entryAt (0) != nullptr && second.entryAt (0)->factoryIndex == 5; }));
        second.toggleFavourite (0);
        second.close (false);
    }
    EXPECT_TRUE (pumpUntil ([&] { return names().size() == 2 && names().contains (tb::presets()[5].name); }));

    // A sound saved while the browser is open shows after F5.
    browser().favouritesChip.triggerClick();
    browser().searchField.setText ("neon", true);
    KvarnelProcessor saver;
    ASSERT_TRUE (tb::saveUserSound (saver.face().sound, "Neonljus", musicFolder()).existsAsFile());
    pumpMessages (50);
    EXPECT_FALSE (names().contains ("Neonljus"));
    browser().searchField.grabKeyboardFocus();
    press (juce::KeyPress (juce::KeyPress::F5Key));
    EXPECT_TRUE (pumpUntil ([&] { return names().contains ("Neonljus"); }));

    // Escape: back to the sound the browser opened on.
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (sound().index(), 0);
}

TEST_F (Browser, TheStandalonesKeyboardOpensItAndGetsTheKeysBack)
{
    StandaloneEditor standalone (processor->face());
    standalone.setVisible (true);
    standalone.addToDesktop (0);
    standalone.grabKeyboardFocus();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &standalone);

    auto& shown = standalone.editor.content->browser;
    EXPECT_TRUE (press (juce::KeyPress ('/', {}, '/')));
    ASSERT_TRUE (shown.isVisible());
    type ("a");
    EXPECT_EQ (shown.searchField.getText(), "a") << "letters search while the browser has the keys";
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (shown.isVisible());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &standalone) << "the piano plays again";
    standalone.removeFromDesktop();
}
