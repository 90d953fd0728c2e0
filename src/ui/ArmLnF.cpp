/*
 * Gives the editor's standard controls their look. The constructor maps the ArmColours palette
 * onto JUCE colour IDs. The overrides draw flat rounded buttons and combo boxes, a bar that fills
 * from zero for ranges that cross zero, and arc-style rotary knobs. The free helpers draw cards,
 * one-line labels and overlay panels, and they translate their texts with sprak::tr as they draw.
 * Every outline is stroked on the half-pixel rectangle from reducedByHalf.
 */
#include "ui/ArmLnF.h"

#include "sprak/Sprak.h"

using namespace ArmColours;

// For example, (0, 0, 10, 10) becomes (0.5, 0.5, 9, 9), and a width of 0.6 becomes 0.
juce::Rectangle<float> reducedByHalf (juce::Rectangle<float> area)
{
    return { area.getX() + 0.5f,
             area.getY() + 0.5f,
             std::max (area.getWidth() - 1.0f, 0.0f),
             std::max (area.getHeight() - 1.0f, 0.0f) };
}

ArmLnF::ArmLnF()
{
    setColour (juce::ResizableWindow::backgroundColourId, ground);
    setColour (juce::TextButton::buttonColourId, raised);
    setColour (juce::TextButton::buttonOnColourId, sodium);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, ground);
    setColour (juce::ComboBox::backgroundColourId, raised);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, line2);
    setColour (juce::ComboBox::arrowColourId, sodium);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, sodium);
    setColour (juce::PopupMenu::highlightedTextColourId, ground);
    setColour (juce::PopupMenu::headerTextColourId, muted);
    setColour (juce::Slider::rotarySliderFillColourId, sodium);
    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxBackgroundColourId, raised);
    setColour (juce::Slider::textBoxOutlineColourId, line2);
    setColour (juce::Label::textColourId, text);
    setColour (juce::ListBox::backgroundColourId, panel);
    setColour (juce::ScrollBar::thumbColourId, line2);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ToggleButton::tickColourId, sodium);
    setColour (juce::AlertWindow::backgroundColourId, panel);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, sodium);
    setColour (juce::TextEditor::backgroundColourId, ground);
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::outlineColourId, line2);
    setColour (juce::TextEditor::focusedOutlineColourId, sodium);
    setColour (juce::TextEditor::highlightColourId, sodium.withAlpha (static_cast<juce::uint8> (0x66)));
    setColour (juce::TextEditor::highlightedTextColourId, text);
    setColour (juce::CaretComponent::caretColourId, sodium);
}

ArmLnF::~ArmLnF() = default;

void ArmLnF::drawButtonBackground (
    juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    // A toggled-on button ignores the passed background and uses the button's on colour.
    auto fill = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;
    // When a button is both pressed and hovered, the pressed brightening of 0.15 wins over the
    // hover brightening of 0.06.
    if (down)
        fill = fill.brighter (0.15f);
    else if (highlighted)
        fill = fill.brighter (0.06f);

    const auto area = reducedByHalf (button.getLocalBounds().toFloat());
    if (area.isEmpty())
        return; // an outline stroked around nothing would still leave pixels
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);
    // A lit button keeps its own colour as outline: the amber hover rim would vanish in it.
    g.setColour (on ? fill : highlighted ? sodium.withAlpha (static_cast<juce::uint8> (0x99)) : line2);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

juce::Font ArmLnF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The font is half the button's height, capped at 13. A 20-pixel button gets 10, and a
    // 30-pixel button gets 13.
    return readableFont (button, std::min (0.5f * static_cast<float> (buttonHeight), 13.0f), juce::Font::bold);
}

juce::Font ArmLnF::getPopupMenuFont() { return { 14.0f, juce::Font::plain }; }

void ArmLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The button-area arguments are ignored, and the whole box is drawn as one face.
    const auto area = reducedByHalf ({ 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) });
    if (area.isEmpty())
        return;
    g.setColour (raised);
    g.fillRoundedRectangle (area, 4.0f);
    // Passing true counts focus held by a child, such as the box's editable label.
    g.setColour (box.hasKeyboardFocus (true) ? sodium : line2);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    const auto w = static_cast<float> (width);
    const auto midY = static_cast<float> (height) / 2.0f;
    juce::Path arrow;
    // The arrow is 8 pixels wide and 5 tall, placed 10 to 18 pixels from the right edge and
    // centred on the middle of the box's height.
    arrow.addTriangle (w - 18.0f, midY - 2.0f, w - 10.0f, midY - 2.0f, w - 14.0f, midY + 3.0f);
    g.setColour (sodium);
    g.fillPath (arrow);
}

juce::Font ArmLnF::getComboBoxFont (juce::ComboBox& box) { return readableFont (box, 13.0f, juce::Font::bold); }

void ArmLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& textLabel)
{
    // The label starts 6 pixels in and stops 18 pixels before the right edge, which leaves the
    // arrow uncovered.
    textLabel.setBounds (6, 1, box.getWidth() - 24, box.getHeight() - 2);
    const auto font = getComboBoxFont (box);
    // The font is set only when it differs, so a layout pass does not reset an unchanged label.
    if (textLabel.getFont() != font)
        textLabel.setFont (font);
}

void ArmLnF::drawLinearSlider (juce::Graphics& g,
                               int x,
                               int y,
                               int width,
                               int height,
                               float sliderPos,
                               float minSliderPos,
                               float maxSliderPos,
                               juce::Slider::SliderStyle style,
                               juce::Slider& slider)
{
    // A range counts as bipolar only when it strictly crosses zero. For example, -1..1 is bipolar,
    // but 0..1 is not.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    if (style != juce::Slider::LinearBar || ! bipolar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (
            g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    // A range around zero (a slot's amount) fills from its zero point, so 0 shows empty.
    const auto zero = static_cast<float> (x) + static_cast<float> (width) * static_cast<float> (slider.valueToProportionOfLength (0.0));
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRect (juce::Rectangle<float> (std::min (zero, sliderPos),
                                        static_cast<float> (y) + 0.5f,
                                        std::abs (sliderPos - zero),
                                        static_cast<float> (height) - 1.0f));
}

void ArmLnF::drawRotarySlider (juce::Graphics& g,
                               int x,
                               int y,
                               int width,
                               int height,
                               float sliderPosition,
                               float startAngle,
                               float endAngle,
                               juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int> (x, y, width, height).reduced (2).toFloat();
    // Negative sizes clamp to 0, so a tiny slider draws nothing.
    const auto size = std::min (std::max (bounds.getWidth(), 0.0f), std::max (bounds.getHeight(), 0.0f));
    if (size <= 0.0f)
        return;
    const auto square = juce::Rectangle<float> (size, size).withCentre (bounds.getCentre());
    // The stroke is 9% of the size, but at least 2.5 pixels. For a size of 60, the thickness is
    // 5.4 and the radius is 27.3, so the stroke stays inside the square.
    const auto thickness = std::max (0.09f * size, 2.5f);
    const auto radius = (size - thickness) / 2.0f;
    const auto centre = square.getCentre();
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (line);
    g.strokePath (track, stroke);

    // A range around zero (a modulation amount) grows its arc from twelve o'clock.
    const auto angle = startAngle + sliderPosition * (endAngle - startAngle);
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    // With the knob's angles of 1.25π to 2.75π, the bipolar origin is 2π, which is straight up.
    // Using min and max keeps the arc valid on either side of that origin.
    const auto origin = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;
    juce::Path value;
    value.addCentredArc (
        centre.x, centre.y, radius, radius, 0.0f, std::min (angle, origin), std::max (angle, origin), true);
    // isEnabled() is false when any parent is disabled too.
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderFillColourId) : muted);
    g.strokePath (value, stroke);

    // The body stops 3.4 thicknesses short of the arc's size, which leaves a gap. For a size of
    // 60, that gives 41.64.
    const auto bodySide = std::max (size - 3.4f * thickness, 0.0f);
    const auto body = juce::Rectangle<float> (bodySide, bodySide).withCentre (centre);
    g.setColour (raised);
    g.fillEllipse (body);
    g.setColour (line2);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    // The pointer is built pointing up from the origin, so rotating it by the value's angle and
    // moving it to the centre aims it along the arc.
    pointer.addRoundedRectangle (-1.5f, -bodySide / 2.0f + 3.0f, 3.0f, 0.32f * bodySide, 1.5f);
    g.setColour (juce::Colour (0xfff2efe8));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre));
}

void drawPanel (juce::Graphics& g,
                const juce::Component& where,
                juce::Rectangle<int> area,
                const juce::String& title,
                const juce::String& subtitle)
{
    // An empty area draws nothing at all.
    if (area.isEmpty())
        return;
    g.setColour (panel);
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    g.setColour (line);
    g.drawRoundedRectangle (reducedByHalf (area.toFloat()), 6.0f, 1.0f);
    if (title.isEmpty())
        return;

    // The header is inset 12 pixels on each side and 8 from the top, at most 16 high, and clamped
    // to zero on small cards.
    const juce::Rectangle<int> header (area.getX() + 12,
                                       area.getY() + 8,
                                       std::max (area.getWidth() - 24, 0),
                                       std::min (std::max (area.getHeight() - 16, 0), 16));
    g.setColour (text);
    g.setFont (readableFont (where, 13.0f, juce::Font::bold));
    // The title and subtitle share the header rectangle, one at each end.
    g.drawText (sprak::tr (title), header, juce::Justification::centredLeft, true);
    if (subtitle.isNotEmpty())
    {
        g.setColour (muted);
        g.setFont (readableFont (where, 10.0f));
        g.drawText (sprak::tr (subtitle), header, juce::Justification::centredRight, true);
    }
}

void label (juce::Graphics& g,
            const juce::Component& where,
            juce::Rectangle<int> area,
            const juce::String& words,
            juce::Colour colour,
            float height,
            juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (readableFont (where, height, juce::Font::bold));
    // The text stays on one line and is squeezed to 60% width before it is cut.
    g.drawFittedText (sprak::tr (words), area, justification, 1, 0.6f);
}

void drawOverlayPanel (juce::Graphics& g, juce::Rectangle<int> area)
{
    using namespace ArmColours;
    // The ground is filled first so the rounded corners show the ground, not what lies beneath.
    g.setColour (ground);
    g.fillRect (area);
    g.setColour (panel);
    g.fillRoundedRectangle (area.toFloat(), 8.0f);
    g.setColour (sodium);
    g.drawRoundedRectangle (reducedByHalf (area.toFloat()), 8.0f, 1.2f);
}
