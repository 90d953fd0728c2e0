#pragma once

#include "ui/Readable.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's one dark palette. The four accents (sodium, cold, concrete, steel) mark the
    sound's sections. */
namespace ArmColours
{
inline const juce::Colour ground { 0xff0e1014 };
inline const juce::Colour panel { 0xff161a20 };
inline const juce::Colour raised { 0xff1e232b };
inline const juce::Colour line { 0xff272d37 };
inline const juce::Colour line2 { 0xff323a46 };
inline const juce::Colour text { 0xffdfe2e6 };
inline const juce::Colour muted { 0xff8a92a0 };
inline const juce::Colour sodium { 0xffffb03a };
inline const juce::Colour sodiumDk { 0xffc7811f };
inline const juce::Colour cold { 0xff47d6c4 };
inline const juce::Colour coldDk { 0xff2a9e90 };
inline const juce::Colour concrete { 0xffff6a3d };
inline const juce::Colour steel { 0xff9aa4b4 };
} // namespace ArmColours

/** The look of every standard control of the editor: flat rounded faces, amber accents, arcs
    for rotary sliders. */
class ArmLnF : public juce::LookAndFeel_V4
{
public:
    ArmLnF();
    ~ArmLnF() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics& g,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& textLabel) override;
    void drawLinearSlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosition,
                           float startAngle,
                           float endAngle,
                           juce::Slider& slider) override;
};

/** A card: rounded panel with outline and, when the title is not empty, a title line with the
    subtitle at its right end. Texts are translated as they are drawn. */
void drawPanel (juce::Graphics& g,
                const juce::Component& where,
                juce::Rectangle<int> area,
                const juce::String& title,
                const juce::String& subtitle);

/** One line of bold text of a component, translated as it is drawn, narrowed rather than cut
    where it would not fit. */
void label (juce::Graphics& g,
            const juce::Component& where,
            juce::Rectangle<int> area,
            const juce::String& words,
            juce::Colour colour,
            float height,
            juce::Justification justification);

/** A panel over the pages (the browser, the playing panel): the ground, and on it a rounded
    panel with an amber outline. */
void drawOverlayPanel (juce::Graphics& g, juce::Rectangle<int> area);

/** The rectangle reduced by half a pixel on every side, for crisp one-pixel outlines; never
    negative. */
juce::Rectangle<float> reducedByHalf (juce::Rectangle<float> area);
