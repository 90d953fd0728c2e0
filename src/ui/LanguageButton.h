#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small "SV | EN" button of the editor's header: the current language lit. */
class LanguageButton : public juce::Button
{
public:
    LanguageButton();
    void paintButton (juce::Graphics& g, bool mouseOver, bool mouseDown) override;

    juce::Colour accentColour { 0xFFFF8A1F };
    juce::Colour dimColour { 0xFF8B8E91 };
    juce::Colour frameColour { 0xFF34383B };
};
