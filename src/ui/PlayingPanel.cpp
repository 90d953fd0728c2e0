/*
 * Shows and edits the playing settings kept on the ProcessorFace: the MPE zones through face.mpe
 * and the tuning through face.tuning. The panel keeps no copy of either; each paint reads them
 * back through zoneText and tuningText. While the panel is open, a 250 ms timer keeps the MPE
 * button and the text current when the zones change elsewhere. Choosing a file is asynchronous:
 * choose starts a chooser, and its callback hands the file to loadScale or loadMapping, which read
 * it, pass it to face.tuning.set, and keep any refusal in problem for paint to show.
 */
#include "ui/PlayingPanel.h"

#include "ProcessorFace.h"
#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"

#include <cmath>

using namespace ArmColours;

namespace
{
/** Twelve equal steps as a Scala text: the scale a keyboard mapping alone retunes. */
juce::String twelveEqualSteps()
{
    // A description line, then the count 12, then one cents value per step from 100.0 up to
    // 1200.0, the last being the octave.
    juce::String text ("12 equal steps\n12\n");
    for (int step = 1; step <= 12; ++step)
        text << juce::String (100 * step) << ".0\n";
    return text;
}

// Shared by every panel in the process and empty until the first file is chosen; each chooser
// opens in the folder of the last chosen file.
juce::File lastFolder;
} // namespace

PlayingPanel::PlayingPanel (tb::ProcessorFace& f) : face (f)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    mpeButton.setTooltip (sprak::tr ("MPE: varje not på sin egen kanal, med egen böjning, TRYCK och glid (CC 74 till MODHJUL). "
                                     "Slås också på av controllerns MPE-meddelande."));
    // When the button turns off, a default-constructed zones value is stored instead of a
    // configured one.
    mpeButton.onClick = [this] {
        // On from the panel: the lower zone, all fifteen members, the usual 48 semitones.
        tb::MpeZones zones;
        if (mpeButton.getToggleState())
            zones.configure (tb::MpeZones::kLowerManager, 15);
        face.mpe.store (zones);
        repaint();
    };
    addAndMakeVisible (mpeButton);

    scaleButton.setButtonText (juce::String::fromUTF8 ("LADDA SKALA (.scl)…"));
    mappingButton.setButtonText (juce::String::fromUTF8 ("LADDA MAPPNING (.kbm)…"));
    resetButton.setButtonText (juce::String::fromUTF8 ("ÅTERSTÄLL 12-TET"));
    closeButton.setButtonText (juce::String::fromUTF8 ("STÄNG"));
    scaleButton.onClick = [this] { choose (true); };
    mappingButton.onClick = [this] { choose (false); };
    resetButton.onClick = [this] {
        // Stores a default-constructed tuning and clears any refusal still on show.
        face.tuning.set ({});
        problem.clear();
        repaint();
    };
    closeButton.onClick = [this] { close(); };
    for (auto* button : { &scaleButton, &mappingButton, &resetButton, &closeButton })
        addAndMakeVisible (button);
}

PlayingPanel::~PlayingPanel() = default;

void PlayingPanel::open()
{
    // The toggle is synced without notification, so onClick does not run and store the zones anew.
    mpeButton.setToggleState (face.mpe.load().on, juce::dontSendNotification);
    problem.clear();
    setVisible (true);
    toFront (false);
    // Focus is taken only once the panel is actually on screen, which lets Escape reach
    // keyPressed.
    if (isShowing())
        grabKeyboardFocus();
    // Polling every 250 ms lets the button and the zone text follow zones that the controller
    // changes.
    startTimer (250);
}

void PlayingPanel::close()
{
    // The timer stops first, so no tick repaints a hidden panel.
    stopTimer();
    setVisible (false);
}

void PlayingPanel::timerCallback()
{
    // Only a change is written, again without notification so the zones are not stored anew; the
    // repaint on every tick refreshes zoneText and tuningText.
    if (const bool on = face.mpe.load().on; on != mpeButton.getToggleState())
        mpeButton.setToggleState (on, juce::dontSendNotification);
    repaint();
}

bool PlayingPanel::keyPressed (const juce::KeyPress& key)
{
    // Any other key returns false and passes on to the parent components.
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return false;
    close();
    return true;
}

void PlayingPanel::choose (bool scale)
{
    // The chooser is kept in a member so it lives through the whole asynchronous choice; the next
    // choice replaces it.
    chooser = std::make_unique<juce::FileChooser> (
        scale ? sprak::tr ("Välj en skala (Scala .scl)") : sprak::tr ("Välj en tangentmappning (Scala .kbm)"),
        lastFolder,
        scale ? "*.scl;*.SCL" : "*.kbm;*.KBM");
    // The callback may run after the panel is deleted; the SafePointer then reads null and nothing
    // is touched.
    juce::Component::SafePointer<PlayingPanel> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self, scale] (const juce::FileChooser& chosen) {
                              const auto file = chosen.getResult();
                              // A cancelled choice gives an empty File; in either case the
                              // callback returns before lastFolder changes.
                              if (file == juce::File() || self == nullptr)
                                  return;
                              lastFolder = file.getParentDirectory();
                              if (scale)
                                  self->loadScale (file);
                              else
                                  self->loadMapping (file);
                          });
}

void PlayingPanel::loadScale (const juce::File& file)
{
    // Working on a copy of the current tuning keeps the mapping; on a read refusal the copy, with
    // its new name, is dropped and set is never called.
    auto tuning = face.tuning.current();
    tuning.scaleName = file.getFileName();
    problem = tb::readTuningFile (file, tuning.scaleText);
    if (problem.isEmpty())
        problem = face.tuning.set (tuning);
    repaint();
}

void PlayingPanel::loadMapping (const juce::File& file)
{
    auto tuning = face.tuning.current();
    // With no scale loaded, the mapping is given an explicit twelve-step scale named 12-TET to map
    // onto.
    if (tuning.isEqualTemperament())
    {
        tuning.scaleName = "12-TET";
        tuning.scaleText = twelveEqualSteps();
    }
    tuning.mappingName = file.getFileName();
    problem = tb::readTuningFile (file, tuning.mappingText);
    if (problem.isEmpty())
        problem = face.tuning.set (tuning);
    repaint();
}

juce::String PlayingPanel::zoneText() const
{
    const auto zones = face.mpe.load();
    if (! zones.on)
        return sprak::tr ("Av: alla kanaler spelar lika.");
    juce::StringArray parts;
    const auto zone = [&parts] (const juce::String& name, int members, float range) {
        // A zone with no member channels is left out, so only zones in use are listed.
        if (members <= 0)
            return;
        // Whole ranges print without decimals and others with two: 48 gives ±48, and 2.5 gives
        // ±2.50.
        const auto semitones = range == std::round (range) ? juce::String (juce::roundToInt (range)) : juce::String (range, 2);
        parts.add (sprak::tr (name) + ": " + juce::String (members) + " " + sprak::tr ("medlemskanaler") + ", "
                   + sprak::tr (juce::String::fromUTF8 ("böjning")) + juce::String::fromUTF8 (" ±") + semitones + " "
                   + sprak::tr ("halvtoner"));
    };
    zone ("Nedre zon", zones.lowerMembers, zones.lowerRange);
    zone (juce::String::fromUTF8 ("Övre zon"), zones.upperMembers, zones.upperRange);
    // With both zones in use, the two parts are joined by a middle dot.
    return parts.joinIntoString (" · ");
}

juce::String PlayingPanel::tuningText() const
{
    const auto tuning = face.tuning.current();
    if (tuning.isEqualTemperament())
        return sprak::tr ("12 lika steg (12-TET)");
    // The scale name alone, or followed by the mapping name after a middle dot when a mapping is
    // loaded.
    return tuning.scaleName + (tuning.mappingName.isNotEmpty() ? juce::String::fromUTF8 (" · ") + tuning.mappingName : juce::String());
}

void PlayingPanel::paint (juce::Graphics& g)
{
    drawOverlayPanel (g, getLocalBounds());

    label (g, *this, { 24, 16, 400, 24 }, juce::String::fromUTF8 ("SPELSÄTT"), sodium, 15.0f, juce::Justification::centredLeft);
    label (g, *this, { 24, 56, 200, 20 }, "MPE", muted, 11.0f, juce::Justification::centredLeft);
    label (g, *this, { 140, 84, getWidth() - 170, 22 }, zoneText(), text, 11.5f, juce::Justification::centredLeft);
    label (g, *this, { 24, 112, getWidth() - 48, 18 },
           juce::String::fromUTF8 ("Varje not: sin kanals böjning, TRYCK och glid (CC 74) som MODHJUL. Huvudkanalen böjer hela zonen med ljudets omfång."),
           muted, 10.0f, juce::Justification::centredLeft);
    label (g, *this, { 24, 150, 200, 20 }, juce::String::fromUTF8 ("STÄMNING"), muted, 11.0f, juce::Justification::centredLeft);
    label (g, *this, { 24, 250, getWidth() - 48, 18 },
           juce::String::fromUTF8 ("12 lika steg med standardmappningen låter exakt som 12-TET. Stämningen sparas med projektet."),
           muted, 10.0f, juce::Justification::centredLeft);
    label (g, *this, { 24, 176, getWidth() - 48, 22 }, tuningText(), text, 12.0f, juce::Justification::centredLeft);
    // The refusal line appears only while problem holds text, below the tuning hint.
    if (problem.isNotEmpty())
        label (g, *this, { 24, 276, getWidth() - 48, 20 }, problem, concrete, 11.0f, juce::Justification::centredLeft);
}

void PlayingPanel::resized()
{
    mpeButton.setBounds (24, 82, 100, 26);
    scaleButton.setBounds (24, 210, 200, 28);
    mappingButton.setBounds (232, 210, 220, 28);
    resetButton.setBounds (460, 210, 170, 28);
    // The close button keeps a 24 px right margin, matching the left margin of the other controls.
    closeButton.setBounds (getWidth() - 114, 16, 90, 26);
}
