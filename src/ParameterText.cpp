/*
 * Converts between a number parameter's real value and the text a user sees or types, keyed by the
 * Unit of its row in the parameter table. textFunctionOf picks the formatter a layout attaches;
 * valueFromText finds the row by parameter ID, reads a leading number and accepts it only with a
 * unit that fits. normalisedFor and normalisedForTyped search float steps around the plain
 * normalised conversion for one the tree's round trip keeps as the wanted value.
 */
#include "ParameterText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <initializer_list>
#include <string>

namespace tb
{
namespace
{
/** Nearest integer with halves to the even neighbour (the default floating-point rounding). */
long long roundHalfEven (double x) { return static_cast<long long> (std::nearbyint (x)); }

/** v with a fixed number of decimals, independent of the C locale; never "-0.0". */
juce::String fixedDecimals (double v, int decimals)
{
    // Values that would print as zero are forced to 0.0 first, so −0.004 with two decimals prints
    // "0.00" instead of "-0.00".
    const auto scale = std::pow (10.0, decimals);
    if (std::abs (v) * scale < 0.5)
        v = 0.0;
    char text[64];
    // %f follows the C locale's decimal separator, which can be a comma, hence the replacement
    // after it.
    std::snprintf (text, sizeof (text), "%.*f", decimals, v);
    juce::String result (text);
    return result.replaceCharacter (',', '.');
}

// nearbyint under the default rounding mode sends halves to even: 12.5 gives "12" and 13.5 gives
// "14".
juce::String integerString (double x) { return juce::String (roundHalfEven (x)); }

/** A number at the start of a text and what follows it (trimmed, lower case); a decimal comma
    and a typographic minus are read too. */
std::optional<std::pair<double, juce::String>> leadingNumber (const juce::String& typed)
{
    // from_chars reads only '.' as a decimal point, only ASCII '-' as a sign, no leading '+' and
    // no leading space, so the text is brought to that form first.
    auto text = typed.trim().replaceCharacter (',', '.').replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-");
    if (text.startsWithChar ('+'))
        text = text.substring (1).trimStart();
    const auto utf8 = text.toStdString();
    double number = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), number);
    // from_chars also accepts "inf" and "nan", which isfinite turns away like a text with no
    // number.
    if (error != std::errc() || ! std::isfinite (number))
        return std::nullopt;
    const auto rest = juce::String::fromUTF8 (end, static_cast<int> (utf8.data() + utf8.size() - end));
    return std::make_pair (number, rest.trim().toLowerCase());
}
} // namespace

juce::String percentText (float v) { return integerString (static_cast<double> (v) * 100.0) + " %"; }

juce::String signedPercentText (float v)
{
    // No "%" is appended here: 0.07 shows "+7", −0.3 shows "-30" and 0 shows "0".
    return (v > 0.0f ? "+" : "") + integerString (static_cast<double> (v) * 100.0);
}

juce::String integerText (float v) { return integerString (v); }
juce::String centsText (float v) { return integerString (v) + " c"; }
juce::String twoDecimalsText (float v) { return fixedDecimals (v, 2); }
juce::String hertzText (float v) { return fixedDecimals (v, 2) + " Hz"; }
juce::String decibelText (float v) { return fixedDecimals (v, 1) + " dB"; }

juce::String timeText (float v)
{
    // Below one second the value shows in milliseconds: 0.25 gives "250 ms", while 1.0 gives "1.00
    // s".
    if (v < 1.0f)
        return integerString (static_cast<double> (v) * 1000.0) + " ms";
    return fixedDecimals (v, 2) + " s";
}

juce::String cutoffText (float v)
{
    // v runs 0 … 1 over 20 Hz … 20 kHz on a log scale; 0.5 gives about 632 Hz, shown "632 Hz".
    const auto hertz = 20.0 * std::pow (1000.0, static_cast<double> (v));
    if (hertz < 1000.0)
        return integerString (hertz) + " Hz";
    return fixedDecimals (hertz / 1000.0, 1) + " kHz";
}

TextFunction textFunctionOf (Unit unit)
{
    switch (unit)
    {
        case Unit::percent: return percentText;
        case Unit::signedPercent: return signedPercentText;
        case Unit::integer: return integerText;
        case Unit::cents: return centsText;
        case Unit::twoDecimals: return twoDecimalsText;
        case Unit::hertz: return hertzText;
        case Unit::decibel: return decibelText;
        case Unit::time: return timeText;
        case Unit::cutoff: return cutoffText;
        case Unit::none: break;
    }
    return nullptr;
}

std::optional<float> valueFromText (const juce::RangedAudioParameter& parameter,
                                    const juce::String& text,
                                    const juce::StringArray& otherNames)
{
    const auto& range = parameter.getNormalisableRange();
    const auto clamped = [&range] (double v) {
        return static_cast<float> (juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), v));
    };

    // A choice takes only a name, compared case-insensitively with its own label and with
    // otherNames at the same index; the first match gives the index.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        const auto name = text.trim();
        for (int i = 0; i < choice->choices.size(); ++i)
            if (name.equalsIgnoreCase (choice->choices[i]) || (i < otherNames.size() && name.equalsIgnoreCase (otherNames[i])))
                return static_cast<float> (i);
        return std::nullopt;
    }

    const auto parsed = leadingNumber (text);
    if (! parsed.has_value())
        return std::nullopt;
    const double number = parsed->first;
    const juce::String unit = parsed->second;
    const auto unitIs = [&unit] (std::initializer_list<const char*> accepted) {
        for (const char* u : accepted)
            if (unit == u)
                return true;
        return false;
    };

    const auto* row = findParameterRow (parameter.getParameterID());
    // A parameter without a row is read as Unit::none, so only a bare number is accepted.
    const auto shown = row != nullptr ? row->unit : Unit::none;
    switch (shown)
    {
        case Unit::percent:
        case Unit::signedPercent:
            // A signed percentage shows no "%" but accepts it; "45" and "45 %" both give 0.45
            // before clamping.
            return unitIs ({ "", "%" }) ? std::optional<float> (clamped (number / 100.0)) : std::nullopt;
        case Unit::cents:
            return unitIs ({ "", "c", "ct", "cent" }) ? std::optional<float> (clamped (number)) : std::nullopt;
        case Unit::decibel:
            return unitIs ({ "", "db" }) ? std::optional<float> (clamped (number)) : std::nullopt;
        case Unit::time:
            if (unitIs ({ "", "s" }))
                return clamped (number);
            return unit == "ms" ? std::optional<float> (clamped (number / 1000.0)) : std::nullopt;
        case Unit::hertz:
        case Unit::cutoff:
        {
            double hertz = number;
            if (unitIs ({ "khz", "k" }))
                hertz *= 1000.0;
            else if (! unitIs ({ "", "hz" }))
                return std::nullopt;
            if (shown == Unit::hertz)
                return clamped (hertz);
            // The cutoff control is 20 Hz · 1000^v.
            return hertz > 0.0 ? clamped (std::log (hertz / 20.0) / std::log (1000.0)) : range.start;
        }
        case Unit::integer:
        case Unit::twoDecimals:
        case Unit::none:
            // These shown forms carry no unit, so "7 x" gives nothing while "7" is clamped to the
            // range.
            return unit.isEmpty() ? std::optional<float> (clamped (number)) : std::nullopt;
    }
    return std::nullopt;
}
namespace
{
/** The real value the parameter tree keeps for a normalised one. */
float keptFor (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised)));
}

/** Visits the plain conversion of value and then its neighbours, nearest first, up to 16
    rounding steps each way, until visit says stop. */
template <typename Visit>
void aroundConversion (const juce::RangedAudioParameter& parameter, float value, Visit&& visit)
{
    // Candidates run direct, then one ULP below and above, two below and above and so on, at most
    // 33 in all; stepping below stops at 0 and above at 1.
    const float direct = parameter.convertTo0to1 (value);
    if (visit (direct))
        return;
    float below = direct, above = direct;
    for (int step = 0; step < 16; ++step)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
        if (visit (below) || visit (above))
            return;
    }
}
} // namespace

float normalisedFor (const juce::RangedAudioParameter& parameter, float value)
{
    float found = parameter.convertTo0to1 (value);
    aroundConversion (parameter, value, [&] (float normalised) {
        const bool exact = keptFor (parameter, normalised) == value;
        if (exact)
            found = normalised;
        return exact;
    });
    return found;
}

float normalisedForTyped (const juce::RangedAudioParameter& parameter, float value)
{
    float found = parameter.convertTo0to1 (value);
    float lowestAbove = std::numeric_limits<float>::infinity();
    aroundConversion (parameter, value, [&] (float normalised) {
        const float kept = keptFor (parameter, normalised);
        if (kept == value)
        {
            found = normalised;
            return true;
        }
        // Among misses, the one kept at the smallest value above the target wins; an exact hit
        // ends the search at once.
        if (kept > value && kept < lowestAbove)
        {
            lowestAbove = kept;
            found = normalised;
        }
        return false;
    });
    return found;
}
} // namespace tb
