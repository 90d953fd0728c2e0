#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tb
{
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

/** The text function of a number parameter's unit; null for Unit::none. */
using TextFunction = juce::String (*) (float);
TextFunction textFunctionOf (Unit unit);

/** The real value a typed text names for a parameter, read the way the parameter shows its
    values: a number with the unit it shows or a related one ("1.2 kHz", "1200 Hz", "0.35 s",
    "350 ms", "-6 dB", "45 %", "+7", "25 c"; a bare number is in the unit shown, seconds for
    times), a decimal point or comma; for a choice, one of its names or of otherNames (the same
    list in another language), in any case. Clamped to the range; nothing when the text names
    no value. */
std::optional<float> valueFromText (const juce::RangedAudioParameter& parameter,
                                    const juce::String& text,
                                    const juce::StringArray& otherNames = {});
} // namespace tb
