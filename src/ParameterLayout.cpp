#include "ParameterLayout.h"

#include "engine/Choices.h"
#include "engine/Modulation.h"
#include "engine/TableBank.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace tb
{
namespace
{
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

template <size_t N>
juce::StringArray labelsOf (const Choice (&list)[N])
{
    juce::StringArray labels;
    for (const auto& choice : list)
        labels.add (u (choice.label));
    return labels;
}

/** Nearest integer with halves to the even neighbour (the default floating-point rounding). */
long long roundHalfEven (double x) { return static_cast<long long> (std::nearbyint (x)); }

/** v with a fixed number of decimals, independent of the C locale; never "-0.0". */
juce::String fixedDecimals (double v, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    if (std::abs (v) * scale < 0.5)
        v = 0.0;
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, v);
    juce::String result (text);
    return result.replaceCharacter (',', '.');
}

juce::String integerString (double x) { return juce::String (roundHalfEven (x)); }

// Half knob travel lands at 8 % of an envelope time's range.
const float kEnvelopeSkew = static_cast<float> (std::log (0.5) / std::log (0.08));

float centredSkew (float start, float end, float centre)
{
    return static_cast<float> (std::log (0.5) / std::log ((centre - start) / (end - start)));
}

using TextFunction = juce::String (*) (float);

class LayoutBuilder
{
public:
    void addChoice (const juce::String& id, const juce::String& name, const juce::StringArray& labels, int defaultIndex)
    {
        layout.add (
            std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, labels, defaultIndex));
    }

    void addFloat (const juce::String& id,
                   const juce::String& name,
                   juce::NormalisableRange<float> range,
                   float defaultValue,
                   TextFunction text)
    {
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text] (float value, int) { return text (value); });
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, range, defaultValue, attributes));
    }

    void addBool (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
    }

    void addEnvelope (
        const juce::String& prefix, const juce::String& name, float attack, float decay, float sustain, float release)
    {
        addFloat (prefix + "_a", name + " attack", { 0.0005f, 8.0f, 0.0f, kEnvelopeSkew }, attack, timeText);
        addFloat (prefix + "_d", name + " decay", { 0.005f, 10.0f, 0.0f, kEnvelopeSkew }, decay, timeText);
        addFloat (prefix + "_s", name + " sustain", { 0.0f, 1.0f }, sustain, percentText);
        addFloat (prefix + "_r", name + " release", { 0.005f, 12.0f, 0.0f, kEnvelopeSkew }, release, timeText);
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
};

juce::NormalisableRange<float> linear (float start, float end, float interval = 0.0f)
{
    return { start, end, interval, 1.0f };
}
} // namespace

juce::String mid (int slot, const char* field) { return "m" + juce::String (slot + 1) + "_" + field; }

juce::String percentText (float v) { return integerString (static_cast<double> (v) * 100.0) + " %"; }

juce::String signedPercentText (float v)
{
    return (v > 0.0f ? "+" : "") + integerString (static_cast<double> (v) * 100.0);
}

juce::String integerText (float v) { return integerString (v); }
juce::String centsText (float v) { return integerString (v) + " c"; }
juce::String twoDecimalsText (float v) { return fixedDecimals (v, 2); }
juce::String hertzText (float v) { return fixedDecimals (v, 2) + " Hz"; }
juce::String decibelText (float v) { return fixedDecimals (v, 1) + " dB"; }

juce::String timeText (float v)
{
    if (v < 1.0f)
        return integerString (static_cast<double> (v) * 1000.0) + " ms";
    return fixedDecimals (v, 2) + " s";
}

juce::String cutoffText (float v)
{
    const auto hertz = 20.0 * std::pow (1000.0, static_cast<double> (v));
    if (hertz < 1000.0)
        return integerString (hertz) + " Hz";
    return fixedDecimals (hertz / 1000.0, 1) + " kHz";
}

namespace
{
/** How a float parameter shows its values, told apart by the text function it uses. */
enum class Shown
{
    percent,
    signedPercent,
    integer,
    cents,
    twoDecimals,
    hertz,
    decibel,
    time,
    cutoff,
    plain
};

Shown shownAs (const juce::RangedAudioParameter& parameter)
{
    const std::pair<TextFunction, Shown> candidates[] = {
        { percentText, Shown::percent }, { signedPercentText, Shown::signedPercent },
        { integerText, Shown::integer }, { centsText, Shown::cents },
        { twoDecimalsText, Shown::twoDecimals }, { hertzText, Shown::hertz },
        { decibelText, Shown::decibel }, { timeText, Shown::time },
        { cutoffText, Shown::cutoff },
    };
    for (const auto& [text, shown] : candidates)
    {
        bool same = true;
        for (float normalised : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
            same = same && parameter.getText (normalised, 0) == text (parameter.convertFrom0to1 (normalised));
        if (same)
            return shown;
    }
    return Shown::plain;
}

/** A number at the start of a text and what follows it (trimmed, lower case); a decimal comma
    and a typographic minus are read too. */
std::optional<std::pair<double, juce::String>> leadingNumber (const juce::String& typed)
{
    auto text = typed.trim().replaceCharacter (',', '.').replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-");
    if (text.startsWithChar ('+'))
        text = text.substring (1).trimStart();
    const auto utf8 = text.toStdString();
    double number = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), number);
    if (error != std::errc() || ! std::isfinite (number))
        return std::nullopt;
    const auto rest = juce::String::fromUTF8 (end, static_cast<int> (utf8.data() + utf8.size() - end));
    return std::make_pair (number, rest.trim().toLowerCase());
}
} // namespace

std::optional<float> valueFromText (const juce::RangedAudioParameter& parameter,
                                    const juce::String& text,
                                    const juce::StringArray& otherNames)
{
    const auto& range = parameter.getNormalisableRange();
    const auto clamped = [&range] (double v) {
        return static_cast<float> (juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), v));
    };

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

    const auto shown = shownAs (parameter);
    switch (shown)
    {
        case Shown::percent:
        case Shown::signedPercent:
            return unitIs ({ "", "%" }) ? std::optional<float> (clamped (number / 100.0)) : std::nullopt;
        case Shown::cents:
            return unitIs ({ "", "c", "ct", "cent" }) ? std::optional<float> (clamped (number)) : std::nullopt;
        case Shown::decibel:
            return unitIs ({ "", "db" }) ? std::optional<float> (clamped (number)) : std::nullopt;
        case Shown::time:
            if (unitIs ({ "", "s" }))
                return clamped (number);
            return unit == "ms" ? std::optional<float> (clamped (number / 1000.0)) : std::nullopt;
        case Shown::hertz:
        case Shown::cutoff:
        {
            double hertz = number;
            if (unitIs ({ "khz", "k" }))
                hertz *= 1000.0;
            else if (! unitIs ({ "", "hz" }))
                return std::nullopt;
            if (shown == Shown::hertz)
                return clamped (hertz);
            // The cutoff control is 20 Hz · 1000^v.
            return hertz > 0.0 ? clamped (std::log (hertz / 20.0) / std::log (1000.0)) : range.start;
        }
        case Shown::integer:
        case Shown::twoDecimals:
        case Shown::plain:
            return unit.isEmpty() ? std::optional<float> (clamped (number)) : std::nullopt;
    }
    return std::nullopt;
}

juce::StringArray wavetableChoices()
{
    juce::StringArray list;
    for (int t = 0; t < kNumTables; ++t)
        list.add (u (tableName (t)));
    return list;
}

juce::StringArray warpChoices() { return labelsOf (kWarpModes); }

juce::StringArray filterTypeChoices() { return labelsOf (kFilterTypes); }

juce::StringArray filterRoutingChoices() { return labelsOf (kFilterRoutings); }
juce::StringArray driveChoices() { return labelsOf (kDriveTypes); }

juce::StringArray lfoShapeChoices() { return labelsOf (kLfoShapes); }

juce::StringArray lfoSyncChoices() { return labelsOf (kLfoSyncs); }

juce::StringArray stepRateChoices() { return labelsOf (kStepRates); }

juce::StringArray modSourceChoices()
{
    juce::StringArray list;
    for (int s = 0; s < kNumModSources; ++s)
        list.add (u (srcName (s)));
    return list;
}

juce::StringArray modDestinationChoices()
{
    juce::StringArray list;
    for (int d = 0; d < kNumModDestinations; ++d)
        list.add (u (dstName (d)));
    return list;
}

juce::StringArray voiceModeChoices() { return labelsOf (kVoiceModes); }

juce::StringArray delayTimeChoices() { return labelsOf (kDelayTimes); }

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    LayoutBuilder b;

    struct Chamber
    {
        const char* id;
        const char* name;
        int table;
        float level;
    };
    for (const auto& c : { Chamber { "a_", "A ", 1, 0.8f }, Chamber { "b_", "B ", 0, 0.0f } })
    {
        const juce::String id (c.id), name (c.name);
        b.addChoice (id + "tab", name + "tabell", wavetableChoices(), c.table);
        b.addFloat (id + "pos", name + "position", linear (0, 1), 0.0f, percentText);
        b.addChoice (id + "vrid", name + "vridning", warpChoices(), 0);
        b.addFloat (id + "vridm", name + u ("vridmängd"), linear (0, 1), 0.0f, percentText);
        b.addFloat (id + "okt", name + "oktav", linear (-3, 3, 1), 0.0f, integerText);
        b.addFloat (id + "semi", name + "halvton", linear (-12, 12, 1), 0.0f, integerText);
        b.addFloat (id + "fin", name + "fin", linear (-100, 100), 0.0f, centsText);
        b.addFloat (id + "niva", name + u ("nivå"), linear (0, 1), c.level, percentText);
        b.addFloat (id + "uni", name + "unison", linear (1, 7, 1), 1.0f, integerText);
        b.addFloat (id + "det", name + "detune", linear (0, 1), 0.25f, percentText);
        b.addFloat (id + "sprid", name + "spridning", linear (0, 1), 0.6f, percentText);
    }

    b.addFloat (
        "nav_kvot", u ("Nav kvot"), { 0.25f, 16.0f, 0.0f, centredSkew (0.25f, 16.0f, 2.0f) }, 2.0f, twoDecimalsText);
    b.addFloat ("nav_a", u ("Nav → A"), linear (0, 1), 0.0f, percentText);
    b.addFloat ("nav_b", u ("Nav → B"), linear (0, 1), 0.0f, percentText);
    b.addFloat ("b_till_a", u ("B → A"), linear (0, 1), 0.0f, percentText);
    b.addFloat ("brus", u ("Brus"), linear (0, 1), 0.0f, percentText);
    b.addFloat ("brusfarg", u ("Brusfärg"), linear (0, 1), 0.6f, percentText);

    struct FilterDefaults
    {
        const char* id;
        const char* name;
        int type;
        float frequency;
    };
    for (const auto& f : { FilterDefaults { "f1_", "F1 ", 2, 0.72f }, FilterDefaults { "f2_", "F2 ", 0, 0.9f } })
    {
        const juce::String id (f.id), name (f.name);
        b.addChoice (id + "typ", name + "typ", filterTypeChoices(), f.type);
        b.addFloat (id + "frek", name + "frekvens", linear (0, 1), f.frequency, cutoffText);
        b.addFloat (id + "res", name + "resonans", linear (0, 1), 0.15f, percentText);
        b.addFloat (id + "env", name + "env 2", linear (-1, 1), 0.0f, signedPercentText);
        b.addFloat (id + "key", name + "tangent", linear (0, 1), 0.5f, percentText);
    }

    b.addChoice ("rutt", u ("Filterrutt"), filterRoutingChoices(), 0);
    b.addChoice ("driv_typ", u ("Driv typ"), driveChoices(), 1);
    b.addFloat ("driv", u ("Driv"), linear (0, 1), 0.15f, percentText);

    b.addEnvelope ("amp", "Amp", 0.003f, 0.4f, 0.8f, 0.25f);
    b.addEnvelope ("e2", "Env 2", 0.003f, 0.35f, 0.0f, 0.3f);
    b.addEnvelope ("e3", "Env 3", 0.2f, 0.8f, 0.5f, 0.6f);
    b.addBool ("e3_loop", u ("Env 3 loop"), false);

    b.addFloat ("niva", u ("Nivå"), linear (0, 1), 0.7f, percentText);
    b.addFloat ("anslag", u ("Anslag"), linear (0, 1), 0.5f, percentText);

    struct LfoDefaults
    {
        const char* id;
        const char* name;
        float rate;
        int sync;
    };
    for (const auto& l : { LfoDefaults { "lfo1_", "LFO 1 ", 1.0f, 5 }, LfoDefaults { "lfo2_", "LFO 2 ", 0.25f, 11 } })
    {
        const juce::String id (l.id), name (l.name);
        b.addChoice (id + "form", name + "form", lfoShapeChoices(), 0);
        b.addFloat (
            id + "hast", name + "fart", { 0.01f, 30.0f, 0.0f, centredSkew (0.01f, 30.0f, 2.0f) }, l.rate, hertzText);
        b.addChoice (id + "synk", name + "synk", lfoSyncChoices(), l.sync);
        b.addBool (id + "om", name + "omstart", false);
    }

    for (int n = 1; n <= 16; ++n)
    {
        const int k = n - 1;
        const float value = k % 4 == 0 ? 0.6f : (k % 2 == 1 ? -0.3f : 0.0f);
        b.addFloat ("steg_" + juce::String (n), "Steg " + juce::String (n), linear (-1, 1), value, signedPercentText);
    }
    b.addFloat ("steg_len", u ("Steglängd"), linear (1, 16, 1), 16.0f, integerText);
    b.addChoice ("steg_takt", u ("Stegtakt"), stepRateChoices(), 2);
    b.addFloat ("steg_glid", u ("Stegglid"), linear (0, 1), 0.1f, percentText);

    for (int slot = 0; slot < kNumModSlots; ++slot)
    {
        const auto prefix = "Mod " + juce::String (slot + 1) + " ";
        b.addChoice (mid (slot, "kalla"), prefix + u ("källa"), modSourceChoices(), 0);
        b.addChoice (mid (slot, "mal"), prefix + u ("mål"), modDestinationChoices(), 0);
        b.addFloat (mid (slot, "mangd"), prefix + u ("mängd"), linear (-1, 1), 0.0f, signedPercentText);
    }

    for (int n = 1; n <= kNumMacros; ++n)
        b.addFloat ("makro" + juce::String (n), "Makro " + juce::String (n), linear (0, 1), 0.0f, percentText);

    b.addChoice ("rostlage", u ("Röstläge"), voiceModeChoices(), 0);
    b.addFloat ("glid", u ("Glid"), linear (0, 1), 0.0f, percentText);
    b.addFloat ("bojning", u ("Böjning"), linear (1, 24, 1), 2.0f, integerText);
    b.addFloat ("poly", u ("Polyfoni"), linear (1, 16, 1), 12.0f, integerText);
    b.addFloat ("ch_hast", u ("Chorus fart"), linear (0, 1), 0.35f, percentText);
    b.addFloat ("ch_djup", u ("Chorus djup"), linear (0, 1), 0.45f, percentText);
    b.addFloat ("ch_mix", u ("Chorus mix"), linear (0, 1), 0.0f, percentText);
    b.addChoice ("dl_tid", u ("Delay tid"), delayTimeChoices(), 2);
    b.addFloat ("dl_aterk", u ("Delay återkoppling"), linear (0, 0.95f), 0.35f, percentText);
    b.addFloat ("dl_ton", u ("Delay ton"), linear (0, 1), 0.55f, percentText);
    b.addFloat ("dl_mix", u ("Delay mix"), linear (0, 1), 0.0f, percentText);
    b.addBool ("dl_pingpong", u ("Ping-pong"), true);
    b.addFloat ("rv_storlek", u ("Reverb storlek"), linear (0, 1), 0.6f, percentText);
    b.addFloat ("rv_damp", u ("Reverb dämpning"), linear (0, 1), 0.45f, percentText);
    b.addFloat ("rv_mix", u ("Reverb mix"), linear (0, 1), 0.0f, percentText);
    b.addFloat ("bredd", u ("Bredd"), linear (0, 2), 1.0f, percentText);
    b.addFloat ("master", u ("Master"), linear (-24, 6, 0.1f), -3.0f, decibelText);

    return std::move (b.layout);
}
} // namespace tb
