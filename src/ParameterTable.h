#pragma once

#include "engine/Params.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb
{
/** How a number parameter shows its value (and so which units a typed value may carry). */
enum class Unit : uint8_t
{
    none, // choices and switches, which show their labels
    percent,
    signedPercent,
    integer,
    cents,
    twoDecimals,
    hertz,
    decibel,
    time,
    cutoff
};

/** Where a parameter's raw value lands in the block snapshot, and how it is converted on the
    way. The table makes one only from a reference to a field of the type its conversion
    writes, so a conversion cannot reach a field of another type. */
struct SnapshotField
{
    enum class Conversion : uint8_t
    {
        index,   // truncate toward zero (choices), into an int32_t
        nearest, // round, halves away from zero (whole-number floats), into an int32_t
        flag,    // v > 0.5, into a bool
        copy,    // into a float
        decibels // 10^(v / 20), into a float
    };

    Conversion conversion;
    std::ptrdiff_t offset; // of the field inside Params
};

enum class ParameterKind : uint8_t
{
    number,
    choice,
    toggle
};

/** One parameter: everything the layout, the block snapshot, the typed-value reader and the
    command line know of it. */
struct ParameterRow
{
    juce::String id, name;
    ParameterKind kind;
    juce::NormalisableRange<float> range; // numbers
    float defaultValue;                   // a real value, a choice's index, or 0 / 1
    juce::StringArray choices;            // choices
    Unit unit;                            // numbers
    SnapshotField field;
};

/** Every parameter of a sound, in the order a host sees them. Saved projects address them by
    this order and their choice indices, so rows are only ever added at the end. */
const std::vector<ParameterRow>& parameterTable();

/** The row of a parameter identifier; null for none. */
const ParameterRow* findParameterRow (const juce::String& id);

/** Identifier of a modulation-slot parameter: slot counts from 0, field is "kalla", "mal" or "mangd". */
juce::String mid (int slot, const char* field);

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
