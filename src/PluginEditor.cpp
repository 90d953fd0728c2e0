/*
 * Builds the plugin window in two layers: KvarnelContent lays out and drives every control at a
 * fixed 1100 × 720 design size, and KvarnelEditor owns the look, scales that content to the
 * window's width and builds it anew after a language switch. Controls write to the processor
 * through face. A 33 ms timer reads back the sound's generation counter, the undo state, the
 * quality and the meters, so the header follows changes made by the host or the browser. Keyboard
 * focus runs through a custom traverser and is handed away before teardown. The window's size is
 * kept as a percentage in the user's settings file when the resize corner is let go.
 */
#include "PluginEditor.h"

#include "ProcessorFace.h"
#include "UserSettings.h"
#include "ui/FocusOrder.h"
#include "sounds/Presets.h"
#include "sounds/SoundVariation.h"
#include "sounds/UserSounds.h"

#include <cstring>

using namespace ArmColours;

namespace
{
// Shared by the three page tabs, so toggling one tab untoggles the other two.
constexpr int kTabRadioGroup = 77;


/** A sound's name as shown: a spun or randomised sound's suffix in the current language. */
juce::String shownName (const juce::String& stored)
{
    // Only a suffix that follows a space is swapped: its characters are dropped, the space stays
    // and the translated suffix is appended. Any other name comes back unchanged.
    for (const char* suffix : { tb::kSpunSuffix, tb::kRandomSuffix })
        if (stored.endsWith (juce::String (" ") + suffix))
            return stored.dropLastCharacters (static_cast<int> (std::strlen (suffix))) + sprak::tr (suffix);
    return stored;
}

/** Keeps a typed sound name within the bytes a file name can hold. */
struct NameByteLimit : juce::TextEditor::InputFilter
{
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        // Bytes that stay once the typed input replaces the highlighted selection.
        const auto kept = editor.getText().getNumBytesAsUTF8() - editor.getHighlightedText().getNumBytesAsUTF8();
        // The input is cut to the room left under kLongestNameBytes. The min keeps that room at
        // zero rather than negative: with a limit of 64 and 70 bytes kept, the room is 64 − 64 = 0
        // and nothing more is accepted.
        return tb::firstBytes (newInput, tb::kLongestNameBytes - std::min (kept, tb::kLongestNameBytes));
    }
};

// The sound bar shows indexes outside the factory catalogue by their free name rather than as a
// chosen item.
bool isFactoryIndex (int index) { return index >= 0 && index < static_cast<int> (tb::presets().size()); }
} // namespace

//==============================================================================
namespace
{
/** A click on the background (a page, a card, a caption) leaves the keys where they are, with
    the standalone's keyboard or the control that has them; the framework would otherwise hand
    them to the first control of the page. Only a control takes the keys when clicked. */
void leaveKeysOnBackgroundClicks (juce::Component& parent)
{
    // Recurses only into children that don't want the keys, so a control's own subtree keeps its
    // click-to-focus behaviour.
    parent.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : parent.getChildren())
        if (! child->getWantsKeyboardFocus())
            leaveKeysOnBackgroundClicks (*child);
}
} // namespace

// Wires each control to face and fills the boxes. The pages, browser, playing panel and about
// overlay are added hidden until shown. The constructor then syncs the sound bar and starts the
// timer; showPage and syncPresetUi come after the children are added because they set their
// visibility and contents.
KvarnelContent::KvarnelContent (tb::ProcessorFace& p)
    : face { p }, motorPage (p), motionPage (p), fxPage (p), browser (p), playing (p)
{
    logo.onClick = [this] { about.open(); };
    about.setWantsKeyboardFocus (true);
    // Makes Tab traversal inside this component go through createKeyboardFocusTraverser.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    categoryBox.addItemList (tb::presetCategories(), 1);
    categoryBox.onChange = [this] { fillPresets(); };
    categoryBox.setTooltip (sprak::tr ("Kategori"));

    soundBox.onChange = [this] {
        // Item ids are the catalogue index + 1 because id 0 means nothing chosen; a cleared box
        // reports 0 and applies nothing.
        if (const int id = soundBox.getSelectedId(); id > 0)
            face.sound.applyPreset (id - 1);
    };

    browseButton.setButtonText (swedish ("SÖK"));
    browseButton.setTooltip (sprak::tr ("Sök bland alla ljud, fabrikens och dina egna (Ctrl+F eller /)"));
    browseButton.onClick = [this] { browser.open(); };

    playingButton.setButtonText (swedish ("SPELSÄTT"));
    playingButton.setTooltip (sprak::tr ("Spelsätt: MPE och stämning"));
    playingButton.onClick = [this] {
        // Closes the browser before the playing panel opens, so the two overlays over the page
        // area are not shown at once.
        browser.close (true);
        playing.open();
    };

    previousButton.onClick = [this] { face.sound.previous(); };
    nextButton.onClick = [this] { face.sound.next(); };

    spinButton.setColour (juce::TextButton::buttonColourId, sodium);
    spinButton.setColour (juce::TextButton::textColourOffId, ground);
    spinButton.setTooltip (
        sprak::tr ("SNURRA: ett nytt ljud ur ett slumpat fabriksljud. Alltid inom gränser som låter bra."));
    spinButton.onClick = [this] { face.sound.spin(); };

    randomizeButton.setColour (juce::TextButton::buttonColourId, sodium.withAlpha (static_cast<juce::uint8> (0x4c)));
    randomizeButton.setTooltip (
        sprak::tr ("Slumpa allt, inom gränser som låter bra. Makrona behålls. ÅNGRA tar tillbaka."));
    randomizeButton.onClick = [this] { face.sound.randomize ("allt"); };

    undoButton.setButtonText (sprak::tr ("ÅNGRA"));
    undoButton.setTooltip (sprak::tr ("Tillbaka till hur det var före senaste slumpen, SNURRA eller presetet."));
    undoButton.onClick = [this] { face.sound.undo(); };

    // Item ids follow the QualityChoice order plus one, matching the cast in onChange and the id
    // picked from face.quality.choice(). fromUTF8 is needed because the literals hold non-ASCII
    // letters.
    for (const char* choice : { "STANDARD", "HÖG", "HÖG VID RENDERING" })
        qualityBox.addItem (sprak::tr (juce::String::fromUTF8 (choice)), qualityBox.getNumItems() + 1);
    qualityBox.setTitle (sprak::tr ("KVALITET"));
    qualityBox.setTooltip (sprak::tr (
        "Kvalitet. STANDARD: lätt för datorn. HÖG: ingen vikning i diskanten, till ungefär dubbla kostnaden. HÖG VID RENDERING: spelar STANDARD och renderar HÖG. Sparas med projektet."));
    // Set without notification so that building the box doesn't call choose.
    qualityBox.setSelectedId (static_cast<int> (face.quality.choice()) + 1, juce::dontSendNotification);
    qualityBox.onChange = [this] {
        if (const int id = qualityBox.getSelectedId(); id > 0)
            face.quality.choose (static_cast<tb::QualityChoice> (id - 1));
    };

    saveButton.setTooltip (sprak::tr ("Spara ljudet i Musik/Ragnvolt/KVARNEL Presets."));
    saveButton.onClick = [this] { askSave(); };

    userSoundBox.setTextWhenNothingSelected ("EGNA");
    userSoundBox.setTextWhenNoChoicesAvailable (
        sprak::tr ("Inga egna ljud än. SPARA lägger dem i Musik/Ragnvolt/KVARNEL Presets."));
    userSoundBox.onChange = [this] {
        const int id = userSoundBox.getSelectedId();
        // The bounds check keeps a stale or zero id from indexing userSoundFiles.
        if (id >= 1 && id <= userSoundFiles.size())
            tb::loadUserSound (face.sound, userSoundFiles[id - 1]);
        // Goes back to nothing chosen after every pick, so the box works as a menu and picking the
        // same file again still fires onChange.
        userSoundBox.setSelectedId (0, juce::dontSendNotification);
    };
    listUserSoundFiles();

    for (int i = 0; i < 8; ++i)
    {
        macroKnobs[i] = std::make_unique<MacroKnob> (i);
        auto& knob = macroKnobs[i]->knob;
        // Attached to parameters makro1 … makro8. syncPresetUi attaches them again with the
        // sound's own captions.
        knob.attach (face, "makro" + juce::String (i + 1), "MAKRO " + juce::String (i + 1));
        // Even knobs get sodium and odd knobs cold, so neighbours alternate.
        knob.slider.setColour (juce::Slider::rotarySliderFillColourId, i % 2 == 0 ? sodium : cold);
    }

    const char* tabNames[] = { "MOTOR", "RÖRELSE", "EFFEKTER" };
    for (int i = 0; i < 3; ++i)
    {
        tabs[i].setButtonText (sprak::tr (juce::String::fromUTF8 (tabNames[i])));
        tabs[i].setRadioGroupId (kTabRadioGroup);
        tabs[i].setClickingTogglesState (true);
        // i is captured by value, so each tab shows its own page.
        tabs[i].onClick = [this, i] { showPage (i); };
    }

    for (juce::Component* child : std::initializer_list<juce::Component*> { &logo,
                                                                            &categoryBox,
                                                                            &soundBox,
                                                                            &previousButton,
                                                                            &nextButton,
                                                                            &browseButton,
                                                                            &spinButton,
                                                                            &randomizeButton,
                                                                            &qualityBox,
                                                                            &playingButton,
                                                                            &undoButton,
                                                                            &saveButton,
                                                                            &userSoundBox })
        addAndMakeVisible (child);
    for (auto& knob : macroKnobs)
        addAndMakeVisible (*knob);
    for (auto& tab : tabs)
        addAndMakeVisible (tab);
    // Added hidden; showPage makes exactly one page visible.
    addChildComponent (motorPage);
    addChildComponent (motionPage);
    addChildComponent (fxPage);
    // Set without notification, so showPage is called directly to match it.
    tabs[0].setToggleState (true, juce::dontSendNotification);
    showPage (0);
    addChildComponent (browser);
    addChildComponent (playing);
    addChildComponent (about);

    syncPresetUi();
    undoButton.setEnabled (face.sound.hasUndo());
    // Runs after every child is added, because it only walks the children present at the time.
    leaveKeysOnBackgroundClicks (*this);
    startTimer (kTimerMs);
    // Focus changes anywhere repaint this component so the outline in paintOverChildren follows
    // the keys; the destructor removes the listener first.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KvarnelContent::~KvarnelContent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Otherwise the framework hands the keys from each deleted control to the next one in the
    // focus order, which walks controls already gone.
    tearingDown = true;
    // Runs after tearingDown is set, so any traversal during the hand-off gets an empty order.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
}

std::vector<juce::Component*> KvarnelContent::focusOrder()
{
    // Empty while tearing down, so no traversal reaches controls already destroyed.
    if (tearingDown)
        return {};
    const Page* visible = nullptr;
    // If more than one page were visible, the last one would win; showPage keeps it to one.
    for (int i = 0; i < 3; ++i)
        if (page (i).isVisible())
            visible = &page (i);
    // Passes the visible page and the full list of pages and overlays to readingOrder.
    return readingOrder (*this, visible, { &motorPage, &motionPage, &fxPage, &browser, &playing, &about });
}

std::unique_ptr<juce::ComponentTraverser> KvarnelContent::createKeyboardFocusTraverser()
{
    // The lambda asks focusOrder on every traversal, so Tab follows whichever page is visible at
    // that moment.
    return std::make_unique<ListTraverser> ([this] { return focusOrder(); });
}

bool KvarnelContent::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the about overlay first; every other key is tried as a browser shortcut.
    if (key == juce::KeyPress::escapeKey && about.isVisible())
    {
        about.setVisible (false);
        return true;
    }
    return opensBrowser (key);
}

bool KvarnelContent::opensBrowser (const juce::KeyPress& key)
{
    // Accepts Ctrl+F, or a typed '/' with neither Ctrl nor Alt held; Shift is not checked.
    if (key != juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0)
        && ! (key.getTextCharacter() == '/' && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown()))
        return false;
    // Closes the other overlays before opening the browser, so only the browser shows.
    about.setVisible (false);
    playing.close();
    browser.open();
    return true;
}

void KvarnelContent::globalFocusChanged (juce::Component*) { repaint(); }

void KvarnelContent::paintOverChildren (juce::Graphics& g)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A value entry belongs to its slider: the slider keeps the outline.
    if (focused != nullptr && dynamic_cast<ParamSlider*> (focused->getParentComponent()) != nullptr)
        focused = focused->getParentComponent();
    // No outline when focus is outside this component, on something hidden, or while the about
    // overlay covers everything.
    if (focused == nullptr || ! isParentOf (focused) || ! focused->isShowing() || about.isVisible())
        return;
    // The focused control's bounds in this component's coordinates, grown by 2 pixels on each
    // side.
    const auto area = getLocalArea (focused, focused->getLocalBounds()).expanded (2).toFloat();
    g.setColour (ArmColours::sodium);
    g.drawRoundedRectangle (reducedByHalf (area), 4.0f, 1.0f);
}

Page& KvarnelContent::page (int index)
{
    // Any index other than 0 or 1 gives fxPage.
    return index == 0 ? static_cast<Page&> (motorPage) : index == 1 ? static_cast<Page&> (motionPage) : fxPage;
}

void KvarnelContent::showPage (int index)
{
    for (int i = 0; i < 3; ++i)
        page (i).setVisible (i == index);
}

void KvarnelContent::listUserSoundFiles()
{
    userSoundFiles = tb::listUserSounds (tb::userSoundFolder());
    userSoundBox.clear (juce::dontSendNotification);
    // Item ids i + 1 match positions in userSoundFiles, which userSoundBox.onChange relies on.
    for (int i = 0; i < userSoundFiles.size(); ++i)
        userSoundBox.addItem (userSoundFiles[i].getFileNameWithoutExtension(), i + 1);
}

void KvarnelContent::fillPresets()
{
    soundBox.clear (juce::dontSendNotification);
    const auto category = categoryBox.getText();
    const auto& catalogue = tb::presets();
    // Compares the translated category with the box's text, as syncPresetUi does, and keeps
    // catalogue index + 1 as the id.
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (sprak::tr (catalogue[i].category) == category)
            soundBox.addItem (catalogue[i].name, static_cast<int> (i) + 1);

    // The current sound is selected only if it is a factory sound of this category; otherwise the
    // box is left with nothing chosen.
    const int current = face.sound.index();
    if (isFactoryIndex (current) && sprak::tr (catalogue[static_cast<size_t> (current)].category) == category)
        soundBox.setSelectedId (current + 1, juce::dontSendNotification);
}

juce::String KvarnelContent::shownSoundName() const
{
    // The nothing-selected text holds the free name that syncPresetUi sets for a sound outside the
    // catalogue.
    return soundBox.getSelectedId() != 0 ? soundBox.getText() : soundBox.getTextWhenNothingSelected();
}

void KvarnelContent::syncPresetUi()
{
    const auto sound = face.sound.identity();
    const int current = sound.index;
    if (! isFactoryIndex (current))
    {
        // Free text with no item chosen: setText would choose a factory item of the same name.
        soundBox.setSelectedId (0, juce::dontSendNotification);
        soundBox.setTextWhenNothingSelected (shownName (sound.name));
        soundBox.repaint();
    }
    else
    {
        const auto category = sprak::tr (tb::presets()[static_cast<size_t> (current)].category);
        // The sound box is refilled only when the category changes, not on every sync.
        if (categoryBox.getText() != category)
        {
            categoryBox.setText (category, juce::dontSendNotification);
            fillPresets();
        }
        soundBox.setSelectedId (current + 1, juce::dontSendNotification);
    }

    // Each knob is attached again with the sound's macro caption, or "MAKRO n" when the caption is
    // empty, e.g. k = 2 gives "MAKRO 3".
    for (int k = 0; k < 8; ++k)
    {
        auto caption = sound.macroNames[(size_t) k];
        if (caption.isEmpty())
            caption = "MAKRO " + juce::String (k + 1);
        macroKnobs[k]->knob.attach (face, "makro" + juce::String (k + 1), caption);
    }
}

void KvarnelContent::askSave (const juce::String& typed, bool afterFailure)
{
    // The dialog is owned by saveDialog, not by the modal manager: the last argument of
    // enterModalState is false, so it is not deleted when dismissed.
    saveDialog = std::make_unique<juce::AlertWindow> (
        sprak::tr ("Spara ljud"), sprak::tr ("Vad ska ljudet heta?"), juce::MessageBoxIconType::NoIcon, this);
    auto& window = *saveDialog;
    // A window of its own takes no look from the editor unless given it.
    window.setLookAndFeel (&getLookAndFeel());
    if (afterFailure)
        window.addTextBlock (
            sprak::tr ("Ljudet kunde inte sparas i Musik/Ragnvolt/KVARNEL Presets. Pröva ett annat namn."));
    // The first time it shows the current sound's name; after a failure it shows the name the user
    // typed.
    window.addTextEditor ("namn", afterFailure ? typed : face.sound.name(), {}, false);
    // Names that fit a file name are all a user can type.
    window.getTextEditor ("namn")->setInputFilter (new NameByteLimit(), true);
    // Result 1 (Return) saves and 0 (Escape) cancels; the callback checks for 1.
    window.addButton (sprak::tr ("SPARA"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton (sprak::tr ("AVBRYT"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The content can be destroyed, for example by a language switch in byggPanel, while the
    // dialog is open.
    juce::Component::SafePointer<KvarnelContent> safeThis (this);
    window.enterModalState (true,
                            juce::ModalCallbackFunction::create ([safeThis] (int result) {
                                if (safeThis == nullptr || safeThis->saveDialog == nullptr)
                                    return;
                                // The name is read before reset, because reset destroys the text
                                // editor that holds it.
                                const auto name = safeThis->saveDialog->getTextEditorContents ("namn").trim();
                                safeThis->saveDialog.reset();
                                if (result != 1)
                                    return;
                                // An empty File means the save failed.
                                if (tb::saveUserSound (safeThis->face.sound, name, tb::userSoundFolder())
                                    == juce::File())
                                {
                                    // Asked again after this dialog has gone, never silently closed.
                                    juce::MessageManager::callAsync ([safeThis, name] {
                                        if (safeThis != nullptr)
                                            safeThis->askSave (name, true);
                                    });
                                    return;
                                }
                                safeThis->listUserSoundFiles(); // the new sound shows at once
                            }),
                            false);
}

void KvarnelContent::resized()
{
    // Everything is placed in fixed design pixels; KvarnelEditor scales the whole component with a
    // transform.
    logo.setBounds (12, 8, 230, 54);
    categoryBox.setBounds (256, 18, 110, 28);
    soundBox.setBounds (372, 18, 206, 28);
    previousButton.setBounds (582, 18, 28, 28);
    nextButton.setBounds (614, 18, 28, 28);
    browseButton.setBounds (646, 18, 48, 28);
    spinButton.setBounds (700, 14, 100, 36);
    saveButton.setBounds (808, 18, 70, 28);
    userSoundBox.setBounds (884, 18, 110, 28);
    for (int i = 0; i < 8; ++i)
        macroKnobs[i]->setBounds (122 + 122 * i, 78, 70, 72);
    for (int i = 0; i < 3; ++i)
        tabs[i].setBounds (12 + 112 * i, 166, 106, 26);
    qualityBox.setBounds (606, 166, 174, 26);
    playingButton.setBounds (786, 166, 110, 26);
    randomizeButton.setBounds (902, 166, 110, 26);
    undoButton.setBounds (1016, 166, 72, 26);
    for (int i = 0; i < 3; ++i)
        page (i).setBounds (5, 198, 1090, 516);
    // The browser starts at y 166, so it covers the tab row as well as the page area that the
    // pages and the playing panel share.
    browser.setBounds (5, 166, 1090, 548);
    playing.setBounds (5, 198, 1090, 516);
    about.setBounds (getLocalBounds());
}

void KvarnelContent::paint (juce::Graphics& g)
{
    g.fillAll (ground);
    drawPanel (g, *this, macroStripArea, {}, {});
    label (g,
           *this,
           { macroStripArea.getX() + 14, macroStripArea.getY(), 70, macroStripArea.getHeight() },
           "MAKRON",
           sodium,
           12.0f,
           juce::Justification::centredLeft);

    g.setColour (raised);
    g.fillRoundedRectangle (meterArea.toFloat(), 4.0f);
    const float peak = face.meters.outputPeak.load();
    const float p = peak > 0.0f ? std::min (peak, 1.0f) : 0.0f; // NaN fails the test: 0
    // The bar turns concrete above 95 % of full scale.
    g.setColour ((p > 0.95f ? concrete : cold).withAlpha (static_cast<juce::uint8> (0xd9)));
    g.fillRoundedRectangle (
        juce::Rectangle<int> (meterArea.getX() + 3,
                              meterArea.getY() + 3,
                              std::max (static_cast<int> (static_cast<float> (meterArea.getWidth() - 6) * p), 0),
                              std::max (meterArea.getHeight() - 6, 0))
            .toFloat(),
        3.0f);
    label (g,
           *this,
           meterArea,
           juce::String (face.meters.activeVoices.load()) + sprak::tr (" röster"),
           text,
           9.5f,
           juce::Justification::centred);
    // Negative load is clamped to 0; a load of 0.123 shows as "DSP 12 %".
    label (g,
           *this,
           loadArea,
           "DSP " + juce::String (juce::roundToInt (100.0f * std::max (face.meters.dspLoad.load(), 0.0f))) + " %",
           muted,
           8.0f,
           juce::Justification::centred);
    label (g, *this, { 500, 166, 100, 26 }, "KVALITET", muted, 10.0f, juce::Justification::centredRight);
    // The sound's name above the sound bar, with a translated suffix.
    label (g, *this, { 360, 4, 400, 12 }, shownName (face.sound.name()), muted, 9.0f, juce::Justification::centredLeft);
}

void KvarnelContent::timerCallback()
{
    // seenGeneration starts at −1, so the first tick resyncs unless the sound reports −1 itself.
    if (const int generation = face.sound.generation(); generation != seenGeneration)
    {
        seenGeneration = generation;
        syncPresetUi();
        repaint();
    }
    undoButton.setEnabled (face.sound.hasUndo());
    // A project restored by the host may bring another quality.
    if (const int shown = static_cast<int> (face.quality.choice()) + 1; qualityBox.getSelectedId() != shown)
        qualityBox.setSelectedId (shown, juce::dontSendNotification);
    // The logo turns 0.02 per tick plus a quarter of the peak; a peak of 0.8 gives 0.22 per tick.
    logo.phase += 0.25f * face.meters.outputPeak.load() + 0.02f;
    logo.repaint();
    // Only the meter and load areas are repainted, clipped to the component's bounds.
    repaint (meterArea.getUnion (loadArea).getIntersection (getLocalBounds()));
}

//==============================================================================
KvarnelEditor::KvarnelEditor (tb::ProcessorFace& p)
    : juce::AudioProcessorEditor (p.parameters.processor), face { p }
{
    // The look is set before byggPanel so the first content is built under it.
    setLookAndFeel (&lookAndFeel);
    sprak::bestamSprak();
    byggPanel();

    languageButton.accentColour = sodium;
    languageButton.onClick = [this] {
        sprak::vaxlaSprak();
        juce::Component::SafePointer<KvarnelEditor> safeThis (this);
        // The rebuild runs later on the message thread, and the SafePointer skips it if the editor
        // has been deleted by then.
        juce::MessageManager::callAsync ([safeThis] {
            if (safeThis != nullptr)
                safeThis->byggPanel();
        });
    };
    addAndMakeVisible (languageButton);

    setResizable (true, true);
    // 825 … 1650 × 540 … 1080 is 75 … 150 % of the 1100 × 720 design size.
    setResizeLimits (825, 540, 1650, 1080);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (KvarnelContent::kDesignWidth)
                                           / KvarnelContent::kDesignHeight);
    if (resizableCorner != nullptr)
        resizableCorner->addMouseListener (&cornerRelease, false);
    const int width = rememberedWidth();
    // Height follows width at the design ratio: 1375 wide gives 1375 × 720 / 1100 = 900.
    setSize (width, juce::roundToInt (width * static_cast<double> (KvarnelContent::kDesignHeight) / KvarnelContent::kDesignWidth));
}

KvarnelEditor::~KvarnelEditor()
{
    // The listener is removed before the corner and cornerRelease are destroyed.
    if (resizableCorner != nullptr)
        resizableCorner->removeMouseListener (&cornerRelease);
    // Cleared before the lookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
}

namespace
{
const juce::String kSizeKey ("storlek"); // percent of the design size
constexpr double kSmallestPercent = 75.0, kLargestPercent = 150.0;
} // namespace

void KvarnelEditor::rememberSize() const
{
    juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
    // Stored with one decimal: a 1375-pixel-wide window gives "125.0".
    settings.setValue (kSizeKey, juce::String (100.0 * getWidth() / KvarnelContent::kDesignWidth, 1));
    settings.saveIfNeeded();
}

int KvarnelEditor::rememberedWidth()
{
    juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
    const auto stored = settings.getValue (kSizeKey).trim();
    // Anything but a plain number, or one no window could be, is no size at all.
    const bool plainNumber = stored.isNotEmpty() && stored.length() <= 12 && stored.containsOnly ("0123456789.")
                             && stored.indexOfChar ('.') == stored.lastIndexOfChar ('.');
    const double percent = plainNumber ? stored.getDoubleValue() : 0.0;
    // Zero, anything above 1000 and a refused string fall back to the design width; the rest is
    // clamped: "200" gives 150 % = 1650 pixels, "50" gives 75 % = 825.
    if (! (percent > 0.0 && percent <= 1000.0))
        return KvarnelContent::kDesignWidth;
    return juce::roundToInt (KvarnelContent::kDesignWidth * juce::jlimit (kSmallestPercent, kLargestPercent, percent) / 100.0);
}

void KvarnelEditor::byggPanel()
{
    // The old content is destroyed before the new one is built, so only one content listens for
    // focus and runs its timer.
    content.reset();
    content = std::make_unique<KvarnelContent> (face);
    sprak::oversattAllt (*content);
    addAndMakeVisible (*content);
    // The content is always laid out at design size; resized scales it.
    content->setBounds (0, 0, KvarnelContent::kDesignWidth, KvarnelContent::kDesignHeight);
    // Kept above the content, which was added after it.
    languageButton.toFront (false);
    languageButton.repaint();
    // Skipped while the size is still zero during construction; the later setSize triggers
    // resized.
    if (getWidth() > 0)
        resized();
}

void KvarnelEditor::resized()
{
    // A uniform scale from the width ratio; the fixed aspect ratio makes the height match. 825
    // pixels gives 0.75.
    const auto scale = juce::AffineTransform::scale (static_cast<float> (getWidth()) / KvarnelContent::kDesignWidth);
    if (content != nullptr)
        content->setTransform (scale);
    // Placed in design coordinates and scaled by the same transform as the content.
    languageButton.setBounds (200, 18, 38, 14);
    languageButton.setTransform (scale);
}
