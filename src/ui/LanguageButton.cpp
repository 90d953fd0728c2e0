/*
 * Paints the header's two-language button: a thin rounded frame, tinted with the accent under the
 * mouse, with "SV" and "EN" side by side, the current language in the accent colour and the other
 * dimmed. The button only draws itself here; what a click does is handled wherever its clicks are
 * handled.
 */
#include "ui/LanguageButton.h"

#include "sprak/Sprak.h"
#include "ui/Readable.h"

LanguageButton::LanguageButton() : juce::Button ("SV | EN")
{
    setTooltip ("Svenska / English");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LanguageButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    // The frame is inset by half a pixel so its 1 px outline falls on whole pixels; width and
    // height are clamped at zero for a tiny button.
    const auto r = juce::Rectangle<float> (0.5f,
                                           0.5f,
                                           std::max (static_cast<float> (getWidth()) - 1.0f, 0.0f),
                                           std::max (static_cast<float> (getHeight()) - 1.0f, 0.0f));
    g.setColour (mouseOver ? accentColour.withAlpha (static_cast<juce::uint8> (0xB2)) : frameColour);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // The text is 72% of the frame height, capped at 11.
    g.setFont (readableFont (*this, std::min (0.72f * r.getHeight(), 11.0f), juce::Font::bold));
    // EN is lit only when sprak::laddat() and sprak::lage() both return true; in every other case
    // SV is lit.
    const bool english = sprak::laddat() && sprak::lage();
    const auto half = r.getWidth() / 2.0f;
    g.setColour (english ? dimColour : accentColour);
    g.drawText (
        "SV", juce::Rectangle<float> (0.5f, r.getY(), half, r.getHeight()), juce::Justification::centred, false);
    g.setColour (english ? accentColour : dimColour);
    g.drawText (
        "EN", juce::Rectangle<float> (0.5f + half, r.getY(), half, r.getHeight()), juce::Justification::centred, false);
}
