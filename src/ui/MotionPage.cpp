/*
 * Builds the modulation page: two envelope cards, two LFO cards, the step card with a drawable
 * step editor, and sixteen routing rows of source, destination and amount. StepEditor reads the
 * sixteen step parameters and the processor's meters on every paint and repaints on a 33 ms timer;
 * mouse strokes write steps while it holds at most one change gesture open. Each SlotRow binds its
 * three controls to its slot's parameters. MotionPage lays everything out in fixed page
 * coordinates and places the dice last.
 */
#include "ui/MotionPage.h"

#include "ParameterTable.h"
#include "ProcessorFace.h"
#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"

using namespace ArmColours;

namespace
{
constexpr int kSteps = 16;
constexpr int kSlots = 16;
} // namespace

//==============================================================================
StepEditor::StepEditor (tb::ProcessorFace& p) : face { p } { startTimer (33); }

StepEditor::~StepEditor()
{
    // A gesture still open when the editor goes away is ended here, so every begin the host saw
    // gets its end.
    if (held != nullptr)
        held->endChangeGesture();
}

void StepEditor::timerCallback() { repaint(); } // the playing step moves without any parameter change

void StepEditor::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const float mid = height / 2.0f;
    const float stepWidth = width / kSteps;
    // A parameter that is missing reads as 0.
    const auto raw = [this] (const juce::String& id) {
        auto* value = face.parameters.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    };

    g.setColour (ground);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 4.0f);
    // Steps at or past the rounded length are drawn faint (alpha 0x33 against 0xe6): with a length
    // of 12, steps 0 to 11 are bright and 12 to 15 faint.
    const int length = juce::roundToInt (raw ("steg_len"));
    if (getWidth() > 0)
    {
        g.setColour (line2);
        g.fillRect (0.0f, std::trunc (mid), width, 1.0f);
    }

    // stepIndex counts from 0, like u below; the playing step's bar takes the text colour instead
    // of the cold accent.
    const int playing = face.meters.stepIndex.load();
    for (int k = 1; k <= kSteps; ++k)
    {
        const int u = k - 1;
        const float v = raw ("steg_" + juce::String (k));
        const auto colour = u == playing ? ArmColours::text : cold;
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (u < length ? 0xe6 : 0x33)));
        // Bars grow from the midline, upward for positive values and downward for negative ones;
        // taking the smaller of the two y values puts the top edge at the midline for a negative
        // value, and the height is |v|·kReach·height either way.
        const float barHeight = std::abs (v) * kReach * height;
        g.fillRoundedRectangle (static_cast<float> (u) * stepWidth + 2.0f,
                                std::min (mid - kReach * height * v, mid),
                                stepWidth - 4.0f,
                                barHeight,
                                2.0f);
    }

    g.setColour (sodium);
    // A 6 px marker at the left edge shows the current step output on the same scale as the bars.
    g.fillRect (0.0f, std::trunc (mid - kReach * height * face.meters.stepValue.load()), 6.0f, 1.0f);
}

void StepEditor::mouseDown (const juce::MouseEvent& e) { draw (e, false); }

void StepEditor::mouseDrag (const juce::MouseEvent& e) { draw (e, true); }

void StepEditor::mouseUp (const juce::MouseEvent&)
{
    if (held != nullptr)
        held->endChangeGesture();
    held = nullptr;
}

int StepEditor::columnAt (float x) const
{
    const float stepWidth = static_cast<float> (getWidth()) / kSteps;
    // Clamping sends a point left of the editor to the first column and one past its right edge to
    // the last; a zero width gives column 0.
    return juce::jlimit (0, kSteps - 1, stepWidth > 0.0f ? static_cast<int> (std::floor (x / stepWidth)) : 0);
}

void StepEditor::draw (const juce::MouseEvent& e, bool continuing)
{
    // The right button draws zeros instead of heights.
    const bool toZero = e.mods.isRightButtonDown();
    const int column = columnAt (e.position.x);
    // A fast stroke jumps columns between two mouse events: the steps it passed over take the
    // height of the line between the two points at their centres.
    if (continuing)
    {
        const int from = columnAt (lastPoint.x);
        const int direction = column > from ? 1 : -1;
        const float stepWidth = static_cast<float> (getWidth()) / kSteps;
        const float run = e.position.x - lastPoint.x;
        // The loop runs only over the columns strictly between the two points; when the stroke
        // stays in one column, or moves to the next one, it writes nothing, and the new point's
        // own column is written after it.
        for (int between = from + direction; between != column && from != column; between += direction)
        {
            const float centre = (static_cast<float> (between) + 0.5f) * stepWidth;
            // The share is where a column's centre lies along the stroke, 0 at the last point and
            // 1 at the new one: with stepWidth 50, a last x of 110 and a new x of 260, columns 3
            // and 4 have centres 175 and 225, giving shares 0.43 and 0.77.
            const float share = run != 0.0f ? (centre - lastPoint.x) / run : 0.0f;
            writeStep (between + 1, lastPoint.y + share * (e.position.y - lastPoint.y), toZero);
        }
    }
    // Parameters are named from steg_1, so the 0-based column is shifted by one.
    writeStep (column + 1, e.position.y, toZero);
    // The point is kept after every event, mouseDown included, so the first drag already has a
    // starting point to fill from.
    lastPoint = e.position;
    repaint();
}

void StepEditor::writeStep (int step, float y, bool toZero)
{
    auto* parameter = face.parameters.getParameter ("steg_" + juce::String (step));
    if (parameter == nullptr)
        return;

    // Each step crossed is its own gesture, so a host records the drawing step by step.
    if (parameter != held)
    {
        // The previous step's gesture is ended before the next one begins, so at most one gesture
        // is open at a time.
        if (held != nullptr)
            held->endChangeGesture();
        parameter->beginChangeGesture();
        held = parameter;
    }

    const float height = static_cast<float> (getHeight());
    // The value is the height above the midline over kReach·height, clamped to −1 … 1, which
    // inverts the mapping paint uses; a zero height writes 0, and the value is then converted to
    // the parameter's normalised range.
    const float value =
        toZero || height <= 0.0f ? 0.0f : juce::jlimit (-1.0f, 1.0f, (height / 2.0f - y) / (kReach * height));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
SlotRow::SlotRow (tb::ProcessorFace& face, int slotIndex) : slot (slotIndex)
{
    auto& tree = face.parameters;
    source.attach (tree, tb::mid (slot, "kalla"));
    destination.attach (tree, tb::mid (slot, "mal"));

    amount.setSliderStyle (juce::Slider::LinearBar);
    amount.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    amount.setColour (juce::Slider::trackColourId, sodium.withAlpha (static_cast<juce::uint8> (0x99)));
    amount.setColour (juce::Slider::backgroundColourId, ground);
    const auto id = tb::mid (slot, "mangd");
    // Without the slot's amount parameter the slider stays unattached and bound to no MIDI learn,
    // though double-click still returns it to 0.
    if (auto* parameter = tree.getParameter (id))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, amount);
        amount.bind (parameter, &face.midiLearn);
    }
    amount.setDoubleClickReturnValue (true, 0.0);
    amount.setTooltip (sprak::tr ("Mängd: −100 .. +100. Dubbelklick = 0."));
    // paint writes the amount's text over the bar, so each change of value has to repaint the row.
    amount.onValueChange = [this] { repaint(); };

    addAndMakeVisible (source);
    addAndMakeVisible (destination);
    addAndMakeVisible (amount);
}

SlotRow::~SlotRow() = default;

juce::String SlotRow::amountText (double value)
{
    // The sign goes with the number shown, so a value that rounds to 0 shows a bare 0.
    const int percent = juce::roundToInt (value * 100.0);
    // For example 0.004 gives "0", 0.256 gives "+26" and −0.3 gives "-30".
    return percent > 0 ? "+" + juce::String (percent) : juce::String (percent);
}

void SlotRow::resized()
{
    const int height = getHeight();
    int x = 22;
    int rest = std::max (getWidth() - x, 0);
    // take hands out columns left to right from x 22, never more than is left, so a narrow row
    // shrinks its last columns to zero width instead of overlapping them; the amount bar gets
    // whatever remains after the 270 px of columns and gaps.
    const auto take = [&] (int wanted) {
        const int taken = std::min (rest, wanted);
        const juce::Rectangle<int> column (x, 0, taken, height);
        x += taken;
        rest -= taken;
        return column;
    };
    source.setBounds (take (120).reduced (1));
    take (4);
    destination.setBounds (take (140).reduced (1));
    take (6);
    amount.setBounds (x, 4, rest, std::max (height - 8, 0));
}

void SlotRow::paint (juce::Graphics& g)
{
    // The 1-based slot number, right-aligned in the 20 px left of the controls.
    label (g, *this, { 0, 0, 20, getHeight() }, juce::String (slot + 1), muted, 9.5f, juce::Justification::centredRight);

    const auto bar = amount.getBounds();
    g.setColour (ArmColours::text.withAlpha (static_cast<juce::uint8> (0x99)));
    // A 1 px line at the bar's horizontal middle marks an amount of zero.
    g.fillRect (bar.getX() + bar.getWidth() / 2, bar.getY(), 1, bar.getHeight());
    label (g,
           *this,
           { bar.getX() + 4, bar.getY(), std::max (bar.getWidth() - 8, 0), bar.getHeight() },
           amountText (amount.getValue()),
           ArmColours::text,
           9.0f,
           juce::Justification::centredRight);
}

//==============================================================================
MotionPage::MotionPage (tb::ProcessorFace& p) : Page (p), stepEditor (p)
{
    // Together with the prefix these name the ids e2_a … e2_r and e3_a … e3_r.
    const char* envelopeCaptions[] = { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    const char* envelopeLetters[] = { "a", "d", "s", "r" };
    for (int e = 0; e < 2; ++e)
    {
        const juce::String prefix = e == 0 ? "e2_" : "e3_";
        const auto accent = e == 0 ? cold : concrete;
        envCards[e] = &card (e == 0 ? "ENV 2" : "ENV 3", e == 0 ? "filter / sladdar" : "kan loopa");
        for (int k = 0; k < 4; ++k)
            envKnobs[e][k] = &knob (prefix + envelopeLetters[k], envelopeCaptions[k], accent, {});
    }
    envLoop = &toggle ("e3_loop", "LOOP", sprak::tr ("Envelopen börjar om när den är klar: en långsam, formbar LFO."));

    for (int l = 0; l < 2; ++l)
    {
        const juce::String prefix = l == 0 ? "lfo1_" : "lfo2_";
        lfoCards[l] = &card (l == 0 ? "LFO 1" : "LFO 2", {});
        lfoShapes[l] = &combo (prefix + "form", {});
        lfoSyncs[l] = &combo (prefix + "synk", sprak::tr ("FRI = egen fart. Annars i takt med låten."));
        lfoRates[l] = &knob (prefix + "hast", "FART", sodium, {});
        lfoRestarts[l] =
            &toggle (prefix + "om",
                     "OMSTART",
                     sprak::tr ("Börjar om vid varje ton (per röst). Av = följer låten, samma för alla röster."));
    }

    stepCard = &card ("STEGVERK", {});
    addAndMakeVisible (stepEditor);
    stepLength = &knob ("steg_len", swedish ("LÄNGD"), cold, {});
    stepGlide = &knob ("steg_glid", "GLID", cold, {});
    stepRate = &combo ("steg_takt", {});

    slotCard = &card ("SLADDAR", {});
    dice (*envCards[0], "e2", cold);
    dice (*envCards[1], "e3", concrete);
    dice (*lfoCards[0], "lfo1", sodium);
    dice (*lfoCards[1], "lfo2", sodium);
    dice (*stepCard, "steg", cold);
    dice (*slotCard, "sladdar", sodium);
    for (int i = 0; i < kSlots; ++i)
    {
        slotRows[i] = std::make_unique<SlotRow> (p, i);
        addAndMakeVisible (*slotRows[i]);
    }
}

MotionPage::~MotionPage() = default;

void MotionPage::resized()
{
    for (int e = 0; e < 2; ++e)
    {
        envCards[e]->setBounds (274 * e, 0, 266, 112);
        placeInColumns (
            { envKnobs[e][0], envKnobs[e][1], envKnobs[e][2], envKnobs[e][3] }, envCards[e]->getBounds(), 8, 64, 36);
    }
    // The toggle sits in ENV 3's header line and ends 40 px short of the card's right edge,
    // leaving the corner to the die; the LFO restart toggles below are placed with the same 40 px.
    envLoop->setBounds (envCards[1]->getRight() - 90, envCards[1]->getY() + 7, 50, 20);

    for (int l = 0; l < 2; ++l)
    {
        auto* lfoCard = lfoCards[l];
        lfoCard->setBounds (548 + 274 * l, 0, 266, 112);
        lfoShapes[l]->setBounds (lfoCard->getX() + 10, 34, 112, 22);
        lfoSyncs[l]->setBounds (lfoCard->getX() + 10, 62, 112, 22);
        lfoRates[l]->setBounds (lfoCard->getX() + 128, 32, kKnobWidth, kKnobHeight);
        lfoRestarts[l]->setBounds (lfoCard->getRight() - 110, lfoCard->getY() + 7, 70, 20);
    }

    stepCard->setBounds (0, 120, 1090, 140);
    stepEditor.setBounds (12, 150, 860, 100);
    stepRate->setBounds (884, 154, 80, 22);
    stepLength->setBounds (884, 182, 58, 66);
    stepGlide->setBounds (948, 182, 58, 66);

    slotCard->setBounds (0, 268, 1090, 248);
    // Sixteen rows in two columns of eight: rows 0 to 7 at x 10 and rows 8 to 15 at x 551, each 26
    // px high from y 300; the 208 px available are exactly filled by 8 × 26, and a smaller
    // remainder would only shorten the last rows.
    for (int column = 0; column < 2; ++column)
    {
        int y = 300;
        int remaining = 208;
        for (int row = 0; row < kSlots / 2; ++row)
        {
            const int rowHeight = std::min (remaining, 26);
            slotRows[column * 8 + row]->setBounds (column == 0 ? 10 : 551, y, 529, rowHeight);
            y += rowHeight;
            remaining -= rowHeight;
        }
    }

    // Must come after all cards are laid out, as each die takes its place from its card.
    placeDice();
}
