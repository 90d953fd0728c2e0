/*
 * Builds once the ordered list of every parameter row: identifier, display name, kind, range,
 * default, choice labels, unit and the place in Params its value goes. buildTable drives a
 * TableBuilder whose methods each append one row and record a field's byte offset inside the
 * builder's own Params. The overload that the field's type selects decides the conversion.
 * Repeated groups come from loops over small structs of references into that Params.
 * findParameterRow indexes the static rows by identifier through a second static map of pointers
 * into them.
 */
#include "ParameterTable.h"

#include "engine/Choices.h"
#include "engine/Modulation.h"
#include "engine/TableBank.h"

#include <cmath>
#include <map>

namespace tb
{
namespace
{
// Decodes the literal as UTF-8, so names with non-ASCII letters such as "Nivå" keep them.
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Taking the array by reference lets N be deduced; label k of the result is list[k]'s, so a choice
// parameter's index k means list[k].
template <size_t N>
juce::StringArray labelsOf (const Choice (&list)[N])
{
    juce::StringArray labels;
    for (const auto& choice : list)
        labels.add (u (choice.label));
    return labels;
}

/** The names a lookup gives for 0 … count − 1, for the lists the engine names itself. */
juce::StringArray namesOf (int count, const char* (*name) (int))
{
    // Entry i is name(i) for i from 0 to count − 1; a count of 0 or less gives an empty list.
    juce::StringArray labels;
    for (int i = 0; i < count; ++i)
        labels.add (u (name (i)));
    return labels;
}

// Half knob travel lands at 8 % of an envelope time's range.
const float kEnvelopeSkew = static_cast<float> (std::log (0.5) / std::log (0.08));

// JUCE's skewed range maps a proportion p of the span to p^skew, so solving q^skew = 0.5 for q =
// (centre − start) / (end − start) puts half travel on the centre. For 0.25 … 16 around 2, q ≈
// 0.111 and the skew ≈ 0.316; start < centre < end is needed for a finite positive result.
float centredSkew (float start, float end, float centre)
{
    return static_cast<float> (std::log (0.5) / std::log ((centre - start) / (end - start)));
}

// A skew of 1 is no skew; an interval of 0 leaves values continuous, while 1 limits them to whole
// numbers.
juce::NormalisableRange<float> linear (float start, float end, float interval = 0.0f)
{
    return { start, end, interval, 1.0f };
}

/** Writes the rows. A row names its snapshot field by a reference into the builder's own
    snapshot, whose type picks the conversion: a float is copied, a whole-number float rounds
    into an int32_t, a choice truncates into an int32_t, a switch becomes a bool. */
class TableBuilder
{
public:
    // With N labels the range is 0 … N − 1 in whole steps, e.g. 0 … 3 for four labels, and the
    // conversion truncates into the int32_t field.
    void choice (const juce::String& id, const juce::String& name, const juce::StringArray& labels, int defaultIndex, int32_t& field)
    {
        rows.push_back ({ id, name, ParameterKind::choice, linear (0.0f, static_cast<float> (labels.size() - 1), 1.0f),
                          static_cast<float> (defaultIndex), labels, Unit::none, at (SnapshotField::Conversion::index, field) });
    }

    // The float field selects a plain copy; the int32_t overload below serves whole-step rows such
    // as "okt", whose value is rounded to nearest.
    void number (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue, Unit unit, float& field)
    {
        add (id, name, range, defaultValue, unit, at (SnapshotField::Conversion::copy, field));
    }

    void number (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue, Unit unit, int32_t& field)
    {
        add (id, name, range, defaultValue, unit, at (SnapshotField::Conversion::nearest, field));
    }

    /** A level in decibels that the snapshot holds as a gain. */
    void decibels (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue, float& gain)
    {
        // The unit is always decibel and the conversion turns the stored dB value into a gain: 6
        // dB becomes about 1.995 and −24 dB about 0.063.
        add (id, name, range, defaultValue, Unit::decibel, at (SnapshotField::Conversion::decibels, gain));
    }

    void toggle (const juce::String& id, const juce::String& name, bool defaultValue, bool& field)
    {
        // A switch is a 0 … 1 range in whole steps with a default of 0 or 1; the flag conversion
        // then reads anything above 0.5 as on.
        rows.push_back ({ id, name, ParameterKind::toggle, linear (0.0f, 1.0f, 1.0f), defaultValue ? 1.0f : 0.0f, {},
                          Unit::none, at (SnapshotField::Conversion::flag, field) });
    }

    // Appends four rows whose identifiers end in _a, _d, _s and _r; the times share kEnvelopeSkew,
    // while sustain is an unskewed 0 … 1 shown as a percentage. Each field's type picks the number
    // overload and so the conversion.
    void envelope (const juce::String& prefix, const juce::String& name, float attack, float decay, float sustain, float release, EnvP& fields)
    {
        number (prefix + "_a", name + " attack", { 0.0005f, 8.0f, 0.0f, kEnvelopeSkew }, attack, Unit::time, fields.a);
        number (prefix + "_d", name + " decay", { 0.005f, 10.0f, 0.0f, kEnvelopeSkew }, decay, Unit::time, fields.d);
        number (prefix + "_s", name + " sustain", { 0.0f, 1.0f }, sustain, Unit::percent, fields.s);
        number (prefix + "_r", name + " release", { 0.005f, 12.0f, 0.0f, kEnvelopeSkew }, release, Unit::time, fields.r);
    }

    // Because offsets are taken relative to this object, each one applies to any other Params,
    // such as the one fillParams writes.
    Params snapshot; // only its fields' places are read
    std::vector<ParameterRow> rows;

private:
    template <typename Field>
    SnapshotField at (SnapshotField::Conversion conversion, Field& field) const
    {
        // The offset is the field's byte distance from the snapshot's start; the assertion stops,
        // in debug builds, a reference into some other object, whose offset would land outside a
        // Params.
        const auto* base = reinterpret_cast<const char*> (&snapshot);
        const auto* place = reinterpret_cast<const char*> (&field);
        jassert (place >= base && place + sizeof (Field) <= base + sizeof (Params));
        return { conversion, place - base };
    }

    void add (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue, Unit unit, SnapshotField field)
    {
        rows.push_back ({ id, name, ParameterKind::number, range, defaultValue, {}, unit, field });
    }
};

// The order of calls here is the row order, so parameters reach the host in exactly this sequence.
std::vector<ParameterRow> buildTable()
{
    TableBuilder b;
    auto& s = b.snapshot;

    // Binding references to the snapshot's fields lets one loop body fill either group; they stay
    // valid because these structs live only inside buildTable, alongside b.
    struct Chamber
    {
        const char* id;
        const char* name;
        int table;
        float level;
        int32_t &tab, &vrid, &okt, &semi, &uni;
        float &pos, &vridm, &fin, &niva, &det, &sprid;
    };
    for (const auto& c : { Chamber { "a_", "A ", 1, 0.8f, s.a_tab, s.a_vrid, s.a_okt, s.a_semi, s.a_uni, s.a_pos, s.a_vridm, s.a_fin, s.a_niva, s.a_det, s.a_sprid },
                           Chamber { "b_", "B ", 0, 0.0f, s.b_tab, s.b_vrid, s.b_okt, s.b_semi, s.b_uni, s.b_pos, s.b_vridm, s.b_fin, s.b_niva, s.b_det, s.b_sprid } })
    {
        // Identifiers and names are prefix plus suffix, e.g. "a_" + "tab" gives "a_tab", and the
        // first group's rows all come before the second's.
        const juce::String id (c.id), name (c.name);
        b.choice (id + "tab", name + "tabell", wavetableChoices(), c.table, c.tab);
        b.number (id + "pos", name + "position", linear (0, 1), 0.0f, Unit::percent, c.pos);
        b.choice (id + "vrid", name + "vridning", warpChoices(), 0, c.vrid);
        b.number (id + "vridm", name + u ("vridmängd"), linear (0, 1), 0.0f, Unit::percent, c.vridm);
        b.number (id + "okt", name + "oktav", linear (-3, 3, 1), 0.0f, Unit::integer, c.okt);
        b.number (id + "semi", name + "halvton", linear (-12, 12, 1), 0.0f, Unit::integer, c.semi);
        b.number (id + "fin", name + "fin", linear (-100, 100), 0.0f, Unit::cents, c.fin);
        b.number (id + "niva", name + u ("nivå"), linear (0, 1), c.level, Unit::percent, c.niva);
        b.number (id + "uni", name + "unison", linear (1, 7, 1), 1.0f, Unit::integer, c.uni);
        b.number (id + "det", name + "detune", linear (0, 1), 0.25f, Unit::percent, c.det);
        b.number (id + "sprid", name + "spridning", linear (0, 1), 0.6f, Unit::percent, c.sprid);
    }

    // centredSkew puts half travel at 2.00, the default, on a range that runs from 0.25 to 16.
    b.number ("nav_kvot", u ("Nav kvot"), { 0.25f, 16.0f, 0.0f, centredSkew (0.25f, 16.0f, 2.0f) }, 2.0f, Unit::twoDecimals, s.nav_kvot);
    b.number ("nav_a", u ("Nav → A"), linear (0, 1), 0.0f, Unit::percent, s.nav_a);
    b.number ("nav_b", u ("Nav → B"), linear (0, 1), 0.0f, Unit::percent, s.nav_b);
    b.number ("b_till_a", u ("B → A"), linear (0, 1), 0.0f, Unit::percent, s.b_till_a);
    b.number ("brus", u ("Brus"), linear (0, 1), 0.0f, Unit::percent, s.brus);
    b.number ("brusfarg", u ("Brusfärg"), linear (0, 1), 0.6f, Unit::percent, s.brusfarg);

    struct Filter
    {
        const char* id;
        const char* name;
        int type;
        float frequency;
        int32_t& typ;
        float &frek, &res, &env, &key;
    };
    for (const auto& f : { Filter { "f1_", "F1 ", 2, 0.72f, s.f1_typ, s.f1_frek, s.f1_res, s.f1_env, s.f1_key },
                           Filter { "f2_", "F2 ", 0, 0.9f, s.f2_typ, s.f2_frek, s.f2_res, s.f2_env, s.f2_key } })
    {
        const juce::String id (f.id), name (f.name);
        b.choice (id + "typ", name + "typ", filterTypeChoices(), f.type, f.typ);
        // The default is a position on the cutoff scale, not hertz: 0.72 shows as 20 · 1000^0.72 ≈
        // 2891 Hz, "2.9 kHz", and the second filter's 0.9 as "10.0 kHz".
        b.number (id + "frek", name + "frekvens", linear (0, 1), f.frequency, Unit::cutoff, f.frek);
        b.number (id + "res", name + "resonans", linear (0, 1), 0.15f, Unit::percent, f.res);
        b.number (id + "env", name + "env 2", linear (-1, 1), 0.0f, Unit::signedPercent, f.env);
        b.number (id + "key", name + "tangent", linear (0, 1), 0.5f, Unit::percent, f.key);
    }

    b.choice ("rutt", u ("Filterrutt"), filterRoutingChoices(), 0, s.rutt);
    b.choice ("driv_typ", u ("Driv typ"), driveChoices(), 1, s.driv_typ);
    b.number ("driv", u ("Driv"), linear (0, 1), 0.15f, Unit::percent, s.driv);

    b.envelope ("amp", "Amp", 0.003f, 0.4f, 0.8f, 0.25f, s.amp);
    b.envelope ("e2", "Env 2", 0.003f, 0.35f, 0.0f, 0.3f, s.e2);
    b.envelope ("e3", "Env 3", 0.2f, 0.8f, 0.5f, 0.6f, s.e3);
    b.toggle ("e3_loop", u ("Env 3 loop"), false, s.e3.loop);

    b.number ("niva", u ("Nivå"), linear (0, 1), 0.7f, Unit::percent, s.niva);
    b.number ("anslag", u ("Anslag"), linear (0, 1), 0.5f, Unit::percent, s.anslag);

    struct Lfo
    {
        const char* id;
        const char* name;
        float rate;
        int sync;
        int32_t& form;
        float& hast;
        int32_t& synk;
        bool& om;
    };
    for (const auto& l : { Lfo { "lfo1_", "LFO 1 ", 1.0f, 5, s.lfo1_form, s.lfo1_hast, s.lfo1_synk, s.lfo1_om },
                           Lfo { "lfo2_", "LFO 2 ", 0.25f, 11, s.lfo2_form, s.lfo2_hast, s.lfo2_synk, s.lfo2_om } })
    {
        const juce::String id (l.id), name (l.name);
        b.choice (id + "form", name + "form", lfoShapeChoices(), 0, l.form);
        // The range 0.01 … 30 is skewed so half travel sits on 2; with q = 1.99 / 29.99 the skew
        // is about 0.256.
        b.number (id + "hast", name + "fart", { 0.01f, 30.0f, 0.0f, centredSkew (0.01f, 30.0f, 2.0f) }, l.rate, Unit::hertz, l.hast);
        b.choice (id + "synk", name + "synk", lfoSyncChoices(), l.sync, l.synk);
        b.toggle (id + "om", name + "omstart", false, l.om);
    }

    for (int k = 0; k < 16; ++k)
    {
        // Defaults cycle with k: k = 0, 4, 8 and 12 get 0.6, every odd k gets −0.3, and k = 2, 6,
        // 10 and 14 get 0.
        const float value = k % 4 == 0 ? 0.6f : (k % 2 == 1 ? -0.3f : 0.0f);
        const juce::String n (k + 1);
        b.number ("steg_" + n, "Steg " + n, linear (-1, 1), value, Unit::signedPercent, s.steg[k]);
    }
    b.number ("steg_len", u ("Steglängd"), linear (1, 16, 1), 16.0f, Unit::integer, s.steg_len);
    b.choice ("steg_takt", u ("Stegtakt"), stepRateChoices(), 2, s.steg_takt);
    b.number ("steg_glid", u ("Stegglid"), linear (0, 1), 0.1f, Unit::percent, s.steg_glid);

    for (int slot = 0; slot < kNumModSlots; ++slot)
    {
        const auto prefix = "Mod " + juce::String (slot + 1) + " ";
        auto& fields = s.mod[slot];
        b.choice (mid (slot, "kalla"), prefix + u ("källa"), modSourceChoices(), 0, fields.kalla);
        b.choice (mid (slot, "mal"), prefix + u ("mål"), modDestinationChoices(), 0, fields.mal);
        b.number (mid (slot, "mangd"), prefix + u ("mängd"), linear (-1, 1), 0.0f, Unit::signedPercent, fields.mangd);
    }

    for (int k = 0; k < kNumMacros; ++k)
    {
        const juce::String n (k + 1);
        b.number ("makro" + n, "Makro " + n, linear (0, 1), 0.0f, Unit::percent, s.makro[k]);
    }

    b.choice ("rostlage", u ("Röstläge"), voiceModeChoices(), 0, s.rostlage);
    b.number ("glid", u ("Glid"), linear (0, 1), 0.0f, Unit::percent, s.glid);
    b.number ("bojning", u ("Böjning"), linear (1, 24, 1), 2.0f, Unit::integer, s.bojning);
    b.number ("poly", u ("Polyfoni"), linear (1, 16, 1), 12.0f, Unit::integer, s.poly);
    b.number ("ch_hast", u ("Chorus fart"), linear (0, 1), 0.35f, Unit::percent, s.ch_hast);
    b.number ("ch_djup", u ("Chorus djup"), linear (0, 1), 0.45f, Unit::percent, s.ch_djup);
    b.number ("ch_mix", u ("Chorus mix"), linear (0, 1), 0.0f, Unit::percent, s.ch_mix);
    b.choice ("dl_tid", u ("Delay tid"), delayTimeChoices(), 2, s.dl_tid);
    b.number ("dl_aterk", u ("Delay återkoppling"), linear (0, 0.95f), 0.35f, Unit::percent, s.dl_aterk);
    b.number ("dl_ton", u ("Delay ton"), linear (0, 1), 0.55f, Unit::percent, s.dl_ton);
    b.number ("dl_mix", u ("Delay mix"), linear (0, 1), 0.0f, Unit::percent, s.dl_mix);
    b.toggle ("dl_pingpong", u ("Ping-pong"), true, s.dl_pingpong);
    b.number ("rv_storlek", u ("Reverb storlek"), linear (0, 1), 0.6f, Unit::percent, s.rv_storlek);
    b.number ("rv_damp", u ("Reverb dämpning"), linear (0, 1), 0.45f, Unit::percent, s.rv_damp);
    b.number ("rv_mix", u ("Reverb mix"), linear (0, 1), 0.0f, Unit::percent, s.rv_mix);
    b.number ("bredd", u ("Bredd"), linear (0, 2), 1.0f, Unit::percent, s.bredd);
    // A range of −24 … 6 in steps of 0.1, stored as a gain in masterGain; the default −3 dB gives
    // about 0.708.
    b.decibels ("master", u ("Master"), linear (-24, 6, 0.1f), -3.0f, s.masterGain);

    return std::move (b.rows);
}
} // namespace

const std::vector<ParameterRow>& parameterTable()
{
    // The table is built on the first call, once even if threads race, and the returned reference
    // stays valid for the rest of the program.
    static const auto table = buildTable();
    return table;
}

const ParameterRow* findParameterRow (const juce::String& id)
{
    // The map holds pointers into the static table, which is never changed after it is built; if
    // two rows shared an identifier, the later row would win.
    static const auto byId = [] {
        std::map<juce::String, const ParameterRow*> rows;
        for (const auto& row : parameterTable())
            rows[row.id] = &row;
        return rows;
    }();
    const auto found = byId.find (id);
    return found != byId.end() ? found->second : nullptr;
}

// Slot counts from 0 but the identifier from 1: slot 2 with "mangd" gives "m3_mangd".
juce::String mid (int slot, const char* field) { return "m" + juce::String (slot + 1) + "_" + field; }

// Labels come from tableName for each index 0 … kNumTables − 1, so the choice index is the number
// the name function is given.
juce::StringArray wavetableChoices() { return namesOf (kNumTables, tableName); }

juce::StringArray warpChoices() { return labelsOf (kWarpModes); }
juce::StringArray filterTypeChoices() { return labelsOf (kFilterTypes); }
juce::StringArray filterRoutingChoices() { return labelsOf (kFilterRoutings); }
juce::StringArray driveChoices() { return labelsOf (kDriveTypes); }
juce::StringArray lfoShapeChoices() { return labelsOf (kLfoShapes); }
juce::StringArray lfoSyncChoices() { return labelsOf (kLfoSyncs); }
juce::StringArray stepRateChoices() { return labelsOf (kStepRates); }

juce::StringArray modSourceChoices() { return namesOf (kNumModSources, srcName); }
juce::StringArray modDestinationChoices() { return namesOf (kNumModDestinations, dstName); }

juce::StringArray voiceModeChoices() { return labelsOf (kVoiceModes); }
juce::StringArray delayTimeChoices() { return labelsOf (kDelayTimes); }
} // namespace tb
