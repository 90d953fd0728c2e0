#include "engine/TableBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

/** A bank every test here shares; built once. */
const tb::TableBank& bank()
{
    static const auto shared = tb::TableBank::get();
    return *shared;
}

/** Harmonic amplitudes and phases of one frame, by direct sums rather than a transform. */
struct Partials
{
    double amplitude[tb::kMaxHarmonic + 1] {};
    double phase[tb::kMaxHarmonic + 1] {};
};

Partials referencePartials (int table, int frame)
{
    // The frame generator continues the table's random state from frame to frame.
    rg::Rng rng (rg::lowbias32 (static_cast<uint32_t> (table + 1)));
    tb::Harmonics harmonics;
    std::vector<float> wave (tb::kCycleLength);
    for (int f = 0; f <= frame; ++f)
    {
        harmonics = {};
        std::fill (wave.begin(), wave.end(), 0.0f);
        tb::genFrame (table, static_cast<float> (f) / 63.0f, wave.data(), harmonics, rng);
    }

    Partials partials;
    for (int k = 1; k <= tb::kMaxHarmonic; ++k)
    {
        if (! tb::isWaveformRecipe (table))
        {
            partials.amplitude[k] = harmonics.amplitude[k];
            partials.phase[k] = harmonics.phase[k];
            continue;
        }
        double re = 0.0, im = 0.0;
        for (int n = 0; n < tb::kCycleLength; ++n)
        {
            const double angle = kTwoPi * ((static_cast<long> (k) * n) % tb::kCycleLength) / tb::kCycleLength;
            re += wave[(size_t) n] * std::cos (angle);
            im -= wave[(size_t) n] * std::sin (angle);
        }
        partials.amplitude[k] = std::hypot (re, im) * 2.0 / tb::kCycleLength;
        partials.phase[k] = std::atan2 (im, re) + kTwoPi / 4.0;
    }
    return partials;
}

/** Level i of a frame by the defining sum, before the frame's peak gain. */
std::vector<double> referenceLevel (const Partials& partials, int level)
{
    const int n = tb::levelLength (level);
    std::vector<double> values ((size_t) n, 0.0);
    for (int k = 1; k <= tb::levelHarmonics (level); ++k)
        for (int i = 0; i < n; ++i)
            values[(size_t) i] +=
                partials.amplitude[k] * std::sin (kTwoPi * ((static_cast<long> (k) * i) % n) / n + partials.phase[k]);
    return values;
}
} // namespace

TEST (TableBank, LevelsAndLayout)
{
    const int lengths[10] = { 2048, 1024, 512, 256, 128, 64, 64, 64, 64, 64 };
    const int harmonics[10] = { 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 };
    int sum = 0;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (tb::levelLength (i), lengths[i]);
        EXPECT_EQ (tb::levelHarmonics (i), harmonics[i]);
        sum += lengths[i];
    }
    EXPECT_EQ (sum, tb::kSamplesPerFrame);

    for (int t = 0; t < tb::kNumTables; ++t)
    {
        const auto& table = bank().tables[(size_t) t];
        EXPECT_STREQ (table.name, tb::tableName (t));
        if (t > 0) // 64 frames of 4288 samples each, one table after the other
        {
            EXPECT_EQ (table.samples, bank().tables[(size_t) t - 1].samples + 274432);
        }
        EXPECT_EQ (table.levelStart[0][0], 0);
        EXPECT_EQ (table.levelStart[1][0], 4288);
        EXPECT_EQ (table.levelStart[63][9], 4288 * 63 + 4288 - 64);
        EXPECT_EQ (table.levelStart[10][3], 4288 * 10 + 2048 + 1024 + 512);
    }
    EXPECT_STREQ (tb::tableName (15), "RÖST");
}

TEST (TableBank, FramesMatchTheirRecipesSummedDirectly)
{
    // Frame 0, a middle frame and frame 63 (exactly p = 1) of every table, at the widest, a
    // middle and the narrowest level, against the defining sum with the frame's 0.9 peak gain.
    for (int t = 0; t < tb::kNumTables; ++t)
    {
        for (int frame : { 0, 21, 63 })
        {
            const auto partials = referencePartials (t, frame);
            const auto level0 = referenceLevel (partials, 0);
            double peak = 1e-6;
            for (double v : level0)
                peak = std::max (peak, std::abs (v));
            const double gain = 0.9 / peak;

            for (int level : { 0, 4, 9 })
            {
                const auto expected = level == 0 ? level0 : referenceLevel (partials, level);
                const float* actual = bank().tables[(size_t) t].level (frame, level);
                double worst = 0.0;
                for (size_t i = 0; i < expected.size(); ++i)
                    worst = std::max (worst, std::abs (actual[i] - expected[i] * gain));
                EXPECT_LT (worst, 2e-4) << "table " << t << " frame " << frame << " level " << level;
            }
        }
    }
}

TEST (TableBank, EveryFramePeaksAtNinetyPercent)
{
    for (int t = 0; t < tb::kNumTables; ++t)
        for (int f = 0; f < tb::kFramesPerTable; ++f)
        {
            const float* level0 = bank().tables[(size_t) t].level (f, 0);
            float peak = 0.0f;
            for (int i = 0; i < tb::kCycleLength; ++i)
                peak = std::max (peak, std::abs (level0[i]));
            EXPECT_NEAR (peak, 0.9f, 1e-5f) << "table " << t << " frame " << f;
        }
}

TEST (TableBank, OddOnlyTablesHaveNoEvenHarmonics)
{
    auto evenEnergy = [] (const float* cycle) {
        double worst = 0.0;
        for (int k = 2; k <= tb::kMaxHarmonic; k += 2)
        {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < tb::kCycleLength; ++n)
            {
                const double angle = kTwoPi * ((static_cast<long> (k) * n) % tb::kCycleLength) / tb::kCycleLength;
                re += cycle[n] * std::cos (angle);
                im += cycle[n] * std::sin (angle);
            }
            worst = std::max (worst, std::hypot (re, im) * 2.0 / tb::kCycleLength);
        }
        return worst;
    };
    for (int f : { 0, 17, 40, 63 })
        EXPECT_LT (evenEnergy (bank().tables[10].level (f, 0)), 1e-5) << "VASS frame " << f;
    EXPECT_LT (evenEnergy (bank().tables[1].level (63, 0)), 1e-5) << "SÅGBLAD at position 1 is a square";
    EXPECT_GT (evenEnergy (bank().tables[1].level (0, 0)), 0.1) << "SÅGBLAD at position 0 is a saw";
}

TEST (TableBank, SharedWhileHeldAndRebuiltIdentically)
{
    const auto samplesOf = [] (const tb::Table& table) {
        return std::vector<float> (table.samples, table.samples + tb::kSamplesPerTable);
    };
    std::vector<std::vector<float>> contents;
    std::weak_ptr<const tb::TableBank> watch;
    {
        const auto first = tb::TableBank::get();
        EXPECT_EQ (tb::TableBank::get().get(), first.get());
        for (const auto& table : first->tables)
            contents.push_back (samplesOf (table));
        watch = first;
    }
    const auto separate = tb::TableBank::build();
    for (int t = 0; t < tb::kNumTables; ++t)
        EXPECT_EQ (samplesOf (separate->tables[(size_t) t]), contents[(size_t) t]) << "table " << t;

    // Only a bank nobody holds any more is built anew. ctest runs every test in a process of its
    // own, where nothing else holds it; in a run of the whole binary other tests keep it alive.
    if (! watch.expired())
        GTEST_SKIP() << "another test holds the bank; run this test on its own to see it rebuilt";
    const auto again = tb::TableBank::get();
    EXPECT_TRUE (watch.expired()) << "a bank nobody held came back instead of a new one";
    for (int t = 0; t < tb::kNumTables; ++t)
        EXPECT_EQ (samplesOf (again->tables[(size_t) t]), contents[(size_t) t]) << "table " << t;
}

TEST (TableBank, ConcurrentFirstCallsBuildOneBank)
{
    // Only meaningful without another holder; the shared bank of this suite may exist, so this
    // checks the stronger property either way: every caller receives the same object.
    std::shared_ptr<const tb::TableBank> a, b;
    std::thread first ([&] { a = tb::TableBank::get(); });
    std::thread second ([&] { b = tb::TableBank::get(); });
    first.join();
    second.join();
    EXPECT_EQ (a.get(), b.get());
}

TEST (Random, XorshiftAndSeeding)
{
    // A factory sound's generator: seed from its index and family constant, then the state.
    const uint32_t seed = rg::lowbias32 (rg::lowbias32 (0u + 0x632BE59Bu) ^ 0x5BFC673Du);
    EXPECT_EQ (rg::Rng (seed).state, 0x646641EDu);

    rg::Rng rng (1);
    uint32_t x = rng.state;
    for (int i = 0; i < 5; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float draw = rng.next();
        EXPECT_EQ (rng.state, x);
        EXPECT_EQ (draw, static_cast<float> (x >> 8) / 16777216.0f);
        EXPECT_GE (draw, 0.0f);
        EXPECT_LT (draw, 1.0f);
    }
}

TEST (TableBank, RandomRecipesStartEveryFrameFromTheirStatedState)
{
    // The stated constants are generator states, namely what the seeding makes of 77, 1234 and
    // 999; the noise generator's state comes from 7 the same way.
    EXPECT_EQ (rg::Rng (77).state, 0x131A3869u);
    EXPECT_EQ (rg::Rng (1234).state, 0x463D8EB7u);
    EXPECT_EQ (rg::Rng (999).state, 0x6D339D6Fu);
    EXPECT_EQ (rg::Rng (7).state, 0x4BB6649Du);

    // The recipes written out with a generator of the test's own.
    struct Draws
    {
        uint32_t x;
        double next()
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return static_cast<double> (x >> 8) / 16777216.0;
        }
    };
    auto expectedSpectrum = [] (int table, double p, Partials& out) {
        const uint32_t states[] = { 0x131A3869u, 0x463D8EB7u, 0x6D339D6Fu };
        Draws d { states[table == 6 ? 0 : table == 12 ? 1 : 2] };
        for (int k = 1; k <= tb::kMaxHarmonic; ++k)
        {
            if (table == 6)
            {
                const double u1 = d.next(), u2 = d.next(), u3 = d.next(), u4 = d.next();
                const double a = u3 < 0.12 ? u1 : 0.0, b = u4 < 0.12 ? u2 : 0.0;
                out.amplitude[k] = (a + (b - a) * p) / std::pow (k, 0.55);
                out.phase[k] = kTwoPi * d.next();
            }
            else if (table == 12)
            {
                const double c = 4.0 + 120.0 * p, w = 6.0 + 0.3 * c;
                const double u1 = d.next();
                out.amplitude[k] = std::exp (-((k - c) / w) * ((k - c) / w)) * (0.3 + 0.7 * u1) + 0.02 / k;
                out.phase[k] = kTwoPi * d.next();
            }
            else
            {
                const double u1 = d.next(), u2 = d.next();
                out.amplitude[k] = k <= 48 ? (0.3 + 0.7 * std::abs (std::sin (6.0 * u1 + 3.0 * p))) / k : 0.0;
                out.phase[k] = kTwoPi * (u1 + u2 * p / 2.0);
            }
        }
        if (table == 6)
            out.amplitude[1] += 0.5;
    };

    for (int table : { 6, 12, 23 })
        for (int frame : { 0, 1, 40, 63 })
        {
            Partials expected;
            expectedSpectrum (table, frame / 63.0, expected);
            const auto actual = referencePartials (table, frame);
            for (int k = 1; k <= tb::kMaxHarmonic; ++k)
            {
                ASSERT_NEAR (actual.amplitude[k], expected.amplitude[k], 1e-5)
                    << "table " << table << " frame " << frame << " harmonic " << k;
                ASSERT_NEAR (actual.phase[k], expected.phase[k], 1e-4)
                    << "table " << table << " frame " << frame << " harmonic " << k;
            }
        }
}
