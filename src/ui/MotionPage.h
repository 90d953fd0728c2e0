#pragma once

#include "ui/Controls.h"

/** The 16 step values drawn with the mouse, with the playing step and the sequencer's output
    marked as the engine publishes them. */
class StepEditor : public juce::Component, private juce::Timer
{
public:
    explicit StepEditor (tb::ProcessorFace& face);
    ~StepEditor() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    tb::ProcessorFace& face;
    juce::RangedAudioParameter* held = nullptr; // the step inside the current change gesture

    /** Steps reach ±1 this far (as a share of the height) from the centre line. */
    static constexpr float kReach = 0.45f;

private:
    void timerCallback() override;
    void draw (const juce::MouseEvent& e, bool continuing);
    /** Sets one step (1 … 16) from a height in the editor, in a gesture of its own. */
    void writeStep (int step, float y, bool toZero);
    int columnAt (float x) const;

    juce::Point<float> lastPoint; // where the stroke was at the last mouse event
};

/** One modulation slot: source, destination and a bipolar amount bar. */
class SlotRow : public juce::Component
{
public:
    SlotRow (tb::ProcessorFace& face, int slot);
    ~SlotRow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The amount as the row shows it: "-50", "0", "+50". */
    static juce::String amountText (double amount);

    const int slot; // 0..15
    ParamCombo source, destination;
    ParamSlider amount;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** The MOVEMENT page: modulation envelopes, LFOs, the step sequencer and the patch bay. */
class MotionPage : public Page
{
public:
    explicit MotionPage (tb::ProcessorFace& face);
    ~MotionPage() override;

    void resized() override;

    StepEditor stepEditor;
    Card *envCards[2] {}, *lfoCards[2] {}, *stepCard = nullptr, *slotCard = nullptr;
    Knob* envKnobs[2][4] {};
    ParamToggle* envLoop = nullptr;
    ParamCombo *lfoShapes[2] {}, *lfoSyncs[2] {};
    Knob* lfoRates[2] {};
    ParamToggle* lfoRestarts[2] {};
    Knob *stepLength = nullptr, *stepGlide = nullptr;
    ParamCombo* stepRate = nullptr;
    std::unique_ptr<SlotRow> slotRows[16];
};
