/*
 * Checks the filter against its coefficient formulas and against measured behaviour. Every use
 * follows one order: prepare with the sample rate, set with type, cutoff and resonance, then tick
 * one sample on a channel or process a stereo block. gainDb runs that sequence on a sine to
 * measure a steady-state response. Other tests cover bypass, the ladder's DC gain, clearing state
 * on a type switch, bounded output on harsh input, and block processing that matches per-sample
 * ticks bit for bit.
 */
#include "engine/Choices.h"
#include "engine/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
// Every type of the list the parameters offer, so that a new one falls inside every check.
constexpr int kNumFilterTypes = static_cast<int> (std::size (tb::kFilterTypes));

/** Steady-state gain in dB of a sine at frequency through the filter (left channel). */
double gainDb (int type, float cutoff, float resonance, double frequency, float fs = 96000.0f, float amplitude = 0.5f)
{
    tb::Filter filter;
    filter.prepare (fs);
    filter.set (type, cutoff, resonance);
    // Runs 0.3 s of sine so the filter settles, then sums squared input and output over the next
    // 0.2 s. 10 · log10 of their ratio is the power gain, whatever the phase shift.
    const int settle = static_cast<int> (fs * 0.3f), measure = static_cast<int> (fs * 0.2f);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const float x = amplitude * static_cast<float> (std::sin (kTwoPi * frequency * n / fs));
        const float y = filter.tick (0, x);
        if (n >= settle)
        {
            in += static_cast<double> (x) * x;
            out += static_cast<double> (y) * y;
        }
    }
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (Filter, CoefficientsFollowResonanceAndLimits)
{
    tb::Filter f;
    f.prepare (88200.0f);

    f.set (tb::Filter::lp12, 1000.0f, 0.0f);
    EXPECT_NEAR (1.0f / f.stage1[0].k, 0.5f, 1e-5f);
    f.set (tb::Filter::lp12, 1000.0f, 1.0f);
    EXPECT_NEAR (1.0f / f.stage1[1].k, 18.5f, 1e-3f);

    f.set (tb::Filter::lp24, 1000.0f, 0.0f);
    EXPECT_NEAR (1.0f / f.stage1[0].k, 0.54f, 1e-5f);
    EXPECT_NEAR (1.0f / f.stage2[0].k, 0.54f, 1e-5f);
    f.set (tb::Filter::lp24, 1000.0f, 1.0f);
    EXPECT_NEAR (1.0f / f.stage2[0].k, 12.54f, 1e-3f);

    // Cutoff limited to 20 Hz … 0.45·fs (39,690 Hz at 88.2 kHz).
    f.set (tb::Filter::highPass, 1.0e6f, 0.3f);
    EXPECT_NEAR (f.stage1[0].g, std::tan (3.14159265f * 39690.0f / 88200.0f), 1e-4f);
    f.set (tb::Filter::highPass, 3.0f, 0.3f);
    EXPECT_NEAR (f.stage1[0].g, std::tan (3.14159265f * 20.0f / 88200.0f), 1e-7f);

    // A 20 Hz comb at 88.2 kHz delays 88200 / 20 = 4410 samples. The buffer is the next power of
    // two, 8192, wrapped with mask 8191. Feedback is 0.2 + 0.77 · 0.5 = 0.585. The ladder's
    // feedback K is 4.1 times the resonance.
    f.set (tb::Filter::combType, 20.0f, 0.5f);
    EXPECT_FLOAT_EQ (f.combDelay, 4410.0f);
    EXPECT_EQ (f.comb[0].buffer.size(), 8192u + 1u); // and the mirror of the first sample
    EXPECT_EQ (f.comb[1].mask, 8191);
    EXPECT_NEAR (f.combFeedback, 0.2f + 0.77f * 0.5f, 1e-6f);

    f.set (tb::Filter::ladderType, 1000.0f, 1.0f);
    EXPECT_NEAR (f.ladderK, 4.1f, 1e-6f);
}

// Type off returns every sample unchanged on both channels, including values beyond ±1 such as
// 12.5.
TEST (Filter, OffPassesTheInputOnBothChannels)
{
    tb::Filter f;
    f.prepare (96000.0f);
    f.set (tb::Filter::off, 500.0f, 1.0f);
    for (float x : { 0.0f, 0.3f, -1.0f, 12.5f })
    {
        EXPECT_EQ (f.tick (0, x), x);
        EXPECT_EQ (f.tick (1, x), x);
    }
}

TEST (Filter, LadderGainAtDc)
{
    // With feedback K the four unity-gain stages settle at x / (1 + K); the output is then
    // scaled by 1 + 0.35·K. Small input keeps the saturation linear; at full resonance (K = 4.1)
    // the ladder oscillates, so it has no steady state to measure.
    for (float resonance : { 0.0f, 0.25f, 0.5f })
    {
        tb::Filter f;
        f.prepare (96000.0f);
        f.set (tb::Filter::ladderType, 2000.0f, resonance);
        float y = 0.0f;
        for (int n = 0; n < 20000; ++n)
            y = f.tick (0, 0.01f);
        const float k = 4.1f * resonance;
        // For example, at resonance 0.5, K = 2.05 and the expected output is 0.01 · 1.7175 / 3.05
        // ≈ 0.00563, after 20000 samples (about 0.21 s) of settling.
        EXPECT_NEAR (y, 0.01f * (1.0f + 0.35f * k) / (1.0f + k), 2e-5f) << resonance;
    }
}

// Each slope check compares two frequencies an octave apart on the same side of the cutoff: 24 dB
// per octave for lp24, 12 for lp12 and the high-pass. Passband checks sit far from the cutoff,
// where the gain should be 0 dB. The ladder is driven at 0.05 so its saturation stays nearly
// linear. The comb's peaks at 400, 800 and 1200 Hz are compared with the points halfway between.
TEST (Filter, ResponsesHaveTheirShapes)
{
    const float fs = 96000.0f;
    // Slopes well above (or below) the cutoff.
    EXPECT_NEAR (
        gainDb (tb::Filter::lp24, 1000, 0, 4000, fs) - gainDb (tb::Filter::lp24, 1000, 0, 8000, fs), 24.0, 2.5);
    EXPECT_NEAR (
        gainDb (tb::Filter::lp12, 1000, 0, 4000, fs) - gainDb (tb::Filter::lp12, 1000, 0, 8000, fs), 12.0, 1.5);
    EXPECT_NEAR (
        gainDb (tb::Filter::highPass, 4000, 0, 500, fs) - gainDb (tb::Filter::highPass, 4000, 0, 250, fs), 12.0, 1.5);
    EXPECT_NEAR (gainDb (tb::Filter::lp12, 1000, 0, 50, fs), 0.0, 0.5);
    EXPECT_NEAR (gainDb (tb::Filter::highPass, 1000, 0, 20000, fs), 0.0, 0.5);

    // The notch dips at the cutoff and passes elsewhere.
    EXPECT_LT (gainDb (tb::Filter::notch, 2000, 0, 2000, fs), -30.0);
    EXPECT_NEAR (gainDb (tb::Filter::notch, 2000, 0, 100, fs), 0.0, 0.5);

    // The band-pass peaks at the cutoff; resonance sharpens it.
    EXPECT_GT (gainDb (tb::Filter::bandPass, 2000, 0.7f, 2000, fs),
               gainDb (tb::Filter::bandPass, 2000, 0.7f, 500, fs) + 15.0);
    EXPECT_GT (gainDb (tb::Filter::bandPass, 2000, 0.7f, 2000, fs),
               gainDb (tb::Filter::bandPass, 2000, 0.7f, 8000, fs) + 15.0);

    // Resonance raises the low-pass peak at the cutoff.
    EXPECT_GT (gainDb (tb::Filter::lp24, 1000, 1.0f, 1000, fs), gainDb (tb::Filter::lp24, 1000, 0.0f, 1000, fs) + 15.0);

    // The ladder is a low-pass.
    EXPECT_GT (gainDb (tb::Filter::ladderType, 1000, 0, 100, fs, 0.05f),
               gainDb (tb::Filter::ladderType, 1000, 0, 10000, fs, 0.05f) + 40.0);

    // The comb peaks at multiples of its tuning and dips between them.
    for (double harmonic : { 1.0, 2.0, 3.0 })
        EXPECT_GT (gainDb (tb::Filter::combType, 400, 1.0f, 400 * harmonic, fs),
                   gainDb (tb::Filter::combType, 400, 1.0f, 400 * (harmonic + 0.5), fs) + 10.0)
            << harmonic;

    // The formant filter at its lowest setting sits on the first vowel (800, 1150, 2900 Hz).
    EXPECT_GT (gainDb (tb::Filter::formant, 20, 0.5f, 800, fs),
               gainDb (tb::Filter::formant, 20, 0.5f, 5000, fs) + 15.0);
    // Both formant checks use cutoff 20, the bottom of the cutoff range. 800 Hz must beat 5000 Hz
    // by 15 dB and 2000 Hz by 6 dB.
    EXPECT_GT (gainDb (tb::Filter::formant, 20, 0.5f, 800, fs), gainDb (tb::Filter::formant, 20, 0.5f, 2000, fs) + 6.0);
}

// An impulse every 50 samples fills the comb. At 300 Hz the delay is 96000 / 300 = 320 samples, so
// anything left in it would come back within the 2000 silent samples as nonzero output.
TEST (Filter, SwitchingTypeClearsTheState)
{
    tb::Filter f;
    f.prepare (96000.0f);
    f.set (tb::Filter::combType, 300.0f, 1.0f);
    for (int n = 0; n < 5000; ++n)
        f.tick (0, n % 50 == 0 ? 1.0f : 0.0f);

    // Switching to another type and back must empty the comb's buffer.
    f.set (tb::Filter::lp12, 300.0f, 1.0f);
    f.set (tb::Filter::combType, 300.0f, 1.0f);
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (f.tick (0, 0.0f), 0.0f) << "the comb starts empty again";
}

// Sweeps every type across four cutoffs up to the 0.45 · fs limit, three resonances and two
// inputs. One input is uniform noise and the other a full-scale square that flips every 200
// samples (220.5 Hz at 88.2 kHz). Each case runs one second with both channels fed the same
// sample, and every output must be finite.
TEST (Filter, EveryTypeStaysBoundedOnHarshInput)
{
    const float fs = 88200.0f;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int type = 0; type < kNumFilterTypes; ++type)
        for (float cutoff : { 20.0f, 180.0f, 2500.0f, 0.45f * fs })
            for (float resonance : { 0.0f, 0.6f, 1.0f })
                for (bool square : { false, true })
                {
                    tb::Filter f;
                    f.prepare (fs);
                    f.set (type, cutoff, resonance);
                    float peak = 0.0f;
                    for (int n = 0; n < static_cast<int> (fs); ++n)
                    {
                        // The single generator seeded with 5 makes the noise the same on every
                        // run.
                        const float x = square ? ((n / 200) % 2 == 0 ? 1.0f : -1.0f) : noise (random);
                        for (int ch = 0; ch < 2; ++ch)
                        {
                            const float y = f.tick (ch, x);
                            ASSERT_TRUE (std::isfinite (y)) << type << " " << cutoff << " " << resonance;
                            peak = std::max (peak, std::abs (y));
                        }
                    }
                    EXPECT_LT (peak, 60.0f) << "type " << type << " cutoff " << cutoff << " resonance " << resonance;
                }
}

// Both filters get the same set call before each 32-sample block, so changes between blocks are
// covered too.
TEST (Filter, BlockProcessingEqualsSampleBySampleTicks)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int type = 0; type < kNumFilterTypes; ++type)
    {
        tb::Filter bySample, byBlock;
        bySample.prepare (96000.0f);
        byBlock.prepare (96000.0f);
        for (int block = 0; block < 50; ++block)
        {
            // The cutoff rises by 400 Hz per block, from 30 Hz to 19630 Hz. The resonance steps
            // through 0, 1/6, …, 1 and repeats.
            const float cutoff = 30.0f + 400.0f * static_cast<float> (block);
            const float resonance = static_cast<float> (block % 7) / 6.0f;
            bySample.set (type, cutoff, resonance);
            byBlock.set (type, cutoff, resonance);
            float left[32], right[32];
            for (int i = 0; i < 32; ++i)
            {
                left[i] = noise (random);
                right[i] = noise (random);
            }
            // Expected values are computed first because process overwrites left and right in
            // place. The ticks alternate channel 0 and 1 for each sample, as a stereo block would.
            float expectedLeft[32], expectedRight[32];
            for (int i = 0; i < 32; ++i)
            {
                expectedLeft[i] = bySample.tick (0, left[i]);
                expectedRight[i] = bySample.tick (1, right[i]);
            }
            byBlock.process (left, right, 32);
            for (int i = 0; i < 32; ++i)
            {
                ASSERT_EQ (left[i], expectedLeft[i]) << "type " << type << " block " << block;
                ASSERT_EQ (right[i], expectedRight[i]) << "type " << type << " block " << block;
            }
        }
    }
}
