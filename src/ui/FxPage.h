#pragma once

#include "ui/Controls.h"

/** The EFFECTS page: chorus, delay, reverb and the master section, with a help text. */
class FxPage : public Page
{
public:
    explicit FxPage (tb::ProcessorFace& face);
    ~FxPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The help text as shown: translated, its two paragraphs apart. */
    static juce::String helpText();
    static constexpr int kHelpLines = 6;

    Card *chorusCard = nullptr, *delayCard = nullptr, *reverbCard = nullptr, *masterCard = nullptr;
    Knob* chorusKnobs[3] {};
    ParamCombo* delayTime = nullptr;
    Knob* delayKnobs[3] {};
    ParamToggle* pingPong = nullptr;
    Knob* reverbKnobs[3] {};
    Knob* masterKnobs[2] {};
    juce::Rectangle<int> helpArea;
};
