#pragma once

#include "sprak/Sprak.h"
#include "ui/AboutPanel.h"
#include "ui/ArmLnF.h"
#include "ui/LanguageButton.h"
#include "ui/Controls.h"
#include "ui/FxPage.h"
#include "ui/MotionPage.h"
#include "ui/MotorPage.h"
#include "ui/PlayingPanel.h"
#include "ui/SoundBrowser.h"
#include "ui/Visualisers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tb
{
struct ProcessorFace;
}

/** Everything inside the window, in 1100 × 720 design pixels: the header with the sound bar and
    meter, the macro strip, the page tabs with their pages, the sound browser over the pages and
    the about overlay. Built anew
    for every language. */
class KvarnelContent : public juce::Component, private juce::Timer, private juce::FocusChangeListener
{
public:
    explicit KvarnelContent (tb::ProcessorFace& face);
    ~KvarnelContent() override;

    void paint (juce::Graphics& g) override;
    /** The outline of the control that has the keys. */
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** Ctrl+F, or "/" where no text field has the keys, opens the sound browser; true when the
        key did. */
    bool opensBrowser (const juce::KeyPress& key);

    /** Tab and Shift-Tab: the controls of the visible page in reading order, card by card, then
        the header's. */
    std::vector<juce::Component*> focusOrder();
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Refills the sound box with the factory sounds of the category the category box shows. */
    void fillPresets();
    /** Brings the category box, the sound box and the macro captions in line with the sound. */
    void syncPresetUi();
    /** What the sound box shows: the chosen factory sound, or the free name of any other. */
    juce::String shownSoundName() const;
    /** Asks for a name and saves the current sound as a user sound; a save that fails asks
        again with the typed name and says why. */
    void askSave (const juce::String& typed = {}, bool afterFailure = false);
    /** Lists the user's sound files anew into the user-sound box. */
    void listUserSoundFiles();
    /** Shows page i (0 MOTOR, 1 MOVEMENT, 2 EFFECTS) and hides the others. */
    void showPage (int index);
    /** Every 33 ms: follows a new sound, ÅNGRA's state, turns the logo and repaints the meter. */
    void timerCallback() override;
    void globalFocusChanged (juce::Component* focused) override;

    static constexpr int kDesignWidth = 1100;
    static constexpr int kDesignHeight = 720;
    static constexpr int kTimerMs = 33;

    tb::ProcessorFace& face;
    Logo logo;
    juce::ComboBox categoryBox, soundBox, userSoundBox;
    /** The project's quality, in the tab row where it is always in view. */
    juce::ComboBox qualityBox;
    juce::TextButton previousButton { "<" }, nextButton { ">" }, spinButton { "SNURRA" }, saveButton { "SPARA" },
        randomizeButton { "SLUMPA ALLT" }, undoButton, browseButton, playingButton;
    std::unique_ptr<MacroKnob> macroKnobs[8];
    juce::TextButton tabs[3];
    MotorPage motorPage;
    MotionPage motionPage;
    FxPage fxPage;
    SoundBrowser browser;
    PlayingPanel playing;
    AboutOverlay about;
    const juce::Rectangle<int> meterArea { 1004, 18, 84, 28 };
    const juce::Rectangle<int> loadArea { 1004, 47, 84, 11 }; // the audio thread's share of its time
    const juce::Rectangle<int> macroStripArea { 12, 70, 1076, 88 };
    juce::Array<juce::File> userSoundFiles;
    int seenGeneration = -1;
    bool tearingDown = false;
    /** The open save dialog: a window of its own, in the editor's look, never outliving it. */
    std::unique_ptr<juce::AlertWindow> saveDialog;

private:
    Page& page (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvarnelContent)
};

/** The window the host shows: the look, the tooltips, the language button and the content,
    scaled as a whole between 75 % and 150 %. */
class KvarnelEditor : public juce::AudioProcessorEditor
{
public:
    explicit KvarnelEditor (tb::ProcessorFace& face);
    ~KvarnelEditor() override;

    void resized() override;

    /** Builds the content anew (at construction and after every language switch). */
    void byggPanel();

    /** Keeps the editor's present size for every editor opened after it, in the user's
        settings file; the resize corner calls it when the user lets go of it. */
    void rememberSize() const;

    /** The width a new editor opens at: the remembered size, clamped to 75 … 150 %; the
        design width when none is stored or what is stored is no size. */
    static int rememberedWidth();

    tb::ProcessorFace& face; // what the editor may reach of the base's processor
    ArmLnF lookAndFeel;
    std::unique_ptr<KvarnelContent> content;
    LanguageButton languageButton;
    juce::TooltipWindow tooltipWindow { this, 600 };

    /** Hears a resize corner being let go: the size the user chose. */
    struct CornerRelease : juce::MouseListener
    {
        explicit CornerRelease (std::function<void()> released) : onRelease (std::move (released)) {}
        void mouseUp (const juce::MouseEvent&) override { onRelease(); }
        std::function<void()> onRelease;
    };

private:
    CornerRelease cornerRelease { [this] { rememberSize(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvarnelEditor)
};
