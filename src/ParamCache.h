#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace tb
{
/** Parameters of one envelope. */
struct EnvP
{
    float a = 0.0f; // attack, s
    float d = 0.0f; // decay, s
    float s = 0.0f; // sustain level 0 … 1
    float r = 0.0f; // release, s
    bool loop = false;
};

/** One patch-bay slot. */
struct ModSlot
{
    int32_t kalla = 0;
    int32_t mal = 0;
    float mangd = 0.0f;
};

/** The block snapshot: every parameter in its working type. The engine reads only this, so a
    parameter never changes in the middle of a block. */
struct Params
{
    int32_t a_tab = 0;
    float a_pos = 0, a_vridm = 0;
    int32_t a_vrid = 0, a_okt = 0, a_semi = 0;
    float a_fin = 0, a_niva = 0;
    int32_t a_uni = 1;
    float a_det = 0, a_sprid = 0;

    int32_t b_tab = 0;
    float b_pos = 0, b_vridm = 0;
    int32_t b_vrid = 0, b_okt = 0, b_semi = 0;
    float b_fin = 0, b_niva = 0;
    int32_t b_uni = 1;
    float b_det = 0, b_sprid = 0;

    float nav_kvot = 2, nav_a = 0, nav_b = 0, b_till_a = 0, brus = 0, brusfarg = 0;

    int32_t f1_typ = 0;
    float f1_frek = 0, f1_res = 0, f1_env = 0, f1_key = 0;
    int32_t f2_typ = 0;
    float f2_frek = 0, f2_res = 0, f2_env = 0, f2_key = 0;

    int32_t rutt = 0, driv_typ = 0;
    float driv = 0;

    EnvP amp, e2, e3;
    float niva = 0, anslag = 0;

    int32_t lfo1_form = 0;
    float lfo1_hast = 1;
    int32_t lfo1_synk = 0;
    bool lfo1_om = false;
    int32_t lfo2_form = 0;
    float lfo2_hast = 1;
    int32_t lfo2_synk = 0;
    bool lfo2_om = false;

    float steg[16] {};
    int32_t steg_len = 16, steg_takt = 0;
    float steg_glid = 0;

    ModSlot mod[16] {};
    float makro[8] {};

    int32_t rostlage = 0;
    float glid = 0;
    int32_t bojning = 2, poly = 12;
    float ch_hast = 0, ch_djup = 0, ch_mix = 0;
    int32_t dl_tid = 0;
    float dl_aterk = 0, dl_ton = 0, dl_mix = 0;
    bool dl_pingpong = false;
    float rv_storlek = 0, rv_damp = 0, rv_mix = 0, bredd = 1;
    float masterGain = 1;
};

/** Resolves every parameter identifier once into a pointer to the tree's atomic raw value, in a
    fixed order, so the audio thread can snapshot all parameters without any lookup. */
class ParamCache
{
public:
    /** Records the raw-value pointer of every parameter of the tree's processor, then builds the
        fixed list. */
    explicit ParamCache (juce::AudioProcessorValueTreeState& tree);

    /** Appends the identifiers in their fixed order and the matching raw-value pointers. */
    void buildIds();

    /** How a raw value becomes its snapshot field. */
    enum class Conversion : uint8_t
    {
        index,   // truncate toward zero (choices)
        nearest, // round, halves away from zero (whole-number floats)
        flag,    // v > 0.5
        copy,
        decibels // 10^(v / 20)
    };

    struct Target
    {
        Conversion conversion;
        std::ptrdiff_t offset; // of the field inside Params
    };

    juce::AudioProcessorValueTreeState& tree;
    std::map<juce::String, std::atomic<float>*> byId;
    juce::StringArray ids;
    std::vector<std::atomic<float>*> values;
    std::vector<Target> targets; // entry i says where the value behind values[i] goes
};

/** Copies every raw value once, in the cache's order, into the snapshot. Audio thread: no
    allocation, no lock, no string work. */
void fillParams (const ParamCache& cache, Params& params);

// Choice index to length in beats (quarter notes).
double syncBeats (int32_t index);
double stepBeats (int32_t index);
double delayBeats (int32_t index);
} // namespace tb
