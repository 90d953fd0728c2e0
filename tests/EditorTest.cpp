// The editor as a user meets it: layout, look, the sound bar, the save dialog, the language
// button and scaling. Runs under xvfb-run.

#include "EditorHarness.h"
#include "ProcessorHarness.h"

#include "sounds/Presets.h"
#include "sounds/UserSounds.h"

#include <thread>

namespace
{
int firstOfCategory (const juce::String& category)
{
    const auto& catalogue = tb::presets();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].category == category)
            return static_cast<int> (i);
    return -1;
}

int lastOfCategory (const juce::String& category)
{
    int last = -1;
    const auto& catalogue = tb::presets();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].category == category)
            last = static_cast<int> (i);
    return last;
}
} // namespace

using EditorLayout = EditorFixture;

// Checks every control of the content against its rectangle in the 1100 by 720 design, in its
// parent's coordinates. The language button is the one entry measured in the editor, because it is
// the editor's own child and not the content's.
TEST_F (EditorLayout, EveryComponentAtItsDesignBounds)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;

    // Each row pairs a label with a component and its expected rectangle. The label is streamed
    // into the failure message, so a mismatch names the control instead of only printing two
    // rectangles.
    const struct
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { "logo", &c.logo, { 12, 8, 230, 54 } },
        { "category box", &c.categoryBox, { 256, 18, 110, 28 } },
        { "sound box", &c.soundBox, { 372, 18, 206, 28 } },
        { "<", &c.previousButton, { 582, 18, 28, 28 } },
        { ">", &c.nextButton, { 614, 18, 28, 28 } },
        { "SÖK", &c.browseButton, { 646, 18, 48, 28 } },
        { "SNURRA", &c.spinButton, { 700, 14, 100, 36 } },
        { "SPARA", &c.saveButton, { 808, 18, 70, 28 } },
        { "user-sound box", &c.userSoundBox, { 884, 18, 110, 28 } },
        { "macro 1", c.macroKnobs[0].get(), { 122, 78, 70, 72 } },
        { "macro 8", c.macroKnobs[7].get(), { 976, 78, 70, 72 } },
        { "tab MOTOR", &c.tabs[0], { 12, 166, 106, 26 } },
        { "tab RÖRELSE", &c.tabs[1], { 124, 166, 106, 26 } },
        { "tab EFFEKTER", &c.tabs[2], { 236, 166, 106, 26 } },
        { "SPELSÄTT", &c.playingButton, { 786, 166, 110, 26 } },
        { "SLUMPA ALLT", &c.randomizeButton, { 902, 166, 110, 26 } },
        { "ÅNGRA", &c.undoButton, { 1016, 166, 72, 26 } },
        { "MOTOR page", &c.motorPage, { 5, 198, 1090, 516 } },
        { "MOVEMENT page", &c.motionPage, { 5, 198, 1090, 516 } },
        { "EFFECTS page", &c.fxPage, { 5, 198, 1090, 516 } },
        { "sound browser", &c.browser, { 5, 166, 1090, 548 } },
        { "playing panel", &c.playing, { 5, 198, 1090, 516 } },
        { "about overlay", &c.about, { 0, 0, 1100, 720 } },
        { "content", &c, { 0, 0, 1100, 720 } },
        { "language button", &editor.languageButton, { 200, 18, 38, 14 } },
    };
    for (const auto& expected : cases)
        EXPECT_EQ (expected.component->getBounds(), expected.bounds) << expected.what;

    // Macro knobs sit 122 apart starting at 122. Knob 7 is at 122 + 122 * 7 = 976, which agrees
    // with the "macro 8" row above. The inner knob must fill its wrapper exactly.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (c.macroKnobs[i]->getX(), 122 + 122 * i);
        EXPECT_EQ (c.macroKnobs[i]->knob.getBounds(), c.macroKnobs[i]->getLocalBounds());
    }

    // Later children lie on top: the overlay over everything, the pages over the tabs.
    EXPECT_EQ (c.getIndexOfChildComponent (&c.about), c.getNumChildComponents() - 1);
    // A later child index means it is painted later, so the page is drawn over the last tab.
    EXPECT_LT (c.getIndexOfChildComponent (&c.tabs[2]), c.getIndexOfChildComponent (&c.motorPage));
    // The language button is the editor's child, added after the content, so it stays clickable
    // above the scaled content.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.languageButton), editor.getIndexOfChildComponent (&c));
}

// Feeds the editor's constrainer sizes that are too large, too small or of the wrong shape. It
// then checks that the result lies in 825..1650 by 540..1080 and keeps 1100:720. At the edges:
// 1650 * 720 / 1100 = 1080 and 825 * 720 / 1100 = 540.
TEST_F (EditorLayout, ScalingKeepsTheAspectWithinTheLimits)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The 2000 by 1400 request must shrink to the upper limit, and the 400 by 300 request must
    // grow to the lower one. The 1300 by 720 and 1650 by 500 requests have the wrong aspect and
    // must be reshaped.
    const juce::Rectangle<int> requests[] = {
        { 0, 0, 2000, 1400 }, { 0, 0, 400, 300 }, { 0, 0, 1300, 720 }, { 0, 0, 990, 648 }, { 0, 0, 1650, 500 }
    };
    for (auto bounds : requests)
    {
        // The flags say only the bottom and right edges are being stretched, as when the corner is
        // dragged. The empty limits rectangle puts no screen area around the result.
        constrainer->checkBounds (bounds, editor.getBounds(), {}, false, false, true, true);
        EXPECT_GE (bounds.getWidth(), 825);
        EXPECT_LE (bounds.getWidth(), 1650);
        EXPECT_GE (bounds.getHeight(), 540);
        EXPECT_LE (bounds.getHeight(), 1080);
        EXPECT_NEAR (bounds.getWidth() * 720.0 / 1100.0, bounds.getHeight(), 1.0) << bounds.toString();

        // Whatever size the constrainer settled on is then applied, and the drawn positions are
        // checked against it.
        editor.setSize (bounds.getWidth(), bounds.getHeight());
        // s is the expected uniform scale. For example, a width of 1320 gives s = 1.2, so the
        // SNURRA button should appear at 840, 16.8.
        const float s = static_cast<float> (bounds.getWidth()) / 1100.0f;
        // The child's own bounds are mapped into editor coordinates through every parent. Any
        // transform on the content therefore shows up in the result.
        const auto shown = [&] (juce::Component& child) {
            return editor.getLocalArea (&child, child.getLocalBounds().toFloat());
        };
        // Two rectangles count as equal when each of the four edges is within a hundredth of a
        // pixel.
        const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
            return std::abs (a.getX() - b.getX()) < 0.01f && std::abs (a.getY() - b.getY()) < 0.01f
                   && std::abs (a.getWidth() - b.getWidth()) < 0.01f
                   && std::abs (a.getHeight() - b.getHeight()) < 0.01f;
        };
        // The content must appear scaled from the origin, not laid out again. Its children,
        // including the language button outside it, must scale by the same s.
        EXPECT_TRUE (near (shown (*editor.content), { 0.0f, 0.0f, 1100.0f * s, 720.0f * s }));
        EXPECT_TRUE (near (shown (editor.languageButton), { 200.0f * s, 18.0f * s, 38.0f * s, 14.0f * s }));
        EXPECT_TRUE (near (shown (editor.content->spinButton), { 700.0f * s, 14.0f * s, 100.0f * s, 36.0f * s }));
    }
}

// Parameterised over a language code, so the same pixel checks run once for each language.
struct EditorLook : EditorFixture, ::testing::WithParamInterface<const char*>
{};

TEST_P (EditorLook, PaletteWhereTheDesignPutsIt)
{
    // The language is stored before the processor and editor are built, so the editor starts in
    // that language.
    storeLanguage (GetParam());
    KvarnelProcessor processor;
    MeterFace meters (processor);
    KvarnelEditor editor (meters.face);
    auto& c = *editor.content;
    // A fresh snapshot of the whole editor, children included, at scale 1. It is taken again after
    // each change so that the new state is painted.
    const auto shot = [&] { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); };
    // The colour expected where the meter bar is lit: the accent, made partly transparent, laid
    // over the raised background.
    const auto meterBar = [] (juce::Colour accent) {
        return ArmColours::raised.overlaidWith (accent.withAlpha (static_cast<juce::uint8> (0xd9)));
    };

    auto image = shot();
    EXPECT_TRUE (sameColour (image.getPixelAt (600, 64), ArmColours::ground));
    EXPECT_TRUE (sameColour (image.getPixelAt (1070, 114), ArmColours::panel)); // macro strip
    EXPECT_TRUE (sameColour (image.getPixelAt (706, 22), ArmColours::sodium));  // SNURRA
    EXPECT_TRUE (sameColour (image.getPixelAt (1010, 41), ArmColours::raised)); // meter at silence
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 176), ArmColours::sodium));  // MOTOR tab lit

    // ÅNGRA starts disabled: its text is dimmed to half, no pixel reaches the text colour.
    const auto brightestGreen = [] (const juce::Image& im, juce::Rectangle<int> area) {
        // Returns the largest green value of any pixel in the area. This serves as a brightness
        // measure for the button's text against the dark face.
        int most = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = std::max (most, static_cast<int> (im.getPixelAt (x, y).getGreen()));
        return most;
    };
    // The ÅNGRA bounds 1016, 166, 72, 26, inset by 2 pixels on each side. The button's outline is
    // therefore left out of the measurement.
    const juce::Rectangle<int> undoArea (1018, 168, 68, 22);
    EXPECT_FALSE (c.undoButton.isEnabled());
    EXPECT_LT (brightestGreen (image, undoArea), 180);
    // Enabling the button must raise the brightest text pixel above 200. The first shot, taken
    // while it was disabled, had to stay below 180.
    c.undoButton.setEnabled (true);
    EXPECT_GT (brightestGreen (shot(), undoArea), 200);

    // Each case sets one peak value, then probes one x on the meter row, y = 41, for the expected
    // colour.
    const struct
    {
        float peak;
        int x;
        juce::Colour expected;
    } meter[] = {
        { 0.95f, 1010, meterBar (ArmColours::cold) },     // exactly 0.95 is still cold
        { 0.96f, 1010, meterBar (ArmColours::concrete) }, // above it, concrete
        { 0.5f, 1070, ArmColours::raised },               // half a bar ends before x = 1046
        { 7.0f, 1080, meterBar (ArmColours::concrete) },  // above 1 fills the whole bar
        { std::numeric_limits<float>::quiet_NaN(), 1010, ArmColours::raised },
    };
    for (const auto& m : meter)
    {
        // The peak is written into the face the editor reads. The next snapshot paints the meter
        // from it.
        meters.shown.outputPeak = m.peak;
        EXPECT_TRUE (sameColour (shot().getPixelAt (m.x, 41), m.expected)) << m.peak;
    }

    // The logo's click opens the about overlay. The probes that follow read the overlay's stripes
    // and panel, not the pages beneath it.
    c.logo.onClick();
    image = shot();
    EXPECT_TRUE (sameColour (image.getPixelAt (221, 105), ArmColours::sodium)); // warning stripe
    EXPECT_TRUE (sameColour (image.getPixelAt (231, 105), ArmColours::panel));  // between two stripes
    EXPECT_TRUE (sameColour (image.getPixelAt (600, 140), ArmColours::panel));
}

// Runs every EditorLook test for "sv" and for "en".
INSTANTIATE_TEST_SUITE_P (BothLanguages, EditorLook, ::testing::Values ("sv", "en"));

using EditorUse = EditorFixture;

// Drives the category and sound boxes as a user would. It checks which sounds are listed and that
// a choice is applied exactly once. It also checks that the boxes follow the processor when ">"
// crosses a category boundary.
TEST_F (EditorUse, CategoryAndSoundBoxesFollowTheUserAndTheProcessor)
{
    storeLanguage ("en");
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;
    const auto& catalogue = tb::presets();

    // "BASS" on screen lists exactly the sounds of the category "BAS".
    const int bassItem = tb::presetCategories().indexOf ("BAS") + 1;
    // ComboBox item ids must be nonzero, so ids are position + 1. An indexOf of -1 therefore gives
    // 0 and fails here.
    ASSERT_GT (bassItem, 0);
    // The synchronous notification runs the box's handler before the next line reads the result.
    c.categoryBox.setSelectedId (bassItem, juce::sendNotificationSync);
    EXPECT_EQ (c.categoryBox.getText(), "BASS");
    std::vector<int> listed;
    // Sound box ids are catalogue index + 1, so subtracting one gives back the catalogue index.
    for (int i = 0; i < c.soundBox.getNumItems(); ++i)
        listed.push_back (c.soundBox.getItemId (i) - 1);
    std::vector<int> expected;
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].category == "BAS")
            expected.push_back (static_cast<int> (i));
    EXPECT_EQ (listed, expected);
    // Forty bass sounds guarantee that expected[3] below exists.
    ASSERT_EQ (expected.size(), 40u);

    // Choosing a sound applies it once; the macro captions follow on the next tick.
    const int chosen = expected[3];
    // The generation counts how many times a sound has been applied. Comparing it before and after
    // shows the choice was applied once, not zero or two times.
    const int generation = processor.face().sound.generation();
    c.soundBox.setSelectedId (chosen + 1, juce::sendNotificationSync);
    EXPECT_EQ (processor.face().sound.index(), chosen);
    EXPECT_EQ (processor.face().sound.generation(), generation + 1);
    // The tick is called directly rather than waited for. The captions must show the chosen sound
    // after a single call.
    c.timerCallback();
    for (int k = 0; k < 8; ++k)
    {
        const auto& name = catalogue[static_cast<size_t> (chosen)].macroNames[k];
        // An empty macro name falls back to "MAKRO" and a number that counts from 1. For example,
        // the third knob, k = 2, reads "MAKRO 3".
        EXPECT_EQ (c.macroKnobs[k]->knob.caption, name.isNotEmpty() ? name : "MAKRO " + juce::String (k + 1));
    }
    // The tick only shows the sound and must not apply it again.
    EXPECT_EQ (processor.face().sound.generation(), generation + 1);

    // ">" from the last bass sound crosses into the next category, applying once.
    const int last = lastOfCategory ("BAS");
    // The preset is applied and then a tick is run, so the boxes show the last bass sound before
    // ">" is clicked.
    processor.face().sound.applyPreset (last);
    c.timerCallback();
    const int before = processor.face().sound.generation();
    c.nextButton.triggerClick();
    // The click's effect reaches the box through the message loop. The test therefore pumps until
    // the box shows id last + 2, which is catalogue index last + 1.
    pumpUntil ([&] { return c.soundBox.getSelectedId() == last + 2; });
    EXPECT_EQ (processor.face().sound.generation(), before + 1);
    EXPECT_EQ (processor.face().sound.index(), last + 1);
    const auto nextCategory = catalogue[static_cast<size_t> (last + 1)].category;
    EXPECT_NE (nextCategory, "BAS");
    EXPECT_EQ (c.categoryBox.getText(), sprak::tr (nextCategory));
    EXPECT_EQ (c.soundBox.getSelectedId(), last + 2);
    // Counts the next category as last − first + 1. This equals its number of sounds only if that
    // category's presets lie next to each other in the catalogue.
    EXPECT_EQ (c.soundBox.getNumItems(), lastOfCategory (nextCategory) - firstOfCategory (nextCategory) + 1);
}

TEST_F (EditorUse, SpinThenUndoGivesTheSoundBack)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;
    // rawValues takes every parameter value at once. Equality below means the whole sound came
    // back, not just its name.
    const auto start = rawValues (processor);
    const auto name = c.soundBox.getText();
    EXPECT_FALSE (c.undoButton.isEnabled());

    c.spinButton.triggerClick();
    // Spinning has to both enable undo and change the name shown, before either condition is
    // checked.
    pumpUntil ([&] { return c.undoButton.isEnabled() && c.soundBox.getText() != name; });
    EXPECT_NE (rawValues (processor), start);
    EXPECT_TRUE (c.undoButton.isEnabled());
    EXPECT_NE (c.soundBox.getText(), name);

    c.undoButton.triggerClick();
    pumpUntil ([&] { return ! c.undoButton.isEnabled() && c.soundBox.getText() == name; });
    EXPECT_EQ (rawValues (processor), start);
    EXPECT_FALSE (c.undoButton.isEnabled());
    EXPECT_EQ (c.soundBox.getText(), name);
}

TEST_F (EditorUse, ProgramChangeFromAnotherThreadShowsOnTheNextTick)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;
    const int target = 150;
    // The program is changed on another thread, which is joined before the tick. Only the tick on
    // this thread then carries the change into the boxes.
    std::thread host ([&] { processor.setCurrentProgram (target); });
    host.join();

    c.timerCallback();
    // Program 150 is shown as item id 151.
    EXPECT_EQ (c.soundBox.getSelectedId(), target + 1);
    EXPECT_EQ (c.categoryBox.getText(), tb::presets()[target].category);
    EXPECT_EQ (c.soundBox.getText(), tb::presets()[target].name);
}

TEST_F (EditorUse, SaveDialogWritesTheSoundAndTheBoxLoadsIt)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    // The editor is put on the desktop before the dialog is asked for. It is taken off again at
    // the end of the test.
    editor.setVisible (true);
    editor.addToDesktop (0);
    auto& c = *editor.content;
    EXPECT_TRUE (musicFolder().isDirectory()); // made when the content was built
    EXPECT_EQ (c.userSoundBox.getNumItems(), 0);
    EXPECT_EQ (c.userSoundBox.getTextWhenNothingSelected(), "EGNA");

    // Opens the save dialog and returns it as the current modal AlertWindow, or null if no such
    // window is modal.
    const auto dialog = [&] {
        c.askSave();
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    };

    // Escape closes without saving.
    auto* alert = dialog();
    ASSERT_NE (alert, nullptr);
    // The name field starts out holding the current sound's name.
    EXPECT_EQ (alert->getTextEditorContents ("namn"), processor.face().sound.name());
    // The key is sent through the juce::Component base. The virtual call still reaches the alert's
    // own key handling.
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // After Escape the music folder must still hold no files.
    EXPECT_EQ (musicFolder().getNumberOfChildFiles (juce::File::findFiles), 0);

    // Return saves under the typed name without its surrounding spaces; the box lists it at once.
    const auto saved = rawValues (processor);
    alert = dialog();
    ASSERT_NE (alert, nullptr);
    alert->getTextEditor ("namn")->setText ("  Min Bas  ");
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The user-sound box fills in asynchronously, so the test pumps until the single item appears.
    pumpUntil ([&] { return c.userSoundBox.getNumItems() == 1; });
    // The file name is the trimmed name followed by ".kvarnel".
    EXPECT_TRUE (musicFolder().getChildFile ("Min Bas.kvarnel").existsAsFile());
    ASSERT_EQ (c.userSoundBox.getNumItems(), 1);
    EXPECT_EQ (c.userSoundBox.getItemText (0), "Min Bas");

    // Choosing it loads it and shows "EGNA" again; choosing it again loads it again.
    for (int round = 0; round < 2; ++round)
    {
        // Presets 200 and 201 change the values in each round. Loading the saved sound must
        // therefore visibly put them back.
        processor.face().sound.applyPreset (200 + round);
        ASSERT_NE (rawValues (processor), saved);
        c.userSoundBox.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (rawValues (processor), saved);
        // The box drops back to id 0, its "EGNA" placeholder. A ComboBox notifies only when its id
        // changes, so choosing item 1 again in the next round still loads.
        EXPECT_EQ (c.userSoundBox.getSelectedId(), 0);
    }
    editor.removeFromDesktop();
}

TEST_F (EditorUse, AUserSoundShowsItsOwnNameWithNoFactoryItemChosen)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;
    // Preset 5 is item id 6, which the assertion below relies on.
    processor.face().sound.applyPreset (5);
    c.timerCallback();
    const auto factoryName = tb::presets()[5].name;
    const auto factoryValues = rawValues (processor);
    ASSERT_EQ (c.soundBox.getSelectedId(), 6);

    // A sound saved under the factory sound's own name keeps that name on loading, but it is the
    // user's: no factory item is chosen, so choosing the factory sound again applies it.
    ASSERT_TRUE (tb::saveUserSound (processor.face().sound, "Egen", musicFolder()).existsAsFile());
    c.timerCallback();
    EXPECT_EQ (c.soundBox.getSelectedId(), 0);
    EXPECT_EQ (c.shownSoundName(), "Egen");

    // A hand-written user sound that carries the factory sound's name and one parameter.
    const auto file = musicFolder().getChildFile ("Namne.kvarnel");
    file.replaceWithText ("<KVARNEL_SOUND version=\"1\" namn=\"" + factoryName
                          + "\"><PARAM id=\"brus\" value=\"0.7\"/></KVARNEL_SOUND>");
    // The factory sound is chosen and shown first, so loading the file has a selection to clear.
    processor.face().sound.applyPreset (5);
    c.timerCallback();
    ASSERT_TRUE (tb::loadUserSound (processor.face().sound, file));
    c.timerCallback();
    EXPECT_EQ (c.soundBox.getSelectedId(), 0);
    EXPECT_EQ (c.shownSoundName(), factoryName);
    // The box stands at 0, so choosing id 6 is a change that notifies, and the factory sound is
    // applied again.
    c.soundBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (processor.face().sound.index(), 5);
    EXPECT_EQ (rawValues (processor), factoryValues) << "the factory sound again";
}

TEST_F (EditorUse, SpunAndRandomisedNamesShowTheirSuffixInTheLanguage)
{
    storeLanguage ("en");
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;
    // A fixed seed makes the spin repeatable from run to run.
    processor.face().sound.setSeed (3);
    processor.face().sound.spin();
    c.timerCallback();
    // The stored name keeps the Swedish suffix. Only the name shown on screen is translated, here
    // into English.
    EXPECT_TRUE (processor.face().sound.name().endsWith (" (snurrad)")) << "stored in Swedish";
    EXPECT_TRUE (c.shownSoundName().endsWith (" (spun)")) << c.shownSoundName();
    EXPECT_FALSE (c.shownSoundName().contains ("snurrad"));

    processor.face().sound.randomize ("allt");
    c.timerCallback();
    EXPECT_TRUE (c.shownSoundName().endsWith (" (random)")) << c.shownSoundName();
}

TEST_F (EditorUse, ASaveThatFailsSaysSoAndAsksAgain)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    editor.setVisible (true);
    editor.addToDesktop (0);
    auto& c = *editor.content;
    // A plain file where the folder should be: nothing can be saved there.
    musicFolder().deleteRecursively();
    ASSERT_TRUE (musicFolder().replaceWithText ("in the way"));

    c.askSave();
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    alert->getTextEditor ("namn")->setText ("Min Bas");
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // Looks through the modal alert's children for a read-only text editor whose text contains the
    // Swedish failure message.
    const auto saysWhy = [] {
        auto* shown = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (shown == nullptr)
            return false;
        for (auto* child : shown->getChildren())
            if (auto* text = dynamic_cast<juce::TextEditor*> (child); text != nullptr && text->isReadOnly())
                if (text->getText().contains ("kunde inte sparas"))
                    return true;
        return false;
    };
    // pumpUntil returns whether the condition was met, so a dialog that never came back fails this
    // check.
    EXPECT_TRUE (pumpUntil (saysWhy)) << "the dialog is back and says why";
    alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    // The reopened dialog keeps the name the user typed.
    EXPECT_EQ (alert->getTextEditorContents ("namn"), "Min Bas");
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    editor.removeFromDesktop();
}

TEST_F (EditorUse, TheNameBoxTakesNoMoreBytesThanAFileNameHolds)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    editor.setVisible (true);
    editor.addToDesktop (0);
    editor.content->askSave();
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    auto* name = alert->getTextEditor ("namn");
    name->setText ({});
    // 400 copies of a two-byte character make 800 bytes of input. The field must cut it down to
    // exactly kLongestNameBytes.
    name->insertTextAtCaret (juce::String::repeatedString (utf8 ("\xc3\xa5"), 400)); // two bytes each
    EXPECT_EQ (name->getText().getNumBytesAsUTF8(), tb::kLongestNameBytes);
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    editor.removeFromDesktop();
}

// Presses the language button twice. Each press must store the other language and rebuild the
// content in its default state.
TEST_F (EditorUse, LanguageButtonTwiceComesBackRebuiltTwice)
{
    storeLanguage ("sv");
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    // lage() is false under "sv". After the first click it must turn true, as checked below.
    EXPECT_FALSE (sprak::lage());
    EXPECT_EQ (editor.content->tabs[1].getButtonText(), utf8 ("RÖRELSE"));

    const char* expectedStored[] = { "en", "sv" };
    const char* expectedTab[] = { "MOVEMENT", "RÖRELSE" };
    for (int click = 0; click < 2; ++click)
    {
        auto& old = *editor.content;
        // The old content is tagged with a property. The tag's absence later proves the content
        // was replaced and not just relabelled.
        old.getProperties().set ("replaced", true);
        // The effects tab is opened and the overlay shown, so that a rebuilt content can be told
        // apart by its defaults: motor page, no overlay.
        old.tabs[2].triggerClick();
        old.logo.onClick();
        ASSERT_TRUE (pumpUntil ([&] { return old.fxPage.isVisible(); }));

        editor.languageButton.triggerClick();
        // The rebuild happens after the click returns, so the test pumps until the content lacks
        // the tag.
        pumpUntil ([&] { return ! editor.content->getProperties().contains ("replaced"); });
        auto& c = *editor.content;
        EXPECT_FALSE (c.getProperties().contains ("replaced")) << "content not rebuilt";
        EXPECT_EQ (storedLanguage(), expectedStored[click]);
        EXPECT_EQ (sprak::lage(), click == 0);
        EXPECT_EQ (c.tabs[1].getButtonText(), utf8 (expectedTab[click]));
        EXPECT_TRUE (c.tabs[0].getToggleState());
        EXPECT_TRUE (c.motorPage.isVisible());
        EXPECT_FALSE (c.fxPage.isVisible());
        EXPECT_FALSE (c.about.isVisible());
        // At the default size of 1100 the content's transform is scale 1.
        EXPECT_EQ (c.getTransform(), juce::AffineTransform::scale (1.0f));
    }
}

TEST_F (EditorUse, TabsShowOnePageAtATimeAndTheOverlayClosesOnAClick)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;
    // Tabs are clicked in the order 2, 1, 0, so every step switches away from the page shown
    // before it.
    for (int i : { 2, 1, 0 })
    {
        c.tabs[i].triggerClick();
        pumpUntil ([&] { return c.tabs[i].getToggleState(); });
        EXPECT_EQ (c.motorPage.isVisible(), i == 0);
        EXPECT_EQ (c.motionPage.isVisible(), i == 1);
        EXPECT_EQ (c.fxPage.isVisible(), i == 2);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ (c.tabs[t].getToggleState(), t == i);
    }

    EXPECT_FALSE (c.about.isVisible());
    // A mouse-up on the logo opens the overlay. It becomes the topmost child and catches points
    // over the pages.
    c.logo.mouseUp (mouseEventAt (c.logo, { 30.0f, 30.0f }));
    EXPECT_TRUE (c.about.isVisible());
    EXPECT_EQ (c.getIndexOfChildComponent (&c.about), c.getNumChildComponents() - 1);
    EXPECT_EQ (c.getComponentAt (600, 400), &c.about); // it covers the pages while open
    // The subtitle ends in " · v" followed by KVARNEL_VERSION.
    EXPECT_TRUE (c.about.subtitle.endsWith (juce::String::fromUTF8 (" · v") + KVARNEL_VERSION)) << "the build's own version";
    // A right-button press anywhere on the overlay closes it.
    c.about.mouseDown (mouseEventAt (c.about, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (c.about.isVisible());
}

namespace
{
/** Counts how often the macro knobs are drawn: they lie outside the logo and the meter, so a
    tick that repaints only those two never draws them. */
struct CountingLookAndFeel : ArmLnF
{
    // Counts each knob drawing and then draws it as the base look does. The test only reads drawn
    // and resets it.
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float position,
                           float startAngle,
                           float endAngle,
                           juce::Slider& slider) override
    {
        ++drawn;
        ArmLnF::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
    }
    int drawn = 0;
};
} // namespace

TEST_F (EditorUse, TheTickRepaintsOnlyTheLogoAndTheMeter)
{
    // It is declared before the editor, so it is destroyed after the sliders that point at it.
    CountingLookAndFeel counting;
    KvarnelProcessor processor;
    MeterFace meters (processor);
    KvarnelEditor editor (meters.face);
    editor.setVisible (true);
    // A real peer with a title bar makes actual paints happen, so the counter sees real drawing.
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    for (auto& macro : editor.content->macroKnobs)
        macro->knob.slider.setLookAndFeel (&counting);
    // Eight drawings means each macro knob has been painted at least once.
    ASSERT_TRUE (pumpUntil ([&] { return counting.drawn >= 8; })) << "the window was never painted";
    // The first tick takes up the current sound and repaints the macros once; that is not
    // what is counted here.
    ASSERT_TRUE (pumpUntil ([&] { return editor.content->seenGeneration == processor.face().sound.generation(); }));
    // Pumping lets the repaints already queued finish before the counter is cleared.
    pumpMessages (100);

    counting.drawn = 0;
    meters.shown.outputPeak = 0.8f; // a moving meter and a turning logo
    for (int tick = 0; tick < 10; ++tick)
    {
        editor.content->timerCallback();
        // Each manual tick is followed by one timer interval of message pumping, so any repaint it
        // queued would be drawn.
        pumpMessages (KvarnelContent::kTimerMs);
    }
    EXPECT_EQ (counting.drawn, 0);

    // A new sound changes the generation. The next tick must then redraw all eight knobs.
    processor.face().sound.applyPreset (42); // a new sound repaints everything
    EXPECT_TRUE (pumpUntil ([&] { return counting.drawn >= 8; }));

    for (auto& macro : editor.content->macroKnobs)
        macro->knob.slider.setLookAndFeel (nullptr);
    editor.removeFromDesktop();
}

// Checks that a size chosen in one editor is used by the next one. It also checks that stored size
// values are clamped or rejected.
TEST_F (EditorLayout, NewEditorsOpenAtTheSizeTheUserLastChose)
{
    KvarnelProcessor processor;
    {
        KvarnelEditor editor (processor.face());
        EXPECT_EQ (editor.getWidth(), 1100) << "nothing stored yet";
        editor.setSize (1320, 864);
        // The size is stored before the editor leaves the scope. The next editor built from the
        // same processor reads it back.
        editor.rememberSize();
    }
    KvarnelEditor reopened (processor.face());
    EXPECT_EQ (reopened.getWidth(), 1320);
    EXPECT_EQ (reopened.getHeight(), 864);

    struct Case
    {
        const char* stored;
        int width;
    };
    // The stored value acts as a percentage of 1100, kept within 825..1650. For example, "90"
    // gives 990, "200" is held at 1650 and "10" is raised to 825. Text that is not a usable number
    // leaves 1100.
    for (const auto& [stored, width] : { Case { "150", 1650 },
                                         Case { "200", 1650 },
                                         Case { "10", 825 },
                                         Case { "90", 990 },
                                         Case { "abc", 1100 },
                                         Case { "-50", 1100 },
                                         Case { "1e9", 1100 },
                                         Case { "99999999999", 1100 },
                                         Case { "nan", 1100 },
                                         Case { "", 1100 } })
    {
        // The "storlek" value is written straight into the settings file and saved before each
        // editor is built.
        juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
        settings.setValue ("storlek", stored);
        settings.saveIfNeeded();
        KvarnelEditor editor (processor.face());
        EXPECT_EQ (editor.getWidth(), width) << stored;
    }
    // Writing the size must not disturb the stored language.
    EXPECT_EQ (storedLanguage(), "sv") << "the language stays as it was";
}

TEST_F (EditorUse, ThePlayingPanelTurnsMpeOnAndLoadsAndResetsTunings)
{
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& c = *editor.content;
    auto& panel = c.playing;
    c.playingButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panel.isVisible(); }));

    // MPE from the panel: the lower zone with all fifteen members at 48 semitones.
    panel.mpeButton.triggerClick();
    // MPE state is read from the processor's face, and the test pumps until the click has reached
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return processor.face().mpe.load().on; }));
    EXPECT_EQ (processor.face().mpe.load().lowerMembers, 15);
    // The panel's zone text must name both the member count of 15 and the 48-semitone range.
    EXPECT_TRUE (panel.zoneText().contains ("15") && panel.zoneText().contains ("48")) << panel.zoneText();
    panel.mpeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! processor.face().mpe.load().on; }));

    // A scale, then a mapping onto it; a bad file says why and changes nothing; reset.
    const auto folder = home.getChildFile ("skalor");
    folder.createDirectory();
    // A five-step scale, a mapping file and a scale with a negative step are written into a folder
    // under the test's home directory.
    folder.getChildFile ("pelog.scl").replaceWithText ("Pelog\n5\n120.0\n270.0\n540.0\n670.0\n1200.0\n");
    folder.getChildFile ("432.kbm").replaceWithText ("0\n0\n127\n60\n69\n432.0\n0\n");
    folder.getChildFile ("trasig.scl").replaceWithText ("Trasig\n2\n-3/2\n2/1\n");
    panel.loadScale (folder.getChildFile ("pelog.scl"));
    // An empty problem means the scale was accepted.
    EXPECT_EQ (panel.problem, "");
    panel.loadMapping (folder.getChildFile ("432.kbm"));
    EXPECT_EQ (panel.tuningText(), utf8 ("pelog.scl · 432.kbm"));
    panel.loadScale (folder.getChildFile ("trasig.scl"));
    EXPECT_NE (panel.problem, "");
    // The rejected scale sets a problem but leaves the earlier scale in force.
    EXPECT_EQ (processor.face().tuning.current().scaleName, "pelog.scl");
    panel.resetButton.triggerClick();
    // Reset is applied through the face, so the test pumps until equal temperament is back.
    ASSERT_TRUE (pumpUntil ([&] { return processor.face().tuning.current().isEqualTemperament(); }));

    // A mapping alone retunes twelve equal steps.
    panel.loadMapping (folder.getChildFile ("432.kbm"));
    // A mapping loaded with no scale keeps the "12-TET" scale name.
    EXPECT_EQ (processor.face().tuning.current().scaleName, "12-TET");
    EXPECT_EQ (processor.face().tuning.current().mappingName, "432.kbm");

    // Escape closes the playing panel.
    panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel.isVisible());
}
