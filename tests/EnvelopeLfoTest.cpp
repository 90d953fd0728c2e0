/*
 * Pins envelope and LFO behaviour with numbers worked out from the inputs. The envelope tests
 * build a tb::Env directly in a chosen state and level. They tick it over sample counts and read
 * back its level and state, covering attack timing, exponential decay and release, sustain, idle,
 * looping, and block fill against single steps. The LFO tests cover the shape function, the random
 * draw, the host-synced and free-running global LFO, and the per-voice LFO.
 */
#include "engine/Envelope.h"
#include "engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Sets the fields directly so that a test can start in the middle of an envelope; by default it is
// an attack from silence.
tb::Env envelopeAt (float sampleRate, uint32_t state = tb::Env::attack, float level = 0.0f)
{
    tb::Env env;
    env.sampleRate = sampleRate;
    env.state = state;
    env.level = level;
    return env;
}

// Arguments in order: attack, decay, sustain, release, loop. The times are in seconds and sustain
// is a level.
tb::EnvP params (float a, float d, float s, float r, bool loop = false) { return { a, d, s, r, loop }; }
} // namespace

// A 0.5 ms attack at 88.2 kHz spans 0.0005 · 88200 = 44.1 samples, so the first sample rises by
// 1.08 / 44.1 ≈ 0.0245. Single-sample ticks then count exactly when the level lands on 1.0 and
// decay begins.
TEST (Envelope, ShortestAttackReachesTheTopAtThe43rdSample)
{
    auto env = envelopeAt (88200.0f);
    const auto p = params (0.0005f, 0.4f, 0.8f, 0.25f);
    EXPECT_NEAR (env.tick (p, 1), 1.08f / 44.1f, 1e-6f);
    int samples = 1;
    while (env.state == tb::Env::attack)
    {
        env.tick (p, 1);
        ++samples;
    }
    EXPECT_EQ (samples, 43);
    EXPECT_EQ (env.level, 1.0f);
    EXPECT_EQ (env.state, (uint32_t) tb::Env::decay);
}

// Blocks of 32 can push the measured time up by at most 0.33 ms, well inside the 2 ms tolerance.
// The target is 12.5 · ln 1.08 · 0.5 s ≈ 0.481 s.
TEST (Envelope, AttackFromZeroTakesAboutTheAttackTimeTimes0962)
{
    const float fs = 96000.0f, attack = 0.5f;
    auto env = envelopeAt (fs);
    int samples = 0;
    while (env.state == tb::Env::attack)
    {
        env.tick (params (attack, 1, 1, 1), 32);
        samples += 32;
    }
    EXPECT_NEAR (samples / fs, 12.5 * std::log (1.08) * attack, 0.002);
}

TEST (Envelope, DecayAndReleaseAreExponential)
{
    const float fs = 48000.0f;
    const auto p = params (0.01f, 1.0f, 0.25f, 2.0f);

    auto decaying = envelopeAt (fs, tb::Env::decay, 1.0f);
    for (int n = 0; n < static_cast<int> (0.35f * fs); n += 48)
        decaying.tick (p, 48);
    EXPECT_NEAR (decaying.level - 0.25f, 0.75f * std::exp (-1.0f), 2e-3f) << "time constant 0.35·decay";

    auto releasing = envelopeAt (fs, tb::Env::release, 0.8f);
    for (int n = 0; n < static_cast<int> (0.3f * 2.0f * fs); n += 48)
        releasing.tick (p, 48);
    EXPECT_NEAR (releasing.level, 0.8f * std::exp (-1.0f), 2e-3f) << "time constant 0.3·release";
}

// Decay must land exactly on the sustain level, since an exponential alone never arrives. The cap
// of 20000 blocks (about 6.7 s) only bounds the loop.
TEST (Envelope, SustainZeroSettlesAtExactlyZero)
{
    auto env = envelopeAt (96000.0f, tb::Env::decay, 1.0f);
    const auto p = params (0.003f, 0.35f, 0.0f, 0.3f);
    for (int block = 0; block < 20000 && env.state == tb::Env::decay; ++block)
        env.tick (p, 32);
    EXPECT_EQ (env.state, (uint32_t) tb::Env::sustain);
    EXPECT_EQ (env.level, 0.0f);
    EXPECT_EQ (env.tick (p, 32), 0.0f);
}

// Sustain outputs this call's parameter, 0.3, not the stored level of 0.5.
TEST (Envelope, SustainFollowsTheParameter)
{
    auto env = envelopeAt (96000.0f, tb::Env::sustain, 0.5f);
    EXPECT_EQ (env.tick (params (0.1f, 0.1f, 0.3f, 0.1f), 32), 0.3f);
}

// A release from a near-silent level goes to idle at once, even with a 5 s release. Idle outputs 0
// whatever level is stored.
TEST (Envelope, ReleaseFromAlmostSilenceEndsAtOnce)
{
    auto env = envelopeAt (96000.0f, tb::Env::release, 0.00009f);
    EXPECT_EQ (env.tick (params (0.1f, 0.1f, 0.3f, 5.0f), 1), 0.0f);
    EXPECT_EQ (env.state, (uint32_t) tb::Env::idle);

    auto idle = envelopeAt (96000.0f, tb::Env::idle, 0.7f);
    EXPECT_EQ (idle.tick (params (0.1f, 0.1f, 0.3f, 5.0f), 1), 0.0f);
}

// 30000 blocks of 32 samples make 10 s at 96 kHz. Each entry into attack from another state counts
// as one cycle.
TEST (Envelope, LoopCyclesWithoutEverResting)
{
    auto env = envelopeAt (96000.0f);
    const auto p = params (0.01f, 0.02f, 0.4f, 0.02f, true);
    int attacks = 0;
    uint32_t previous = env.state;
    for (int block = 0; block < 30000; ++block)
    {
        env.tick (p, 32);
        ASSERT_NE (env.state, (uint32_t) tb::Env::sustain);
        ASSERT_NE (env.state, (uint32_t) tb::Env::idle);
        attacks += (env.state == tb::Env::attack && previous != tb::Env::attack) ? 1 : 0;
        previous = env.state;
    }
    EXPECT_GT (attacks, 10);

    // With sustain 1 the decay ends at once and the loop goes straight to release.
    auto full = envelopeAt (96000.0f, tb::Env::decay, 1.0f);
    full.tick (params (0.01f, 0.5f, 1.0f, 0.1f, true), 32);
    EXPECT_EQ (full.state, (uint32_t) tb::Env::release);
}

// With 0.3 and −0.5 as the last two arguments, shape 5 returns the first of them. Shape 6 runs
// from the second at phase 0, through their midpoint −0.1 at phase 0.5, to the first at the end of
// the cycle.
TEST (Lfo, Shapes)
{
    struct Case
    {
        int shape;
        float phase;
        float expected;
    };
    const Case cases[] = {
        { 0, 0.25f, 1.0f }, { 0, 0.75f, -1.0f }, { 1, 0.0f, -1.0f },     { 1, 0.5f, 1.0f },  { 1, 0.25f, 0.0f },
        { 2, 0.75f, 0.5f }, { 3, 0.25f, 0.5f },  { 4, 0.49f, 1.0f },     { 4, 0.5f, -1.0f }, { 5, 0.9f, 0.3f },
        { 6, 0.0f, -0.5f }, { 6, 0.5f, -0.1f },  { 6, 0.999999f, 0.3f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (tb::lfoShape (c.shape, c.phase, 0.3f, -0.5f), c.expected, 1e-5f) << c.shape << " at " << c.phase;
}

// lfoDraw advances the seed in place. The draws must stay in [−1, 1) yet come within 0.01 of both
// ends.
TEST (Lfo, RandomDrawsStayInRange)
{
    uint32_t state = 11;
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float v = tb::lfoDraw (state);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    EXPECT_GE (lowest, -1.0f);
    EXPECT_LT (highest, 1.0f);
    EXPECT_LT (lowest, -0.99f);
    EXPECT_GT (highest, 0.99f);
}

TEST (Lfo, GlobalSyncedLfoIsLockedToTheHostPosition)
{
    // "1 TAKT" is 4 beats: position 5 is a quarter into the second cycle, whatever came before.
    tb::GlobalLfo fresh { 0, 0, 0, 0, 11 };
    tb::GlobalLfo played { 0, 0, 0, 0, 11 };
    // Positions 0 to 2.9 are played first, so a phase built up by accumulation would differ from
    // the fresh instance's.
    for (double ppq = 0.0; ppq < 3.0; ppq += 0.1)
        played.advance (0, 1.0f, 11, ppq, 512, 48000.0);

    fresh.advance (0, 1.0f, 11, 5.0, 512, 48000.0);
    played.advance (0, 1.0f, 11, 5.0, 512, 48000.0);
    EXPECT_FLOAT_EQ (fresh.phase, 0.25f);
    EXPECT_FLOAT_EQ (played.phase, 0.25f);

    // −1 / 4 = −0.25 of a cycle.
    tb::GlobalLfo preRoll { 0, 0, 0, 0, 11 };
    preRoll.advance (0, 1.0f, 11, -1.0, 512, 48000.0);
    EXPECT_FLOAT_EQ (preRoll.phase, 0.75f) << "negative positions wrap into [0, 1)";
}

TEST (Lfo, SampleAndHoldDrawsOncePerCycle)
{
    // 2 Hz free-running, 480-sample calls at 48 kHz: 100 calls a second, a cycle every 50.
    for (int shape : { 5, 6 })
    {
        tb::GlobalLfo lfo { 0, 0, 0, 0, 11 };
        int changes = 0;
        float previousValue = lfo.value;
        for (int call = 0; call < 300; ++call)
        {
            lfo.advance (shape, 2.0f, 0, 0.0, 480, 48000.0);
            changes += lfo.value != previousValue ? 1 : 0;
            previousValue = lfo.value;
        }
        EXPECT_EQ (changes, 5) << "shape " << shape; // wraps at calls 50, 100, …, 250
    }

    // A phase that does not wrap within a call keeps the value.
    tb::GlobalLfo still { 0, 0, 0.4f, 0.1f, 11 };
    // At 0.01 Hz a 64-sample call moves the phase by about 1.3e−5, far from a wrap, so the initial
    // 0.4 comes back.
    EXPECT_FLOAT_EQ (still.advance (5, 0.01f, 0, 0.0, 64, 48000.0), 0.4f);
}

// At 3 Hz each 64-sample call moves the phase by 3 · 64 / 48000 = 0.004, so 5000 calls cross about
// 20 cycle starts.
TEST (Lfo, SmoothRandomHasNoJumpAtCycleStarts)
{
    tb::GlobalLfo lfo { 0, 0, 0, 0, 33 };
    float previous = lfo.advance (6, 3.0f, 0, 0.0, 64, 48000.0);
    for (int call = 0; call < 5000; ++call)
    {
        const float value = lfo.advance (6, 3.0f, 0, 0.0, 64, 48000.0);
        ASSERT_LT (std::abs (value - previous), 0.02f) << call;
        previous = value;
    }
}

TEST (Lfo, VoiceLfoRunsFromTheNoteStart)
{
    tb::VoiceLfo lfo { 0, 0, 0, 1 };
    // Synced to "1/4" at 120 BPM: 2 Hz. One 32-sample block at 96 kHz.
    lfo.advance (2, 1.0f, 7, 120.0, 1.0f, 32, 96000.0);
    EXPECT_NEAR (lfo.phase, 2.0 * 32 / 96000.0, 1e-7);

    // The patch bay's rate multiplier 2^(3·m): m = 1 runs eight times faster.
    tb::VoiceLfo faster { 0, 0, 0, 1 };
    faster.advance (2, 1.0f, 7, 120.0, 8.0f, 32, 96000.0);
    EXPECT_NEAR (faster.phase, 16.0 * 32 / 96000.0, 1e-6);

    // A wrap draws a new random value.
    tb::VoiceLfo wrapping { 0.99f, 0.0f, 0.0f, 1 };
    // From phase 0.99, 30 Hz over 3200 samples at 96 kHz is exactly one cycle, so the phase passes
    // 1.
    wrapping.advance (5, 30.0f, 0, 120.0, 1.0f, 3200, 96000.0);
    EXPECT_NE (wrapping.value, 0.0f);
}

// Both envelopes start alike and share the per-sample constants k, computed once by steps.
// Equality is exact, for every sample and for state and level after every block.
TEST (Envelope, BlockFillIsTheSameAsStepByStep)
{
    // Through every state change: attack into decay, decay into sustain or (looping) release,
    // release into idle or attack, with block sizes that split the changes anywhere.
    for (const bool loop : { false, true })
        for (const int block : { 1, 7, 32 })
        {
            const auto p = params (0.002f, 0.01f, 0.3f, 0.004f, loop);
            auto stepped = envelopeAt (96000.0f), filled = envelopeAt (96000.0f);
            const auto k = stepped.steps (p, 1);
            std::vector<float> levels (static_cast<size_t> (block));
            for (int start = 0; start < 20000; start += block)
            {
                if (start == 9600)
                    stepped.enterRelease(), filled.enterRelease();
                filled.fill (p, k, levels.data(), block);
                for (int s = 0; s < block; ++s)
                    ASSERT_EQ (levels[static_cast<size_t> (s)], stepped.step (p, k)) << "sample " << start + s;
                ASSERT_EQ (filled.state, stepped.state);
                ASSERT_EQ (filled.level, stepped.level);
            }
        }
}
