#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel the logo opens: the story of the instrument; a click anywhere closes it. */
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay();
    ~AboutOverlay() override;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;

    /** Shows the panel in front, taking the keys so that Escape closes it. */
    void open();

    juce::String title, subtitle;
};
