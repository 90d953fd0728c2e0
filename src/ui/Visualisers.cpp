/*
 * Draws one chamber's waveform and the header logo. WaveView reads the chamber's four table
 * parameters into Settings and polls them every 50 ms. It repaints only when they, or the sound's
 * generation, differ from what was drawn last. Its paint reads either the factory bank or the
 * chamber's own table and stacks four interpolated frames. Logo draws its rotor at the angle held
 * in phase, which it never changes itself.
 */
#include "ui/Visualisers.h"

#include "ProcessorFace.h"
#include "engine/PhaseWarp.h"
#include "sprak/Sprak.h"
#include "ui/ArmLnF.h"

#include <cmath>

using namespace ArmColours;

namespace
{
constexpr int kShownLevel = 2; // 512 samples a frame: plenty for a view a few hundred pixels wide
// Sample indices wrap by masking with kLevelLength - 1, so this must stay a power of two.
constexpr int kLevelLength = 512;
// With 161 points, t moves in steps of 1/160 across the view.
constexpr int kPoints = 161;
constexpr int kLayers = 4;
} // namespace

WaveView::WaveView (tb::ProcessorFace& p, int chamberIndex)
    : face { p }, chamber (chamberIndex), bank (tb::TableBank::get())
{
    drawn.fill (-1.0f);
    startTimer (50);
}

WaveView::~WaveView() = default;

WaveView::Settings WaveView::read() const
{
    const juce::String prefix = chamber == 0 ? "a_" : "b_";
    Settings settings {};
    // The names' order gives Settings' order: table, position, warp mode, warp amount. A parameter
    // that is not found leaves its slot at 0.
    const char* names[] = { "tab", "pos", "vrid", "vridm" };
    for (size_t i = 0; i < settings.size(); ++i)
        if (auto* value = face.parameters.getRawParameterValue (prefix + names[i]))
            settings[i] = value->load();
    return settings;
}

void WaveView::timerCallback() { followChamber(); }

bool WaveView::followChamber()
{
    // The four values themselves, not a sum of them: position 0.5 with no warp and position 0
    // with warp amount 0.05 would give the same sum.
    const auto now = read();
    const int generation = face.sound.generation();
    if (now == drawn && generation == drawnGeneration)
        return false;
    drawn = now;
    drawnGeneration = generation;
    repaint();
    return true;
}

int WaveView::shownTable (const Settings& settings)
{
    // The value is truncated, then clamped into the bank, so -1 shows table 0.
    return juce::jlimit (0, tb::kNumTables - 1, static_cast<int> (settings[0]));
}

juce::String WaveView::caption() const
{
    const auto settings = read();
    const auto own = face.sound.ownTable (chamber);
    const int frames = own.holdsTable() ? own.frames : tb::kFramesPerTable;
    // Position is clamped to 0..1 and shown 1-based: with 64 frames, position 0.5 gives
    // round(31.5) = 32, plus 1, so "33/64".
    const int frameNumber = juce::roundToInt (static_cast<float> (frames - 1) * juce::jlimit (0.0f, 1.0f, settings[1])) + 1;
    const auto name = own.holdsTable() ? own.name : sprak::tr (tb::tableName (shownTable (settings)));
    const auto caption = name + "  " + juce::String (frameNumber) + "/" + juce::String (frames);
    const auto problem = face.sound.tableProblem (chamber);
    return problem.isEmpty() ? caption : caption + "\n" + problem;
}

bool WaveView::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only a single file is accepted, and its extension may be in either case.
    return files.size() == 1 && files[0].endsWithIgnoreCase (".wav");
}

void WaveView::filesDropped (const juce::StringArray& files, int, int)
{
    // onFileDropped may be empty; then the drop does nothing.
    if (isInterestedInFileDrag (files) && onFileDropped)
        onFileDropped (juce::File (files[0]));
}

float WaveView::warpedPhase (int mode, float amount, float t) { return tb::PhaseWarp (amount).apply (mode, t); }

void WaveView::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    g.setColour (ground);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 4.0f);

    const auto settings = read();
    const int tableIndex = shownTable (settings);
    const float position = juce::jlimit (0.0f, 1.0f, settings[1]);
    // The mode is truncated from its float value.
    const int mode = static_cast<int> (settings[2]);
    const tb::PhaseWarp warp (juce::jlimit (0.0f, 1.0f, settings[3]));
    const auto& table = bank->tables[static_cast<size_t> (tableIndex)];
    // The own table is read once here, so every layer is drawn from the same table.
    const auto own = face.sound.ownTable (chamber).table;
    const int frames = own != nullptr ? own->frames : tb::kFramesPerTable;
    const auto accent = chamber == 0 ? sodium : cold;

    const auto valueAt = [&] (int frame, float samplePosition) {
        const float* samples = own != nullptr ? own->level (frame, kShownLevel) : table.level (frame, kShownLevel);
        // When the warp returns 1, samplePosition is 512 and the mask wraps it to 0. Likewise j1
        // wraps from 511 to 0.
        const int j0 = static_cast<int> (samplePosition) & (kLevelLength - 1);
        const int j1 = (j0 + 1) & (kLevelLength - 1);
        const float fraction = samplePosition - std::trunc (samplePosition);
        return samples[j0] + (samples[j1] - samples[j0]) * fraction;
    };

    // Layers are drawn from the back (3) to the front (0), so the front stroke lies on top.
    for (int layer = kLayers - 1; layer >= 0; --layer)
    {
        const auto k = static_cast<float> (layer);
        // Each layer lies 0.08 of the position behind the one before. At position 0.1, layers 1 to
        // 3 read 0.02, 0 and 0 after clamping.
        const float p = juce::jlimit (0.0f, 1.0f, position - 0.08f * k);
        const float framePosition = static_cast<float> (frames - 1) * p;
        const int i0 = static_cast<int> (framePosition);
        // At the last frame both indices point to it, so nothing is read past the end.
        const int i1 = std::min (i0 + 1, frames - 1);
        const float frameFraction = framePosition - std::trunc (framePosition);

        juce::Path path;
        for (int n = 0; n < kPoints; ++n)
        {
            const float t = static_cast<float> (n) / static_cast<float> (kPoints - 1);
            const float samplePosition = static_cast<float> (kLevelLength) * warp.apply (mode, t);
            const float v0 = valueAt (i0, samplePosition);
            const float v = v0 + (valueAt (i1, samplePosition) - v0) * frameFraction;
            // Each layer shifts 6 px right and 5 px up. The 36 px margin leaves room: the back
            // layer ends at width - 12.
            const float x = t * (width - 36.0f) + 6.0f + 6.0f * k;
            // The wave is scaled by 0.38 of the height, so values within ±1 stay inside the view.
            const float y = height / 2.0f - 5.0f * k - 0.38f * height * v;
            if (n == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        const bool front = layer == 0;
        // The back layers use the accent at alpha 46 out of 255.
        g.setColour (front ? accent : accent.withAlpha (static_cast<juce::uint8> (46)));
        g.strokePath (
            path,
            juce::PathStrokeType (front ? 1.8f : 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (muted);
    g.setFont (readableFont (*this, 9.0f, juce::Font::bold));
    // The caption takes up to three lines, and a minimum scale of 1.0 keeps the text from being
    // squeezed.
    g.drawFittedText (caption(),
                      juce::Rectangle<int> (6, 3, std::max (getWidth() - 12, 0), std::max (getHeight() - 6, 0)),
                      juce::Justification::topLeft,
                      3,
                      1.0f);
}

Logo::Logo() = default;

Logo::~Logo() = default;

void Logo::mouseEnter (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void Logo::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void Logo::paint (juce::Graphics& g)
{
    const int cy = getHeight() / 2;
    const auto centreY = static_cast<float> (cy);
    juce::Path blade;
    // One blade: a pie segment from 0 to 0.55 rad, hollowed to 0.35 of its radius, inside a 36 px
    // square whose centre is (24, centreY).
    blade.addPieSegment (6.0f, centreY - 18.0f, 36.0f, 36.0f, 0.0f, 0.55f, 0.35f);
    for (int i = 0; i < 8; ++i)
    {
        g.setColour (i % 2 == 0 ? sodiumDk : sodium);
        // Eight copies are rotated π/4 apart about that centre, offset by phase, in alternating
        // colours.
        g.fillPath (blade,
                    juce::AffineTransform::rotation (
                        phase + static_cast<float> (i) * juce::MathConstants<float>::pi / 4.0f, 24.0f, centreY));
    }
    g.setColour (ground);
    // A ground-coloured disc covers the hub where the blades meet.
    g.fillEllipse (19.0f, centreY - 5.0f, 10.0f, 10.0f);

    g.setColour (sodium);
    g.setFont (juce::Font (34.0f, juce::Font::bold).withHorizontalScale (0.85f));
    // The word starts at x 50, right of the rotor, in a box at most 38 px high.
    g.drawText (sprak::tr ("KVARNEL"),
                juce::Rectangle<int> (50, 0, std::max (getWidth() - 50, 0), std::min (getHeight(), 38)),
                juce::Justification::centredLeft,
                true);
}
