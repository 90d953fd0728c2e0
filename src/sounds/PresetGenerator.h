#pragma once

#include "engine/Random.h"
#include "sounds/Presets.h"

#include <initializer_list>
#include <vector>

namespace tb::presetgen
{
/** A sound being built by a recipe, with its slot count and its own random generator. */
struct PB : Preset
{
    explicit PB (uint32_t seed) : rng (seed) {}

    // Draws; each advances the generator first.
    float uni() noexcept { return rng.next(); }

    /** lo + uni·(hi − lo), every step rounded to single precision. */
    float range (float lo, float hi) noexcept
    {
        const float u = uni();
        const float span = hi - lo;
        const float scaled = u * span;
        return scaled + lo;
    }

    /** The value at position x mod n of the list, x being the generator's new state. */
    template <typename T>
    T pick (std::initializer_list<T> choices) noexcept
    {
        rng.next();
        return choices.begin()[rng.state % static_cast<uint32_t> (choices.size())];
    }

    bool chance (float p) noexcept { return uni() < p; }

    // Builder operations: each appends its pairs in order.
    void set (const juce::String& id, float value);
    void osc (int chamber,
              int tab,
              float pos,
              float niva,
              int okt,
              int semi,
              float fin,
              int uniCount,
              float det,
              float sprid,
              int vrid,
              float vridm);
    void filt (int filter, int typ, float frek, float res, float env, float key);
    void env (const char* envelope, float a, float d, float s, float r);
    void slot (int source, int target, float amount);
    void macro (int k, const char* caption, int target, float amount);
    void lfo (int which, int form, float hast, int synk, bool om);
    void randomSteps (int len, float density, int takt);
    void fx (float ch, float dl, float rv, int dltid, float aterk, float storlek);

    int slotCount = 0;
    rg::Rng rng;
};

extern const char* const kAdj[30];
extern const char* const kNoun[36];

/** The shared start of the two bass families (five draws). */
void basBase (PB& pb);

/** The name of sound i of the family with name number m: an adjective and a noun. */
juce::String makeName (
    const char* const* adjectives, int adjectiveCount, const char* const* nouns, int nounCount, int i, unsigned int m);

/** Appends the whole catalogue in order, names not yet made unique. */
void build (std::vector<Preset>& catalogue);
} // namespace tb::presetgen
