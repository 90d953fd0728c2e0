#pragma once

#include "ui/Controls.h"
#include "ui/TableBox.h"
#include "ui/Visualisers.h"

/** The MOTOR page: both wavetable chambers with their wave views, the hub, noise, drive, the
    voice settings, both filters and the amplifier envelope. */
class MotorPage : public Page
{
public:
    explicit MotorPage (tb::ProcessorFace& face);
    ~MotorPage() override;

    void resized() override;

    WaveView waveA, waveB;

    struct Chamber
    {
        Card* card = nullptr;
        TableBox* table = nullptr;
        ParamCombo* warp = nullptr;
        Knob* position = nullptr;
        Knob* warpAmount = nullptr;
        Knob* row[7] {}; // level, octave, semitone, fine, unison, detune, stereo
    };
    Chamber chambers[2];

    Card *hubCard = nullptr, *noiseCard = nullptr, *driveCard = nullptr, *voiceCard = nullptr;
    Card *filterCards[2] {}, *ampCard = nullptr;
    Knob* hubKnobs[4] {};
    Knob* noiseKnobs[2] {};
    ParamCombo* driveType = nullptr;
    Knob* drive = nullptr;
    ParamCombo* voiceMode = nullptr;
    Knob* voiceKnobs[5] {}; // glide, bend, polyphony, level, velocity
    ParamCombo* filterTypes[2] {};
    Knob* filterKnobs[2][4] {};
    ParamCombo* routing = nullptr;
    Knob* ampKnobs[4] {};
};
