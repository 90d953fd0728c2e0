/*
 * Ties one chamber's table combo to its "a_tab" or "b_tab" parameter and adds an item that reads a
 * WAV file into the chamber as its own table. A 50 ms timer compares the sound's generation with
 * the last one shown, and when it has moved the box shows the chamber's own table name. Choosing a
 * factory table and loading a file both call the timer at once, so the box updates without waiting
 * for the next tick.
 */
#include "ui/TableBox.h"

#include "ProcessorFace.h"
#include "sprak/Sprak.h"

TableBox::TableBox (tb::ProcessorFace& p, int chamberIndex) : face (p), chamber (chamberIndex)
{
    attach (face.parameters, chamber == 0 ? "a_tab" : "b_tab");
    addSeparator();
    addItem (juce::String::fromUTF8 ("Ladda egen tabell…"), kLoadItem); // translated with the page
    // followed starts at -1, so this first call always shows the current own table before the
    // timer runs.
    timerCallback();
    startTimer (50);
}

TableBox::~TableBox() = default;

void TableBox::timerCallback()
{
    if (const int now = face.sound.generation(); now != followed)
    {
        followed = now;
        showInstead (face.sound.ownTable (chamber).name);
    }
}

void TableBox::choose (int index)
{
    face.sound.chooseFactoryTable (chamber, index);
    timerCallback();
}

void TableBox::act (int itemId)
{
    if (itemId != kLoadItem)
        return;
    // Where the last table came from, for the whole session; the home folder at first.
    static juce::File lastFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The chooser is kept as a member so it outlives this call while the asynchronous dialog is
    // open.
    chooser = std::make_unique<juce::FileChooser> (sprak::tr ("Välj en vågtabell (WAV)"), lastFolder, "*.wav;*.WAV");
    // The box may be destroyed before the dialog returns, so the callback checks the SafePointer;
    // lastFolder is static and is still updated.
    juce::Component::SafePointer<TableBox> box (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [box] (const juce::FileChooser& chosen) {
                              const auto file = chosen.getResult();
                              // A cancelled dialog gives the default File, which changes nothing.
                              if (file == juce::File())
                                  return;
                              lastFolder = file.getParentDirectory();
                              if (box != nullptr)
                                  box->loadFile (file);
                          });
}

void TableBox::loadFile (const juce::File& file)
{
    const auto reading = tb::readWavetable (file);
    lastProblem = reading.problem;
    // loadOwnTable is tried only when reading found no problem; its failure gets a message of its
    // own.
    if (lastProblem.isEmpty() && ! face.sound.loadOwnTable (chamber, reading.frames))
        lastProblem = sprak::tr ("Filen kunde inte läsas.");
    // The box is refreshed before any message appears, so it already shows the outcome.
    timerCallback();
    if (lastProblem.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                file.getFileName(),
                                                lastProblem,
                                                {},
                                                this);
}
