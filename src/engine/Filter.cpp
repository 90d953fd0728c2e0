#include "engine/Filter.h"

#include "engine/Clones.h"
#include "engine/Saturation.h"
#include "engine/TableBank.h"

#include <algorithm>
#include <cmath>

namespace tb
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kMaxCutoffRatio = 0.45f; // of the sample rate

/** Four float lanes: left, right and two unused. */
using Lanes = float __attribute__ ((vector_size (16)));

/** A state-variable section for both channels at once. */
struct StereoSvf
{
    Lanes ic1eq, ic2eq, k, a1, a2, a3;

    /** Lanes 0 and 1: the left and right section of one filter (the left one's coefficients
        serve both); lanes 2 and 3 the same of a second filter, when there is one. */
    void
    load (const SvfSection& left, const SvfSection& right, const SvfSection* left2, const SvfSection* right2) noexcept
    {
        const SvfSection& other = left2 != nullptr ? *left2 : left;
        ic1eq = Lanes { left.ic1eq, right.ic1eq, left2 ? left2->ic1eq : 0.0f, right2 ? right2->ic1eq : 0.0f };
        ic2eq = Lanes { left.ic2eq, right.ic2eq, left2 ? left2->ic2eq : 0.0f, right2 ? right2->ic2eq : 0.0f };
        k = Lanes { left.k, left.k, other.k, other.k };
        a1 = Lanes { left.a1, left.a1, other.a1, other.a1 };
        a2 = Lanes { left.a2, left.a2, other.a2, other.a2 };
        a3 = Lanes { left.a3, left.a3, other.a3, other.a3 };
    }

    void store (SvfSection& left, SvfSection& right, SvfSection* left2, SvfSection* right2) const noexcept
    {
        left.ic1eq = ic1eq[0];
        left.ic2eq = ic2eq[0];
        right.ic1eq = ic1eq[1];
        right.ic2eq = ic2eq[1];
        if (left2 != nullptr)
        {
            left2->ic1eq = ic1eq[2];
            left2->ic2eq = ic2eq[2];
            right2->ic1eq = ic1eq[3];
            right2->ic2eq = ic2eq[3];
        }
    }

    struct Outputs
    {
        Lanes low, band;
    };

    /** The same arithmetic as SvfSection::tick, lane by lane. */
    Outputs tick (Lanes x) noexcept
    {
        Outputs out;
        svfStep (x, ic1eq, ic2eq, a1, a2, a3, out.low, out.band);
        return out;
    }
};

/** One sample of the four-pole ladder: saturated input with feedback k, four one-pole stages
    of coefficient g, output made up for the feedback's loss. */
float ladderStep (float* state, float x, float g, float k) noexcept
{
    float y = saturate (x - k * state[3]);
    for (int stage = 0; stage < 4; ++stage)
    {
        const float v = (y - state[stage]) * g;
        y = state[stage] + v;
        state[stage] = y + v;
    }
    return y * (1.0f + 0.35f * k);
}
} // namespace

void SvfSection::setCoefficients (float cutoff, float q, float sampleRate) noexcept
{
    const float fc = std::clamp (cutoff, 10.0f, kMaxCutoffRatio * sampleRate);
    setGainAndDamping (std::tan (kPi * fc / sampleRate), 1.0f / std::clamp (q, 0.3f, 30.0f));
}

void Filter::prepare (float rate)
{
    sampleRate = rate;
    coefficientCutoff = -1.0f;
    const int needed = static_cast<int> (rate / 20.0f) + 12;
    int size = 1;
    while (size < needed)
        size <<= 1;
    for (auto& c : comb)
    {
        c.buffer.assign ((size_t) size, 0.0f);
        c.mask = size - 1;
        c.writeIndex = 0;
    }
    clear();
}

void Filter::clear() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        stage1[ch].clear();
        stage2[ch].clear();
        for (auto& band : formantBand[ch])
            band.clear();
        std::fill (comb[ch].buffer.begin(), comb[ch].buffer.end(), 0.0f);
        combDamp[ch] = 0.0f;
        std::fill (std::begin (ladder[ch]), std::end (ladder[ch]), 0.0f);
    }
}

void Filter::set (int newType, float cutoff, float resonance) noexcept
{
    if (newType != type)
    {
        type = newType;
        coefficientCutoff = -1.0f;
        clear();
    }
    if (type < lp12 || type > formant)
        return;

    const float fc = std::clamp (cutoff, 20.0f, kMaxCutoffRatio * sampleRate);
    const float r = std::clamp (resonance, 0.0f, 1.0f);
    // A held note with steady controls asks for the same coefficients block after block.
    if (fc == coefficientCutoff && r == coefficientResonance)
        return;
    coefficientCutoff = fc;
    coefficientResonance = r;

    // Both channels share the coefficients: compute them once.
    auto setBoth = [this] (SvfSection (&sections)[2], float frequency, float q) {
        sections[0].setCoefficients (frequency, q, sampleRate);
        sections[1].copyCoefficients (sections[0]);
    };

    switch (type)
    {
        case lp12:
        case bandPass:
        case highPass:
        case notch:
            setBoth (stage1, fc, 0.5f + 18.0f * r * r);
            break;
        case lp24:
            setBoth (stage1, fc, 0.54f);
            setBoth (stage2, fc, 0.54f + 12.0f * r * r);
            break;
        case ladderType:
        {
            const float g = std::tan (kPi * fc / sampleRate);
            ladderG = g / (1.0f + g);
            ladderK = 4.1f * r;
            break;
        }
        case combType:
            combDelay = std::clamp (sampleRate / fc, 2.0f, static_cast<float> (comb[0].mask - 4));
            combFeedback = 0.2f + 0.77f * r;
            break;
        case formant:
        {
            const float z = std::clamp (std::log2 (fc / 20.0f) / std::log2 (1000.0f), 0.0f, 1.0f);
            double formants[3];
            vowelFormants (z, formants);
            for (int j = 0; j < 3; ++j)
            {
                auto& left = formantBand[0][j];
                auto& right = formantBand[1][j];
                left.setCoefficients (static_cast<float> (formants[j]), 4.0f + 16.0f * r, sampleRate);
                right.copyCoefficients (left);
            }
            break;
        }
        default:
            break;
    }
}

template <int Type>
float Filter::tickAs (int channel, float x) noexcept
{
    if constexpr (Type == lp12)
        return stage1[channel].tick (x).low;
    else if constexpr (Type == lp24)
        return stage2[channel].tick (stage1[channel].tick (x).low).low;
    else if constexpr (Type == bandPass)
        return 1.4f * stage1[channel].tick (x).band;
    else if constexpr (Type == highPass)
    {
        auto& s = stage1[channel];
        const auto out = s.tick (x);
        return x - s.k * out.band - out.low;
    }
    else if constexpr (Type == notch)
    {
        auto& s = stage1[channel];
        return x - s.k * s.tick (x).band;
    }
    else if constexpr (Type == ladderType)
        return ladderStep (ladder[channel], x, ladderG, ladderK);
    else if constexpr (Type == combType)
    {
        auto& c = comb[channel];
        float* buffer = c.buffer.data();
        const float position = static_cast<float> (c.writeIndex) - combDelay;
        const float floorPosition = std::floor (position);
        const int i = static_cast<int> (floorPosition);
        const float f = position - floorPosition;
        const float a = buffer[i & c.mask];
        const float d = a + (buffer[(i + 1) & c.mask] - a) * f;
        combDamp[channel] += (d - combDamp[channel]) * 0.6f;
        buffer[c.writeIndex] = x + combDamp[channel] * combFeedback;
        c.writeIndex = (c.writeIndex + 1) & c.mask;
        return (d + x) * 0.6f;
    }
    else if constexpr (Type == formant)
    {
        auto* bands = formantBand[channel];
        return 1.6f * (bands[0].tick (x).band + 0.7f * bands[1].tick (x).band + 0.45f * bands[2].tick (x).band);
    }
    else
        return x;
}

template <int Type>
KVARNEL_AVX2_CLONES void
Filter::processSvf (Filter& a, Filter* b, float* aL, float* aR, float* bL, float* bR, int n) noexcept
{
    // Both channels of a section run together as two lanes of one vector, and a second voice's
    // filter (of the same type) in the other two: a quarter of the instructions of four scalar
    // passes, the same results. The states live in locals meanwhile, so that they stay in
    // registers.
    constexpr size_t sections = Type == lp24 ? 2 : Type == formant ? 3 : 1;
    const auto sectionsOf = [] (Filter* f, SvfSection** left, SvfSection** right) {
        if (f == nullptr)
        {
            std::fill (left, left + 3, nullptr);
            std::fill (right, right + 3, nullptr);
            return;
        }
        for (size_t j = 0; j < 3; ++j)
        {
            left[j] = Type == formant ? &f->formantBand[0][j] : j == 0 ? &f->stage1[0] : &f->stage2[0];
            right[j] = Type == formant ? &f->formantBand[1][j] : j == 0 ? &f->stage1[1] : &f->stage2[1];
        }
    };
    SvfSection *leftA[3], *rightA[3], *leftB[3], *rightB[3];
    sectionsOf (&a, leftA, rightA);
    sectionsOf (b, leftB, rightB);

    StereoSvf svf[sections];
    for (size_t j = 0; j < sections; ++j)
        svf[j].load (*leftA[j], *rightA[j], leftB[j], rightB[j]);

    for (int i = 0; i < n; ++i)
    {
        const Lanes x = { aL[i], aR[i], b != nullptr ? bL[i] : 0.0f, b != nullptr ? bR[i] : 0.0f };
        Lanes y;
        if constexpr (Type == lp12)
            y = svf[0].tick (x).low;
        else if constexpr (Type == lp24)
            y = svf[1].tick (svf[0].tick (x).low).low;
        else if constexpr (Type == bandPass)
            y = 1.4f * svf[0].tick (x).band;
        else if constexpr (Type == highPass)
        {
            const auto out = svf[0].tick (x);
            y = x - svf[0].k * out.band - out.low;
        }
        else if constexpr (Type == notch)
            y = x - svf[0].k * svf[0].tick (x).band;
        else
            y = 1.6f * (svf[0].tick (x).band + 0.7f * svf[1].tick (x).band + 0.45f * svf[2].tick (x).band);
        aL[i] = y[0];
        aR[i] = y[1];
        if (b != nullptr)
        {
            bL[i] = y[2];
            bR[i] = y[3];
        }
    }

    for (size_t j = 0; j < sections; ++j)
        svf[j].store (*leftA[j], *rightA[j], leftB[j], rightB[j]);
}

void Filter::processPair (Filter& a, Filter& b, float* aL, float* aR, float* bL, float* bR, int n) noexcept
{
    if (a.type != b.type)
    {
        a.process (aL, aR, n);
        b.process (bL, bR, n);
        return;
    }
    switch (a.type)
    {
        case lp12:
            return processSvf<lp12> (a, &b, aL, aR, bL, bR, n);
        case lp24:
            return processSvf<lp24> (a, &b, aL, aR, bL, bR, n);
        case bandPass:
            return processSvf<bandPass> (a, &b, aL, aR, bL, bR, n);
        case highPass:
            return processSvf<highPass> (a, &b, aL, aR, bL, bR, n);
        case notch:
            return processSvf<notch> (a, &b, aL, aR, bL, bR, n);
        case formant:
            return processSvf<formant> (a, &b, aL, aR, bL, bR, n);
        default:
            a.process (aL, aR, n);
            b.process (bL, bR, n);
            return;
    }
}

template <int Type>
void Filter::processAs (float* left, float* right, int n) noexcept
{
    if constexpr (isSvfType (Type))
    {
        processSvf<Type> (*this, nullptr, left, right, nullptr, nullptr, n);
    }
    else if constexpr (Type == ladderType)
    {
        float s[2][4];
        std::copy (&ladder[0][0], &ladder[0][0] + 8, &s[0][0]);
        const float g = ladderG, k = ladderK;
        for (int i = 0; i < n; ++i)
        {
            left[i] = ladderStep (s[0], left[i], g, k);
            right[i] = ladderStep (s[1], right[i], g, k);
        }
        std::copy (&s[0][0], &s[0][0] + 8, &ladder[0][0]);
    }
    else if constexpr (Type == combType)
    {
        // Both channels' lines move in step (same write index, delay and length), so the read
        // position is worked out once for the two.
        float* lineL = comb[0].buffer.data();
        float* lineR = comb[1].buffer.data();
        const int mask = comb[0].mask;
        int w = comb[0].writeIndex;
        float dampL = combDamp[0], dampR = combDamp[1];
        const float delay = combDelay, feedback = combFeedback;
        for (int i = 0; i < n; ++i)
        {
            const float position = static_cast<float> (w) - delay;
            const float floorPosition = std::floor (position);
            const int i0 = static_cast<int> (floorPosition) & mask;
            const int i1 = (i0 + 1) & mask;
            const float f = position - floorPosition;
            const float dL = lineL[i0] + (lineL[i1] - lineL[i0]) * f;
            const float dR = lineR[i0] + (lineR[i1] - lineR[i0]) * f;
            dampL += (dL - dampL) * 0.6f;
            dampR += (dR - dampR) * 0.6f;
            const float xL = left[i], xR = right[i];
            lineL[w] = xL + dampL * feedback;
            lineR[w] = xR + dampR * feedback;
            w = (w + 1) & mask;
            left[i] = (dL + xL) * 0.6f;
            right[i] = (dR + xR) * 0.6f;
        }
        comb[0].writeIndex = comb[1].writeIndex = w;
        combDamp[0] = dampL;
        combDamp[1] = dampR;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = tickAs<Type> (0, left[i]);
            right[i] = tickAs<Type> (1, right[i]);
        }
    }
}

float Filter::tick (int channel, float x) noexcept
{
    switch (type)
    {
        case lp12:
            return tickAs<lp12> (channel, x);
        case lp24:
            return tickAs<lp24> (channel, x);
        case bandPass:
            return tickAs<bandPass> (channel, x);
        case highPass:
            return tickAs<highPass> (channel, x);
        case notch:
            return tickAs<notch> (channel, x);
        case ladderType:
            return tickAs<ladderType> (channel, x);
        case combType:
            return tickAs<combType> (channel, x);
        case formant:
            return tickAs<formant> (channel, x);
        default:
            return x;
    }
}

void Filter::process (float* left, float* right, int n) noexcept
{
    switch (type)
    {
        case lp12:
            return processAs<lp12> (left, right, n);
        case lp24:
            return processAs<lp24> (left, right, n);
        case bandPass:
            return processAs<bandPass> (left, right, n);
        case highPass:
            return processAs<highPass> (left, right, n);
        case notch:
            return processAs<notch> (left, right, n);
        case ladderType:
            return processAs<ladderType> (left, right, n);
        case combType:
            return processAs<combType> (left, right, n);
        case formant:
            return processAs<formant> (left, right, n);
        default:
            return;
    }
}
} // namespace tb
