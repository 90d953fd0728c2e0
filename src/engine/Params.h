#pragma once

#include "engine/Choices.h"

#include <cstdint>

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

/** A tempo choice's length in beats (quarter notes), the index kept inside its list. */
inline double syncBeats (int32_t index) { return beatsOf (kLfoSyncs, index); }
inline double stepBeats (int32_t index) { return beatsOf (kStepRates, index); }
inline double delayBeats (int32_t index) { return beatsOf (kDelayTimes, index); }
} // namespace tb
