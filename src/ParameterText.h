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
/** The normalised value to store for a real value: one the parameter tree keeps as exactly
    that value, where a few rounding steps around the plain conversion reach it (the tree keeps
    from (to (from (n))), which on a skewed range can land a step or two away); otherwise the
    plain conversion. For undo and for restoring a state, which must bring back every bit. */
float normalisedFor (const juce::RangedAudioParameter& parameter, float value);

/** The same for a value a user typed: where the value itself cannot be kept, the nearest one
    above it, so that a typed 1 s is kept at or just above 1 s and shows "1.00 s", not as the
    round trip's 0.99999994 ("1000 ms"). */
float normalisedForTyped (const juce::RangedAudioParameter& parameter, float value);
} // namespace tb
