// One voice, rendered at the internal rate in control blocks of 32 samples. Control values
// (envelopes, voice LFOs, patch bay, pitch, filter coefficients) are computed once per block;
// the per-sample loops below are split into passes (hub, chamber B, chamber A, noise, filters,
// drive, amplifier) so that each inner loop is short, branch-free and keeps its state in
// registers. Chamber B never depends on A, and A sees B only one sample late, so running B over
// the block before A gives exactly the per-sample interleaving.

#include "engine/Synth.h"

#include "engine/Clones.h"
#include "engine/Drive.h"
#include "engine/PhaseWarp.h"
#include "engine/VoiceLanes.h"
#include "engine/Saturation.h"
#include "engine/SineOfTurns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tb
{
namespace
{
constexpr int kControlBlock = Synth::kControlBlock;

constexpr double kTwoPi = 6.283185307179586;
constexpr float kHalfPi = 1.5707963267948966f;

// Pitch spread of the unison copies.
constexpr float kDetuneFactor[kMaxUnison] = { 1.0f,       1.0969417f,  0.87082016f, 1.0751971f,
                                              1.0289757f, 0.88619125f, 1.1226804f };

constexpr float kLevelThreshold = 0.0005f; // below this a chamber or the noise is not computed
constexpr float kSlopeRelease = 0.995f;     // per control block: B's steepest step is held for tens of ms
constexpr float kLog2Of1000 = 9.965784285f;

/** A chamber's unison copies: pan gains, and frequency ratios for a detune depth. */
struct Unison
{
    /** A count of copies and their spread; the detune is set again afterwards. The same count
        and spread as last time leave everything as it is. */
    void reset (int count, float newSpread) noexcept
    {
        if (std::clamp (count, 1, kMaxUnison) == copies && newSpread == spread)
            return;
        copies = std::clamp (count, 1, kMaxUnison);
        spread = newSpread;
        depth = -1.0f;
        const float inverseRoot = 1.0f / std::sqrt (static_cast<float> (copies));
        for (int j = 0; j < copies; ++j)
        {
            const float angle = (0.5f + 0.5f * spread * position (j)) * kHalfPi;
            gainLeft[j] = sineOfTurns (angle / kTwoPi + 0.25) * inverseRoot; // cos
            gainRight[j] = sineOfTurns (angle / kTwoPi) * inverseRoot;
        }
    }

    /** Place of copy j in the spread, −1 … 1 (0 for a single copy). */
    float position (int j) const noexcept
    {
        return copies >= 2 ? 2.0f * static_cast<float> (j) / static_cast<float> (copies - 1) - 1.0f : 0.0f;
    }

    void setDetune (float newDepth) noexcept
    {
        if (newDepth == depth)
            return;
        depth = newDepth;
        for (int j = 0; j < copies; ++j)
            ratio[j] = std::exp2 (0.6f * depth * depth * position (j) * kDetuneFactor[j] / 12.0f);
    }

    int copies = 1;
    float spread = -1.0f; // of the last reset; none yet
    float depth = -1.0f;
    float ratio[kMaxUnison] {};
    float gainLeft[kMaxUnison] {}, gainRight[kMaxUnison] {};
};

/** One chamber's settings for a control block. */
struct ChamberBlock
{
    int copies = 1;
    double increment[kMaxUnison] {};
    float gainLeft[kMaxUnison] {}, gainRight[kMaxUnison] {};
    FrameRead frames;
    bool fine = false; // frames of the fine bank, read by the high quality's read
    int warpMode = 0;
    float warpAmount = 0.0f;
    float level = 0.0f;
    float hubDepth = 0.0f;
};

/** Reads one chamber over n samples from its copies' phases (rows of x): the warped and
    modulated phase reads the table, the copies are panned into left/right and their mono mix
    goes to mono (if given). phaseMod[s] is added to the phase in cycles.

    Shaped for speed: each copy's block is read in three short loops: index and fraction
    (vectorised), the table lookups (the only scalar part: gathers are slower here) and the
    accumulation (vectorised). */
template <int Mode>
KVARNEL_AVX2_CLONES void readChamberWith (const ChamberBlock& c,
                                          const float (*x)[kControlBlock],
                                          const float* phaseMod,
                                          float* left,
                                          float* right,
                                          float* mono,
                                          int n) noexcept
{
    const PhaseWarp warp (c.warpAmount);
    const int mask = c.frames.length - 1;
    const auto length = static_cast<float> (c.frames.length);

    // Cleared only as far as used: a fixed-size clear compiles to a slow string store.
    alignas (16) float l[kControlBlock], r[kControlBlock], m[kControlBlock];
    std::fill_n (l, n, 0.0f);
    std::fill_n (r, n, 0.0f);
    std::fill_n (m, n, 0.0f);
    alignas (16) int index[kControlBlock];
    alignas (16) float fraction[kControlBlock], read[kControlBlock];
    for (int j = 0; j < c.copies; ++j)
    {
        for (int s = 0; s < n; ++s)
        {
            const float ph = wrapUnit (warp.apply<Mode> (x[j][s]) + phaseMod[s]);
            const float position = ph * length;
            const int whole = static_cast<int> (position);
            index[s] = whole & mask;
            fraction[s] = position - static_cast<float> (whole);
        }
        if (c.fine)
            readFramesFine (c.frames, index, fraction, read, n);
        else
            readFrames (c.frames, index, fraction, read, n);
        const float gainLeft = c.gainLeft[j] * c.level;
        const float gainRight = c.gainRight[j] * c.level;
        for (int s = 0; s < n; ++s)
        {
            l[s] += read[s] * gainLeft;
            r[s] += read[s] * gainRight;
        }
        if (mono != nullptr)
            for (int s = 0; s < n; ++s)
                m[s] += read[s];
    }

    for (int s = 0; s < n; ++s)
    {
        left[s] += l[s];
        right[s] += r[s];
    }
    if (mono != nullptr)
    {
        const float inverseCopies = 1.0f / static_cast<float> (c.copies);
        for (int s = 0; s < n; ++s)
            mono[s] = m[s] * inverseCopies;
    }
}

void readChamber (const ChamberBlock& c,
                  const float (*x)[kControlBlock],
                  const float* phaseMod,
                  float* left,
                  float* right,
                  float* mono,
                  int n) noexcept
{
    switch (c.warpMode)
    {
        case warpBend:
            return readChamberWith<warpBend> (c, x, phaseMod, left, right, mono, n);
        case warpMirror:
            return readChamberWith<warpMirror> (c, x, phaseMod, left, right, mono, n);
        case warpSync:
            return readChamberWith<warpSync> (c, x, phaseMod, left, right, mono, n);
        case warpQuantise:
            return readChamberWith<warpQuantise> (c, x, phaseMod, left, right, mono, n);
        default:
            return readChamberWith<warpOff> (c, x, phaseMod, left, right, mono, n);
    }
}

/** The hub's sines for a block of phases: apart from the phase recurrence, so that they
    vectorise (four at a time with AVX2). */
KVARNEL_AVX2_CLONES void hubSines (const double* phases, float* out, int n) noexcept
{
    for (int s = 0; s < n; ++s)
        out[s] = sineOfTurns (phases[s]);
}

} // namespace

/** The last argument and result of a costly function of one control value: a held note with
    steady controls asks for the same result block after block. The argument is compared bit
    for bit, so the result is always the function's own. */
template <typename Result>
struct Memo
{
    template <typename Function>
    Result operator() (float argument, Function&& function) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &argument, sizeof bits);
        if (! valid || bits != lastBits)
        {
            valid = true;
            lastBits = bits;
            value = function (argument);
        }
        return value;
    }

    bool valid = false;
    uint32_t lastBits = 0;
    Result value {};
};

/** One voice's work: its per-call settings, the settings of its control block (kept while the
    block runs on into the next call) and the signal of the samples in hand, between the stages
    that run voice by voice and the filters that run side by side. */
struct Synth::VoiceWork
{
    Voice* voice = nullptr;
    Unison unisonA, unisonB;
    float glideCoef = 1.0f;
    bool running = false;
    float sigL[kControlBlock], sigR[kControlBlock];
    float panL = 0.0f, panR = 0.0f, driveAmount = 0.0f;

    // The control block's settings, from the set-up to the sound.
    ChamberBlock a, b;
    bool aRuns = false, bRuns = false;
    float bToA = 0.0f, noiseLevel = 0.0f;
    double hubIncrement = 0.0;
    double hubPhases[kControlBlock]; // the hub's phase sample by sample
    int laneA = 0, laneB = 0; // first phase lane of each chamber's copies
    float slopeB = 0.0f; // in the high quality: B's steepest step lately, per sample

    // Powers of two and sines of the set-up, by their arguments.
    Memo<float> frequencyA, frequencyB, hubFrequency, hubRatio, cutoff1, cutoff2;
    // Coefficients at the internal rate, by their settings (forgotten at every prepare step).
    Memo<float> glideStep, noiseColour;
    Memo<std::pair<float, float>> pan;
};

Synth::Synth() : work (std::make_unique<VoiceWork[]> (kNumVoices)) {}
Synth::~Synth() = default;

void Synth::forgetVoiceWork() noexcept
{
    for (size_t i = 0; i < kNumVoices; ++i)
        work[i] = VoiceWork {};
}

void Synth::beginVoice (const Params& p, Voice& v, VoiceWork& w) noexcept
{
    const float fs = internalRate;
    w.voice = &v;
    w.running = true;
    w.glideCoef = w.glideStep (p.glid, [fs] (float glide) {
        return glide <= 0.0f ? 1.0f : 1.0f - std::exp (-32.0f / ((1.5f * glide + 0.005f) * fs));
    });
    v.noiseLpCoef = w.noiseColour (p.brusfarg, [fs] (float colour) {
        return 1.0f
               - std::exp (-static_cast<float> (kTwoPi) * std::min (0.49f * fs, 18000.0f * colour * colour + 300.0f) / fs);
    });

    // Copy gains depend only on the count and spread, fixed for the call; detune ratios change
    // only with the detune modulation.
    w.unisonA.reset (p.a_uni, p.a_sprid);
    w.unisonB.reset (p.b_uni, p.b_sprid);
}

namespace
{
/** What one chamber's set-up reads of the sound and of the patch bay. */
struct ChamberSettings
{
    int table;
    float position;
    int warpMode;
    float warpParameter;
    int octave, semitone;
    float fine, detune;
    float pitchMod, positionMod;
};

ChamberSettings chamberA (const Params& p, const float* d) noexcept
{
    return { p.a_tab, p.a_pos, p.a_vrid, p.a_vridm, p.a_okt, p.a_semi, p.a_fin, p.a_det, d[dstAPitch], d[dstAPosition] };
}

ChamberSettings chamberB (const Params& p, const float* d) noexcept
{
    return { p.b_tab, p.b_pos, p.b_vrid, p.b_vridm, p.b_okt, p.b_semi, p.b_fin, p.b_det, d[dstBPitch], d[dstBPosition] };
}

/** A chamber's control block: its unison copies' increments and gains, the band-limited level
    its highest copy allows, and the two frames its position falls between. With the fine bank
    (the high quality), the table is read from its fine levels, and the level allows for
    phase modulation that sweeps the copies' frequencies by up to sweep cycles per sample. */
void setUpChamber (ChamberBlock& c,
                   Memo<float>& frequencyOfPitch,
                   Unison& unison,
                   const ChamberSettings& s,
                   float basePitch,
                   float detuneMod,
                   float fs,
                   const TableBank& tables,
                   const OwnTable* own,
                   const FineBank* fine,
                   float sweep) noexcept
{
    const float chamberPitch = basePitch + 12.0f * static_cast<float> (s.octave) + static_cast<float> (s.semitone)
                               + 0.01f * s.fine + 24.0f * s.pitchMod;
    unison.setDetune (std::clamp (s.detune + detuneMod, 0.0f, 1.0f));
    c.copies = unison.copies;
    const float base = frequencyOfPitch (chamberPitch, [] (float pitch) { return 440.0f * std::exp2 ((pitch - 69.0f) / 12.0f); });
    float highest = 1.0f;
    for (int j = 0; j < c.copies; ++j)
    {
        const float frequency = base * unison.ratio[j];
        highest = std::max (highest, frequency);
        c.increment[j] = static_cast<double> (frequency) / static_cast<double> (fs);
        c.gainLeft[j] = unison.gainLeft[j];
        c.gainRight[j] = unison.gainRight[j];
    }
    if (s.warpMode == warpSync)
        highest *= 1.0f + 7.0f * s.warpParameter;
    if (fine != nullptr && sweep > 0.0f)
        highest += sweep * fs;
    const float headroom = 0.45f * fs / highest;
    int level = 0;
    for (float limit = 512.0f; level < 9 && headroom < limit; limit *= 0.5f)
        ++level;

    const float position = std::clamp (s.position + s.positionMod, 0.0f, 1.0f);
    if (own != nullptr)
    {
        // The position runs over all of the table's frames; one frame is read alone.
        const int last = own->frames - 1;
        const float g = static_cast<float> (last) * position;
        const int f0 = static_cast<int> (g);
        const int f1 = std::min (f0 + 1, last);
        c.fine = fine != nullptr && own->fine != nullptr;
        c.frames.frame0 = c.fine ? own->fine->level (f0, level) : own->level (f0, level);
        c.frames.frame1 = c.fine ? own->fine->level (f1, level) : own->level (f1, level);
        c.frames.weight = f1 == f0 ? 0.0f : g - static_cast<float> (f0);
        c.frames.length = c.fine ? fineLevelLength (level) : levelLength (level);
    }
    else
    {
        const int table = std::clamp (s.table, 0, kNumTables - 1);
        const float g = 63.0f * position;
        const int f0 = static_cast<int> (g);
        const int f1 = std::min (f0, 62) + 1;
        c.fine = fine != nullptr;
        if (c.fine)
        {
            const auto& t = *fine->tables[(size_t) table];
            c.frames.frame0 = t.level (f0, level);
            c.frames.frame1 = t.level (f1, level);
            c.frames.length = fineLevelLength (level);
        }
        else
        {
            const auto& t = tables.tables[(size_t) table];
            c.frames.frame0 = t.level (f0, level);
            c.frames.frame1 = t.level (f1, level);
            c.frames.length = levelLength (level);
        }
        c.frames.weight = g - static_cast<float> (f0);
    }
    c.warpMode = s.warpMode;
}
} // namespace

void Synth::sumPatchBay (const Params& p, Voice& v, const float* globalSources, double bpm, int n, float* src) noexcept
{
    const float fs = internalRate;
    // Sources: the global ones, with this voice's own values over them.
    std::copy (globalSources, globalSources + kNumModSources, src);
    src[srcEnv2] = v.modEnv2.tick (p.e2, n);
    src[srcEnv3] = v.modEnv3.tick (p.e3, n);
    src[srcVelocity] = v.velocity;
    src[srcKeyTracking] = (v.pitch - 60.0f) / 48.0f;
    src[srcNoteRandom] = v.noteRandom;
    src[srcAmpEnv] = v.ampEnv.level;
    if (zones.on)
    {
        // A note's own pressure and slide, or its zone manager's, whichever is more.
        const auto channel = (size_t) (v.channel & 15);
        const int manager = zones.managerOf (v.channel & 15);
        const auto shared = (size_t) (manager >= 0 ? manager : v.channel & 15);
        src[srcPressure] = std::max (channels.pressure[shared], channels.pressure[channel]);
        src[srcModWheel] = std::max (channels.modWheel[shared], zones.isMember (v.channel & 15) ? channels.slide[channel] : 0.0f);
    }
    if (p.lfo1_om)
        src[srcLfo1] = v.lfo1.advance (p.lfo1_form, p.lfo1_hast, p.lfo1_synk, bpm, std::exp2 (3.0f * v.mod[dstLfo1Rate]), n, fs);
    if (p.lfo2_om)
        src[srcLfo2] = v.lfo2.advance (p.lfo2_form, p.lfo2_hast, p.lfo2_synk, bpm, std::exp2 (3.0f * v.mod[dstLfo2Rate]), n, fs);

    float d[kNumModDestinations] {};
    for (const auto& slot : p.mod)
        if (slot.kalla > 0 && slot.kalla < kNumModSources && slot.mal > 0 && slot.mal < kNumModDestinations
            && slot.mangd != 0.0f)
            d[slot.mal] += slot.mangd * src[slot.kalla];
    std::copy (d, d + kNumModDestinations, v.mod);
}

void Synth::setUpFiltersAndPan (const Params& p, VoiceWork& w, float envelope2) noexcept
{
    Voice& v = *w.voice;
    const float* d = v.mod;
    auto cutoff = [&] (Memo<float>& memo, float frequency, float envelopeAmount, float keyTracking, float modulation) {
        // 20·1000^f·2^(…) as one power of two.
        const float octaves = kLog2Of1000 * frequency + 6.0f * envelope2 * envelopeAmount
                              + keyTracking * (v.pitch - 60.0f) / 12.0f + 5.0f * modulation;
        return memo (octaves, [] (float x) { return 20.0f * std::exp2 (x); });
    };
    v.filter1.set (p.f1_typ,
                   cutoff (w.cutoff1, p.f1_frek, p.f1_env, p.f1_key, d[dstF1Cutoff]),
                   std::clamp (p.f1_res + d[dstF1Resonance], 0.0f, 1.0f));
    v.filter2.set (p.f2_typ,
                   cutoff (w.cutoff2, p.f2_frek, p.f2_env, p.f2_key, d[dstF2Cutoff]),
                   std::clamp (p.f2_res + d[dstF2Resonance], 0.0f, 1.0f));

    const float driveAmount = std::clamp (p.driv + d[dstDrive], 0.0f, 1.0f);
    const float gain = p.niva * (1.0f - p.anslag + p.anslag * v.velocity) * std::clamp (1.0f + d[dstGain], 0.0f, 2.0f);
    const float panAngle = std::clamp (0.5f + 0.5f * d[dstPan], 0.0f, 1.0f) * kHalfPi;
    const auto [panCos, panSin] = w.pan (panAngle, [] (float angle) {
        return std::pair { sineOfTurns (angle / kTwoPi + 0.25), sineOfTurns (angle / kTwoPi) };
    });
    w.driveAmount = driveAmount;
    w.panL = 1.414f * panCos * gain;
    w.panR = 1.414f * panSin * gain;
}

KVARNEL_AVX2_CLONES void Synth::renderVoiceSetUp (
    const Params& p, VoiceWork& w, const TableBank& tables, const float* globalSources, double bpm, int n) noexcept
{
    Voice& v = *w.voice;
    const float fs = internalRate;

    float src[kNumModSources];
    sumPatchBay (p, v, globalSources, bpm, n, src);
    const float* d = v.mod;

    v.pitch += (v.targetPitch - v.pitch) * w.glideCoef;
    const float bend = zones.on ? mpeBend (v, static_cast<float> (p.bojning)) : static_cast<float> (p.bojning) * pitchBend;
    const float basePitch = v.pitch + bend + 12.0f * d[dstPitch];

    // Chambers: unison copies, level by the highest copy frequency, frames by position.
    ChamberBlock& a = w.a;
    ChamberBlock& b = w.b;
    // Every field the sound reads is set below, or by setUpChamber for a chamber that runs.
    a.level = std::clamp (p.a_niva + d[dstALevel], 0.0f, 1.0f);
    b.level = std::clamp (p.b_niva + d[dstBLevel], 0.0f, 1.0f);
    a.warpAmount = std::clamp (p.a_vridm + d[dstAWarp], 0.0f, 1.0f);
    b.warpAmount = std::clamp (p.b_vridm + d[dstBWarp], 0.0f, 1.0f);
    const float bToA = w.bToA = std::clamp (p.b_till_a + d[dstBToA], 0.0f, 1.0f);
    const bool bRuns = w.bRuns = bToA > 0.0f || b.level > kLevelThreshold;
    const bool aRuns = w.aRuns = a.level > kLevelThreshold;
    const float hubAmount = std::clamp (1.0f + d[dstHubDepth], 0.0f, 2.0f);
    const float ratio =
        std::clamp (p.nav_kvot * w.hubRatio (d[dstHubRatio], [] (float m) { return std::exp2 (2.0f * m); }), 0.25f, 16.0f);
    w.hubIncrement =
        static_cast<double> (ratio * 440.0f
                             * w.hubFrequency (basePitch, [] (float pitch) { return std::exp2 ((pitch - 69.0f) / 12.0f); }))
        / fs;
    a.hubDepth = 2.5f * p.nav_a * p.nav_a * hubAmount;
    b.hubDepth = 2.5f * p.nav_b * p.nav_b * hubAmount;

    // How far phase modulation sweeps a chamber's frequency, in cycles per sample: the hub's
    // sine and chamber B's output at their steepest.
    const FineBank* fine = quality == Quality::high ? fineTables : nullptr;
    const auto hubSweep = static_cast<float> (kTwoPi * w.hubIncrement);
    const float sweepA = a.hubDepth * hubSweep + 2.0f * bToA * bToA * w.slopeB;
    const float sweepB = b.hubDepth * hubSweep;
    if (aRuns)
        setUpChamber (a, w.frequencyA, w.unisonA, chamberA (p, d), basePitch, d[dstUnisonDetune], fs, tables, ownTables.current (0), fine, sweepA);
    if (bRuns)
        setUpChamber (b, w.frequencyB, w.unisonB, chamberB (p, d), basePitch, d[dstUnisonDetune], fs, tables, ownTables.current (1), fine, sweepB);

    w.noiseLevel = std::clamp (p.brus + d[dstNoise], 0.0f, 1.0f);

    setUpFiltersAndPan (p, w, src[srcEnv2]);
}

KVARNEL_AVX2_CLONES void Synth::renderVoiceSound (VoiceWork& w, int n) noexcept
{
    Voice& v = *w.voice;
    const ChamberBlock& a = w.a;
    const ChamberBlock& b = w.b;
    const bool aRuns = w.aRuns, bRuns = w.bRuns;
    const float bToA = w.bToA, noiseLevel = w.noiseLevel;
    float* sigL = w.sigL;
    float* sigR = w.sigR;
    float hub[kControlBlock], hubA[kControlBlock], monoB[kControlBlock], modA[kControlBlock];

    // Hub: its phase always advances (with the chambers'); the sine is only needed when a
    // chamber listens.
    const bool hubHeard = (aRuns && a.hubDepth != 0.0f) || (bRuns && b.hubDepth != 0.0f);
    if (hubHeard)
        hubSines (w.hubPhases, hub, n);
    else
        std::fill (hub, hub + n, 0.0f);

    std::fill (sigL, sigL + n, 0.0f);
    std::fill (sigR, sigR + n, 0.0f);

    if (bRuns)
    {
        for (int s = 0; s < n; ++s)
            modA[s] = hub[s] * b.hubDepth;
        readChamber (b, phaseLanes.x + w.laneB, modA, sigL, sigR, monoB, n);
    }
    else
    {
        std::fill (monoB, monoB + n, 0.0f);
    }

    if (aRuns)
    {
        const float crossDepth = 2.0f * bToA * bToA;
        if (a.hubDepth == 0.0f && crossDepth == 0.0f)
        {
            std::fill (hubA, hubA + n, 0.0f); // A unmodulated
        }
        else
        {
            for (int s = 0; s < n; ++s)
            {
                const float previousB = s == 0 ? v.previousB : monoB[s - 1];
                hubA[s] = hub[s] * a.hubDepth + previousB * crossDepth;
            }
        }
        readChamber (a, phaseLanes.x + w.laneA, hubA, sigL, sigR, nullptr, n);
    }
    if (quality == Quality::high && fineTables != nullptr && bToA > 0.0f)
    {
        // B's steepest step, held and let go slowly: its output is steepest once a cycle, and
        // A's level is not to change from block to block with it.
        float steepest = std::abs (monoB[0] - v.previousB);
        for (int s = 1; s < n; ++s)
            steepest = std::max (steepest, std::abs (monoB[s] - monoB[s - 1]));
        w.slopeB = std::max (steepest, w.slopeB * kSlopeRelease);
    }
    v.previousB = monoB[n - 1];

    if (noiseLevel > kLevelThreshold)
    {
        const float scale = noiseLevel * 0.5f;
        for (int s = 0; s < n; ++s)
        {
            uint32_t x = v.noiseRng;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v.noiseRng = x;
            const float white = 2.0f * static_cast<float> (x >> 8) * (1.0f / 16777216.0f) - 1.0f;
            v.noiseLp += (white - v.noiseLp) * v.noiseLpCoef;
            v.noiseFloorLp += (v.noiseLp - v.noiseFloorLp) * v.noiseFloorCoef;
            const float noise = (v.noiseLp - v.noiseFloorLp) * scale;
            sigL[s] += noise;
            sigR[s] += noise;
        }
    }
}

KVARNEL_AVX2_CLONES void
Synth::renderVoiceBack (const Params& p, VoiceWork& w, float* outLeft, float* outRight, int n, bool blockEnds) noexcept
{
    Voice& v = *w.voice;
    float* sigL = w.sigL;
    float* sigR = w.sigR;
    const float driveAmount = w.driveAmount, panL = w.panL, panR = w.panR;
    if (p.driv_typ != driveOff && driveAmount > 0.0001f)
        driveBlock (p.driv_typ, sigL, sigR, n, driveAmount);

    if (v.ampEnv.state == Env::sustain)
    {
        // Sustain holds the level at the parameter for the whole block: a plain loop.
        const float level = v.ampEnv.level = p.amp.s;
        for (int s = 0; s < n; ++s)
        {
            outLeft[s] += sigL[s] * level * panL;
            outRight[s] += sigR[s] * level * panR;
        }
    }
    else
    {
        // The envelope's steps (a recurrence) first, then the mix over them (vectorised).
        const auto ampSteps = v.ampEnv.steps (p.amp, 1);
        float levels[kControlBlock];
        v.ampEnv.fill (p.amp, ampSteps, levels, n);
        for (int s = 0; s < n; ++s)
        {
            outLeft[s] += sigL[s] * levels[s] * panL;
            outRight[s] += sigR[s] * levels[s] * panR;
        }
    }

    // A voice that has ended still runs, silent, to the end of its control block, as it does
    // when the block is rendered in one call.
    if (v.ampEnv.state == Env::idle)
    {
        v.note = -1;
        v.held = false;
        w.running = ! blockEnds;
    }
}

void Synth::filterVoices (const Params& p, VoiceWork* const* group, int count, int n) noexcept
{
    Filter* first[Filter::kMaxGroup];
    Filter* second[Filter::kMaxGroup];
    float* left[Filter::kMaxGroup];
    float* right[Filter::kMaxGroup];
    for (int v = 0; v < count; ++v)
    {
        first[v] = &group[v]->voice->filter1;
        second[v] = &group[v]->voice->filter2;
        left[v] = group[v]->sigL;
        right[v] = group[v]->sigR;
    }

    if (p.rutt == routeSerial)
    {
        Filter::processGroup (first, count, left, right, n);
        Filter::processGroup (second, count, left, right, n);
        return;
    }

    float otherL[Filter::kMaxGroup][kControlBlock], otherR[Filter::kMaxGroup][kControlBlock];
    float* otherLeft[Filter::kMaxGroup];
    float* otherRight[Filter::kMaxGroup];
    for (int v = 0; v < count; ++v)
    {
        std::copy (left[v], left[v] + n, otherL[v]);
        std::copy (right[v], right[v] + n, otherR[v]);
        otherLeft[v] = otherL[v];
        otherRight[v] = otherR[v];
    }
    Filter::processGroup (first, count, left, right, n);
    Filter::processGroup (second, count, otherLeft, otherRight, n);
    for (int v = 0; v < count; ++v)
        for (int s = 0; s < n; ++s)
        {
            left[v][s] = (left[v][s] + otherL[v][s]) * 0.5f;
            right[v][s] = (right[v][s] + otherR[v][s]) * 0.5f;
        }
}

void Synth::advanceChamberPhases (VoiceWork* const* running, int live, int n) noexcept
{
    // Every copy of every sounding chamber is one lane.
    int lanes = 0;
    const auto addLanes = [&] (const ChamberBlock& c, const double* phases, int& first) {
        first = lanes;
        for (int j = 0; j < c.copies; ++j, ++lanes)
        {
            phaseLanes.phase[lanes] = phases[j];
            phaseLanes.increment[lanes] = c.increment[j];
        }
    };
    for (int i = 0; i < live; ++i)
    {
        auto& w = *running[i];
        if (w.bRuns)
            addLanes (w.b, w.voice->phaseB, w.laneB);
        if (w.aRuns)
            addLanes (w.a, w.voice->phaseA, w.laneA);
    }

    // The hubs, one lane per voice.
    double hubPhase[kNumVoices], hubIncrement[kNumVoices];
    double* hubRows[kNumVoices];
    for (int i = 0; i < live; ++i)
    {
        hubPhase[i] = running[i]->voice->hubPhase;
        hubIncrement[i] = running[i]->hubIncrement;
        hubRows[i] = running[i]->hubPhases;
    }

    advanceLanes ({ phaseLanes.phase, phaseLanes.increment, phaseLanes.x, lanes }, { hubPhase, hubIncrement, hubRows, live }, n);

    for (int i = 0; i < live; ++i)
        running[i]->voice->hubPhase = hubPhase[i];

    for (int i = 0; i < live; ++i)
    {
        auto& w = *running[i];
        if (w.bRuns)
            std::copy (phaseLanes.phase + w.laneB, phaseLanes.phase + w.laneB + w.b.copies, w.voice->phaseB);
        if (w.aRuns)
            std::copy (phaseLanes.phase + w.laneA, phaseLanes.phase + w.laneA + w.a.copies, w.voice->phaseA);
    }
}

int Synth::renderVoices (const Params& p,
                         const TableBank& tables,
                         const float* globalSources,
                         double bpm,
                         float* outLeft,
                         float* outRight,
                         int numSamples) noexcept
{
    VoiceWork* sounding[kNumVoices];
    int count = 0;
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].ampEnv.state != Env::idle || work[i].running)
        {
            beginVoice (p, voices[i], work[i]);
            sounding[count++] = &work[i];
        }
    if (count == 0)
        ownTables.takeUp(); // no voice reads a table

    // Control block by control block across the voices, so that the chamber phases of all of
    // them and the filters of four at a time run side by side in vectors. Each voice's output
    // is still added in voice order, so the sums are those of one voice after the other. A
    // control block cut by the end of the call runs on with the same settings in the next.
    int offset = blockOffset;
    for (int done = 0; done < numSamples;)
    {
        const int rest = kControlBlock - offset;
        const int n = std::min (rest, numSamples - done);
        // Every running voice sets its chambers up anew here, so none reads a table that the
        // hand-over gives back.
        if (offset == 0)
            ownTables.takeUp();
        VoiceWork* running[kNumVoices];
        int live = 0;
        for (int i = 0; i < count; ++i)
            if (sounding[i]->running)
                running[live++] = sounding[i];
        if (live == 0)
            break;

        for (int i = 0; i < live; ++i)
        {
            Voice& voice = *running[i]->voice;
            if (offset == 0 || voice.startedSinceUpdate)
            {
                renderVoiceSetUp (p, *running[i], tables, globalSources, bpm, rest);
                voice.startedSinceUpdate = false;
            }
        }
        advanceChamberPhases (running, live, n);
        for (int i = 0; i < live; ++i)
            renderVoiceSound (*running[i], n);
        for (int i = 0; i < live; i += Filter::kMaxGroup)
            filterVoices (p, running + i, std::min (Filter::kMaxGroup, live - i), n);
        for (int i = 0; i < live; ++i)
            renderVoiceBack (p, *running[i], outLeft + done, outRight + done, n, n == rest);
        done += n;
        offset = (offset + n) % kControlBlock;
    }
    return count;
}
} // namespace tb
