#pragma once

#include "engine/TableBank.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tb
{
struct ProcessorFace;
}

/** The waveform one chamber's settings select: its frame, phase-warped, with three earlier
    frames stacked behind in perspective, from the chamber's own table when it holds one.
    Repaints only when those settings or the table change. A WAV file dropped on it loads into
    the chamber as its own table. */
class WaveView : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    WaveView (tb::ProcessorFace& face, int chamber);
    ~WaveView() override;

    void paint (juce::Graphics& g) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** Loads a dropped file (the table box's loading, with its messages). */
    std::function<void (const juce::File&)> onFileDropped;
    /** Every 50 ms: follows the chamber. */
    void timerCallback() override;
    /** Repaints when the chamber's table, position or warp has moved; says whether it did. */
    bool followChamber();

    /** The table's name and the frame shown, "SÅGBLAD  33/64", or the own table's name and
        frame; with the reason when the sound's own table was lost. */
    juce::String caption() const;

    /** The drawn phase 0..1 at t (0..1) for warp mode 0..4 and amount 0..1. */
    static float warpedPhase (int mode, float amount, float t);

    /** Table, position, warp mode and warp amount as last drawn. */
    using Settings = std::array<float, 4>;
    Settings drawn;
    int drawnGeneration = -1; // the sound's, which counts own tables coming and going

    tb::ProcessorFace& face;
    const int chamber; // 0 = A, 1 = B

private:
    Settings read() const;
    static int shownTable (const Settings& settings);

    std::shared_ptr<const tb::TableBank> bank;
};

/** The header's mark: an eight-bladed rotor that turns faster the louder the output, and the
    product word. A click opens the about overlay. */
class Logo : public juce::Component
{
public:
    Logo();
    ~Logo() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    float phase = 0.0f; // radians
};
