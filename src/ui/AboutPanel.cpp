/*
 * Draws an overlay with a centred 680×520 card. The card has a striped amber band at the top, the
 * titles, the story pieces from kBerattelse laid out with word wrap, and a footer. Any mouse press
 * or the Escape key hides the overlay, and open() shows it and takes the keys. Most texts go
 * through sprak::tr on each paint. The subtitle is translated only once, when the overlay is
 * built.
 */
#include "ui/AboutPanel.h"

#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"
#include "ui/Readable.h"

#include <algorithm>
#include <iterator>

using namespace ArmColours;

AboutOverlay::AboutOverlay()
    : title ("KVARNEL"), subtitle (sprak::tr ("kraftverket i Rostgarden") + juce::String::fromUTF8 (" · v") + KVARNEL_VERSION)
{}

AboutOverlay::~AboutOverlay() = default;

void AboutOverlay::mouseDown (const juce::MouseEvent&) { setVisible (false); }

bool AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they go on to other handlers.
    if (key != juce::KeyPress::escapeKey)
        return false;
    setVisible (false);
    return true;
}

void AboutOverlay::open()
{
    setVisible (true);
    toFront (false);
    // Focus is only asked for when the overlay is on screen.
    if (isShowing())
        grabKeyboardFocus();
}

void AboutOverlay::paint (juce::Graphics& g)
{
    // The card is centred in the component. A width of 1000 gives x0 = 160. A component narrower
    // than 680 gives a negative x0, so the card overflows equally on both sides.
    const int x0 = (getWidth() - 680) / 2;
    const int y0 = (getHeight() - 520) / 2;
    const auto left = static_cast<float> (x0);
    const auto top = static_cast<float> (y0);

    g.fillAll (ground.withAlpha (static_cast<juce::uint8> (0xe6)));
    g.setColour (panel);
    g.fillRoundedRectangle (left, top, 680.0f, 520.0f, 8.0f);
    g.setColour (sodium);
    g.drawRoundedRectangle (left + 0.5f, top + 0.5f, 679.0f, 519.0f, 8.0f, 1.2f);

    {
        juce::Graphics::ScopedSaveState state (g);
        // The clip keeps the stripes in a 10-pixel band, one pixel inside each side of the
        // outline.
        g.reduceClipRegion (x0 + 1, y0, 678, 10);
        juce::Path stripe;
        // Each parallelogram spans 20 pixels and repeats every 20, filling half of each period.
        // Starting 19 pixels to the left means the first slanted stripe already covers the left
        // edge. With x0 = 160, this loop runs from 141 up to 838.
        for (int x = x0 - 19; x < x0 + 679; x += 20)
        {
            const auto fx = static_cast<float> (x);
            stripe.startNewSubPath (fx, top + 10.0f);
            stripe.lineTo (fx + 10.0f, top);
            stripe.lineTo (fx + 20.0f, top);
            stripe.lineTo (fx + 10.0f, top + 10.0f);
            stripe.closeSubPath();
        }
        // The stripes take the sodium colour that is still set from the outline.
        g.fillPath (stripe);
    }

    // The title is also drawn in sodium, because no colour has been set since the outline.
    g.setFont (juce::Font (46.0f, juce::Font::bold).withHorizontalScale (0.8f));
    g.drawText (sprak::tr ("ROSTGARDEN"), x0 + 44, y0 + 38, 592, 48, juce::Justification::centredLeft, true);
    g.setColour (muted);
    g.setFont (readableFont (*this, 10.5f));
    g.drawText (sprak::tr ("RAGNVOLT AUDIO"), x0 + 44, y0 + 86, 592, 16, juce::Justification::centredLeft, true);
    g.setColour (text);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (sprak::tr ("Byggt i ett båtvarv."), x0 + 44, y0 + 128, 592, 30, juce::Justification::centredLeft, true);

    juce::AttributedString story;
    story.setLineSpacing (5.0f);
    story.setJustification (juce::Justification::left);
    story.setWordWrap (juce::AttributedString::byWord);
    // Pieces with odd indices are drawn bold in sodium, and the others are plain. Piece 4 gets a
    // leading space.
    for (size_t i = 0; i < std::size (sprak::kBerattelse); ++i)
    {
        const bool highlighted = i % 2 == 1;
        // The pieces are UTF-8 bytes, so they are decoded before lookup.
        story.append ((i == 4 ? " " : "") + sprak::tr (juce::String::fromUTF8 (sprak::kBerattelse[i])),
                      juce::Font (14.5f, highlighted ? juce::Font::bold : juce::Font::plain),
                      highlighted ? sodium : text);
    }
    juce::TextLayout layout;
    layout.createLayout (story, 592.0f);
    // The box is the layout's height, capped at 318, plus 4.
    layout.draw (g, { left + 44.0f, top + 170.0f, 592.0f, std::min (layout.getHeight(), 318.0f) + 4.0f });

    const juce::Rectangle<int> footer (x0 + 44, y0 + 480, 592, 18);
    g.setColour (muted);
    g.setFont (readableFont (*this, 10.5f));
    // Both footer texts share one rectangle, one aligned left and one right, so long texts can
    // overlap.
    g.drawText (title + sprak::tr ("  ·  ") + subtitle, footer, juce::Justification::centredLeft, true);
    g.drawText (sprak::tr ("Klicka för att stänga"), footer, juce::Justification::centredRight, true);
}
