#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tb
{
inline constexpr int kNumParameters = 156;

/** Every parameter of a sound, in the order a host sees them. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** Identifier of a modulation-slot parameter: slot counts from 0, field is "kalla", "mal" or "mangd". */
juce::String mid (int slot, const char* field);

// The texts parameters show for a real value v. Halves round to the even neighbour.
juce::String percentText (float v);
juce::String signedPercentText (float v);
juce::String integerText (float v);
juce::String centsText (float v);
juce::String twoDecimalsText (float v);
juce::String hertzText (float v);
juce::String decibelText (float v);
juce::String timeText (float v);
juce::String cutoffText (float v);

/** The real value a typed text names for a parameter, read the way the parameter shows its
    values: a number with the unit it shows or a related one ("1.2 kHz", "1200 Hz", "0.35 s",
    "350 ms", "-6 dB", "45 %", "+7", "25 c"; a bare number is in the unit shown, seconds for
    times), a decimal point or comma; for a choice, one of its names or of otherNames (the same
    list in another language), in any case. Clamped to the range; nothing when the text names
    no value. */
std::optional<float> valueFromText (const juce::RangedAudioParameter& parameter,
                                    const juce::String& text,
                                    const juce::StringArray& otherNames = {});

// Choice lists of the parameters (labels as the host sees them).
juce::StringArray wavetableChoices();
juce::StringArray warpChoices();
juce::StringArray filterTypeChoices();
juce::StringArray filterRoutingChoices();
juce::StringArray driveChoices();
juce::StringArray lfoShapeChoices();
juce::StringArray lfoSyncChoices();
juce::StringArray stepRateChoices();
juce::StringArray modSourceChoices();
juce::StringArray modDestinationChoices();
juce::StringArray voiceModeChoices();
juce::StringArray delayTimeChoices();
} // namespace tb
