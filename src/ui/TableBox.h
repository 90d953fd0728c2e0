#pragma once

#include "ui/Controls.h"

#include <memory>

namespace tb
{
struct ProcessorFace;
}

/** A chamber's table box: the 24 factory tables and "Ladda egen tabell…", which loads a WAV
    wavetable into the chamber. While the chamber holds an own table the box shows its name, and
    choosing a factory table releases it. */
class TableBox : public ParamCombo, private juce::Timer
{
public:
    TableBox (tb::ProcessorFace& face, int chamber);
    ~TableBox() override;

    static constexpr int kLoadItem = kFirstAction;

    /** Loads a WAV file into the chamber; a file that is refused changes nothing and shows why. */
    void loadFile (const juce::File& file);

    /** Why the last file was refused, translated; empty after one that loaded. */
    juce::String lastProblem;

    /** Every 50 ms: shows the chamber's own table when it holds one. */
    void timerCallback() override;

private:
    void choose (int index) override;
    void act (int itemId) override;

    tb::ProcessorFace& face;
    const int chamber;
    int followed = -1; // the sound's generation last shown
    std::unique_ptr<juce::FileChooser> chooser;
};
