#include "ParamCache.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace tb
{
namespace
{
struct Field
{
    juce::String id;
    ParamCache::Conversion conversion;
    std::ptrdiff_t offset;
};

using C = ParamCache::Conversion;

#define TB_FIELD(member) static_cast<std::ptrdiff_t> (offsetof (Params, member))

/** The fixed order of the snapshot: exactly the order in which the layout creates parameters. */
std::vector<Field> snapshotFields()
{
    std::vector<Field> f;
    f.reserve (156);

    f.push_back ({ "a_tab", C::index, TB_FIELD (a_tab) });
    f.push_back ({ "a_pos", C::copy, TB_FIELD (a_pos) });
    f.push_back ({ "a_vrid", C::index, TB_FIELD (a_vrid) });
    f.push_back ({ "a_vridm", C::copy, TB_FIELD (a_vridm) });
    f.push_back ({ "a_okt", C::nearest, TB_FIELD (a_okt) });
    f.push_back ({ "a_semi", C::nearest, TB_FIELD (a_semi) });
    f.push_back ({ "a_fin", C::copy, TB_FIELD (a_fin) });
    f.push_back ({ "a_niva", C::copy, TB_FIELD (a_niva) });
    f.push_back ({ "a_uni", C::nearest, TB_FIELD (a_uni) });
    f.push_back ({ "a_det", C::copy, TB_FIELD (a_det) });
    f.push_back ({ "a_sprid", C::copy, TB_FIELD (a_sprid) });

    f.push_back ({ "b_tab", C::index, TB_FIELD (b_tab) });
    f.push_back ({ "b_pos", C::copy, TB_FIELD (b_pos) });
    f.push_back ({ "b_vrid", C::index, TB_FIELD (b_vrid) });
    f.push_back ({ "b_vridm", C::copy, TB_FIELD (b_vridm) });
    f.push_back ({ "b_okt", C::nearest, TB_FIELD (b_okt) });
    f.push_back ({ "b_semi", C::nearest, TB_FIELD (b_semi) });
    f.push_back ({ "b_fin", C::copy, TB_FIELD (b_fin) });
    f.push_back ({ "b_niva", C::copy, TB_FIELD (b_niva) });
    f.push_back ({ "b_uni", C::nearest, TB_FIELD (b_uni) });
    f.push_back ({ "b_det", C::copy, TB_FIELD (b_det) });
    f.push_back ({ "b_sprid", C::copy, TB_FIELD (b_sprid) });

    f.push_back ({ "nav_kvot", C::copy, TB_FIELD (nav_kvot) });
    f.push_back ({ "nav_a", C::copy, TB_FIELD (nav_a) });
    f.push_back ({ "nav_b", C::copy, TB_FIELD (nav_b) });
    f.push_back ({ "b_till_a", C::copy, TB_FIELD (b_till_a) });
    f.push_back ({ "brus", C::copy, TB_FIELD (brus) });
    f.push_back ({ "brusfarg", C::copy, TB_FIELD (brusfarg) });

    f.push_back ({ "f1_typ", C::index, TB_FIELD (f1_typ) });
    f.push_back ({ "f1_frek", C::copy, TB_FIELD (f1_frek) });
    f.push_back ({ "f1_res", C::copy, TB_FIELD (f1_res) });
    f.push_back ({ "f1_env", C::copy, TB_FIELD (f1_env) });
    f.push_back ({ "f1_key", C::copy, TB_FIELD (f1_key) });
    f.push_back ({ "f2_typ", C::index, TB_FIELD (f2_typ) });
    f.push_back ({ "f2_frek", C::copy, TB_FIELD (f2_frek) });
    f.push_back ({ "f2_res", C::copy, TB_FIELD (f2_res) });
    f.push_back ({ "f2_env", C::copy, TB_FIELD (f2_env) });
    f.push_back ({ "f2_key", C::copy, TB_FIELD (f2_key) });

    f.push_back ({ "rutt", C::index, TB_FIELD (rutt) });
    f.push_back ({ "driv_typ", C::index, TB_FIELD (driv_typ) });
    f.push_back ({ "driv", C::copy, TB_FIELD (driv) });

    f.push_back ({ "amp_a", C::copy, TB_FIELD (amp.a) });
    f.push_back ({ "amp_d", C::copy, TB_FIELD (amp.d) });
    f.push_back ({ "amp_s", C::copy, TB_FIELD (amp.s) });
    f.push_back ({ "amp_r", C::copy, TB_FIELD (amp.r) });
    f.push_back ({ "e2_a", C::copy, TB_FIELD (e2.a) });
    f.push_back ({ "e2_d", C::copy, TB_FIELD (e2.d) });
    f.push_back ({ "e2_s", C::copy, TB_FIELD (e2.s) });
    f.push_back ({ "e2_r", C::copy, TB_FIELD (e2.r) });
    f.push_back ({ "e3_a", C::copy, TB_FIELD (e3.a) });
    f.push_back ({ "e3_d", C::copy, TB_FIELD (e3.d) });
    f.push_back ({ "e3_s", C::copy, TB_FIELD (e3.s) });
    f.push_back ({ "e3_r", C::copy, TB_FIELD (e3.r) });
    f.push_back ({ "e3_loop", C::flag, TB_FIELD (e3.loop) });

    f.push_back ({ "niva", C::copy, TB_FIELD (niva) });
    f.push_back ({ "anslag", C::copy, TB_FIELD (anslag) });

    f.push_back ({ "lfo1_form", C::index, TB_FIELD (lfo1_form) });
    f.push_back ({ "lfo1_hast", C::copy, TB_FIELD (lfo1_hast) });
    f.push_back ({ "lfo1_synk", C::index, TB_FIELD (lfo1_synk) });
    f.push_back ({ "lfo1_om", C::flag, TB_FIELD (lfo1_om) });
    f.push_back ({ "lfo2_form", C::index, TB_FIELD (lfo2_form) });
    f.push_back ({ "lfo2_hast", C::copy, TB_FIELD (lfo2_hast) });
    f.push_back ({ "lfo2_synk", C::index, TB_FIELD (lfo2_synk) });
    f.push_back ({ "lfo2_om", C::flag, TB_FIELD (lfo2_om) });

    for (int k = 0; k < 16; ++k)
        f.push_back ({ "steg_" + juce::String (k + 1),
                       C::copy,
                       TB_FIELD (steg) + k * static_cast<std::ptrdiff_t> (sizeof (float)) });
    f.push_back ({ "steg_len", C::nearest, TB_FIELD (steg_len) });
    f.push_back ({ "steg_takt", C::index, TB_FIELD (steg_takt) });
    f.push_back ({ "steg_glid", C::copy, TB_FIELD (steg_glid) });

    for (int slot = 0; slot < 16; ++slot)
    {
        const auto base = TB_FIELD (mod) + slot * static_cast<std::ptrdiff_t> (sizeof (ModSlot));
        const auto prefix = "m" + juce::String (slot + 1) + "_";
        f.push_back ({ prefix + "kalla", C::index, base + static_cast<std::ptrdiff_t> (offsetof (ModSlot, kalla)) });
        f.push_back ({ prefix + "mal", C::index, base + static_cast<std::ptrdiff_t> (offsetof (ModSlot, mal)) });
        f.push_back ({ prefix + "mangd", C::copy, base + static_cast<std::ptrdiff_t> (offsetof (ModSlot, mangd)) });
    }

    for (int k = 0; k < 8; ++k)
        f.push_back ({ "makro" + juce::String (k + 1),
                       C::copy,
                       TB_FIELD (makro) + k * static_cast<std::ptrdiff_t> (sizeof (float)) });

    f.push_back ({ "rostlage", C::index, TB_FIELD (rostlage) });
    f.push_back ({ "glid", C::copy, TB_FIELD (glid) });
    f.push_back ({ "bojning", C::nearest, TB_FIELD (bojning) });
    f.push_back ({ "poly", C::nearest, TB_FIELD (poly) });
    f.push_back ({ "ch_hast", C::copy, TB_FIELD (ch_hast) });
    f.push_back ({ "ch_djup", C::copy, TB_FIELD (ch_djup) });
    f.push_back ({ "ch_mix", C::copy, TB_FIELD (ch_mix) });
    f.push_back ({ "dl_tid", C::index, TB_FIELD (dl_tid) });
    f.push_back ({ "dl_aterk", C::copy, TB_FIELD (dl_aterk) });
    f.push_back ({ "dl_ton", C::copy, TB_FIELD (dl_ton) });
    f.push_back ({ "dl_mix", C::copy, TB_FIELD (dl_mix) });
    f.push_back ({ "dl_pingpong", C::flag, TB_FIELD (dl_pingpong) });
    f.push_back ({ "rv_storlek", C::copy, TB_FIELD (rv_storlek) });
    f.push_back ({ "rv_damp", C::copy, TB_FIELD (rv_damp) });
    f.push_back ({ "rv_mix", C::copy, TB_FIELD (rv_mix) });
    f.push_back ({ "bredd", C::copy, TB_FIELD (bredd) });
    f.push_back ({ "master", C::decibels, TB_FIELD (masterGain) });
    return f;
}

#undef TB_FIELD
} // namespace

ParamCache::ParamCache (juce::AudioProcessorValueTreeState& treeToUse) : tree (treeToUse)
{
    for (auto* parameter : tree.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            byId[withId->paramID] = tree.getRawParameterValue (withId->paramID);

    buildIds();
}

void ParamCache::buildIds()
{
    const auto fields = snapshotFields();
    for (const auto& field : fields)
    {
        ids.add (field.id);
        const auto found = byId.find (field.id);
        // A snapshot field without its parameter is a fault of the build, found at once.
        if (found == byId.end() || found->second == nullptr)
            throw std::logic_error ("the parameter cache has no parameter \"" + field.id.toStdString() + "\"");
        values.push_back (found->second);
        targets.push_back ({ field.conversion, field.offset });
    }
}

void fillParams (const ParamCache& cache, Params& params)
{
    auto* base = reinterpret_cast<char*> (&params);
    const auto count = cache.values.size();
    for (size_t i = 0; i < count; ++i)
    {
        const float v = cache.values[i]->load (std::memory_order_relaxed);
        auto* field = base + cache.targets[i].offset;
        switch (cache.targets[i].conversion)
        {
            case ParamCache::Conversion::index:
                *reinterpret_cast<int32_t*> (field) = static_cast<int32_t> (v);
                break;
            case ParamCache::Conversion::nearest:
                *reinterpret_cast<int32_t*> (field) = static_cast<int32_t> (std::lround (v));
                break;
            case ParamCache::Conversion::flag:
                *reinterpret_cast<bool*> (field) = v > 0.5f;
                break;
            case ParamCache::Conversion::copy:
                *reinterpret_cast<float*> (field) = v;
                break;
            case ParamCache::Conversion::decibels:
                *reinterpret_cast<float*> (field) = std::pow (10.0f, v / 20.0f);
                break;
        }
    }
}

} // namespace tb
