#include "ui/TableBox.h"

#include "ProcessorFace.h"
#include "sprak/Sprak.h"

TableBox::TableBox (tb::ProcessorFace& p, int chamberIndex) : face (p), chamber (chamberIndex)
{
    attach (face.parameters, chamber == 0 ? "a_tab" : "b_tab");
    addSeparator();
    addItem (juce::String::fromUTF8 ("Ladda egen tabell…"), kLoadItem); // translated with the page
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
    chooser = std::make_unique<juce::FileChooser> (sprak::tr ("Välj en vågtabell (WAV)"), juce::File(), "*.wav;*.WAV");
    juce::Component::SafePointer<TableBox> box (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [box] (const juce::FileChooser& chosen) {
                              if (box != nullptr && chosen.getResult() != juce::File())
                                  box->loadFile (chosen.getResult());
                          });
}

void TableBox::loadFile (const juce::File& file)
{
    const auto reading = tb::readWavetable (file);
    lastProblem = reading.problem;
    if (lastProblem.isEmpty() && ! face.sound.loadOwnTable (chamber, reading.frames))
        lastProblem = sprak::tr ("Filen kunde inte läsas.");
    timerCallback();
    if (lastProblem.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                file.getFileName(),
                                                lastProblem,
                                                {},
                                                this);
}
