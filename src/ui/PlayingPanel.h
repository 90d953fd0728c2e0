#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tb
{
struct ProcessorFace;
}

/** The panel SPELSÄTT opens over the pages: MPE on or off with its zones and the members' bend
    range, and the project's tuning, loaded from Scala files or reset to 12-TET. Both are kept
    with the project. */
class PlayingPanel : public juce::Component, private juce::Timer
{
public:
    explicit PlayingPanel (tb::ProcessorFace& face);
    ~PlayingPanel() override;

    /** Shows the panel in front; Escape or STÄNG closes it. */
    void open();
    void close();

    /** Loads a scale, keeping the keyboard mapping; loads a mapping onto the scale (12 equal
        steps when there is none). A file that cannot be used changes nothing and says why. */
    void loadScale (const juce::File& file);
    void loadMapping (const juce::File& file);

    /** What the panel says of the zones and of the tuning, in the editor's language. */
    juce::String zoneText() const;
    juce::String tuningText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent&) override {} // a click on the panel stays on it

    juce::ToggleButton mpeButton { "MPE" };
    juce::TextButton scaleButton, mappingButton, resetButton, closeButton;
    juce::String problem; // why the last file was refused, translated

private:
    void timerCallback() override; // follows a configuration message from the controller
    void choose (bool scale);

    tb::ProcessorFace& face;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayingPanel)
};
