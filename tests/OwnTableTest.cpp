/*
 * Checks that bandLimit turns raw single-cycle frames into multi-level tables, and that
 * OwnTableHandover passes such tables from the message side to the audio side. Two helpers measure
 * results: amplitudeOf is a direct DFT of one harmonic, and peakOf finds the largest absolute
 * sample. The first test exports level 0 of factory tables, rebuilds them, and compares every
 * level. The second feeds synthetic sines plus DC and checks the table-wide gain, DC removal, the
 * cut above harmonic 512 and the per-level limits. The handover test follows lifetimes through
 * weak pointers across offer and takeUp calls.
 */
#include "engine/OwnTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

/** Frames of frameSize samples, each the sum of sines of the given harmonics and amplitudes. */
std::vector<float> framesOfSines (int frameSize, const std::vector<std::vector<std::pair<int, double>>>& frames)
{
    // Frames are stored one after another, and each frame holds exactly one cycle, so harmonic h
    // runs h periods per frame; with frameSize 4096 and harmonic 3, sample n is sin(2π·3·n/4096).
    std::vector<float> samples;
    for (const auto& partials : frames)
        for (int n = 0; n < frameSize; ++n)
        {
            double sum = 0.0;
            for (const auto& [harmonic, amplitude] : partials)
                sum += amplitude * std::sin (kTwoPi * harmonic * n / frameSize);
            samples.push_back (static_cast<float> (sum));
        }
    return samples;
}

/** The amplitude of harmonic k in one level of a frame, by a direct sum. */
double amplitudeOf (const float* level, int length, int k)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < length; ++n)
    {
        // Reducing k·n modulo length first keeps the angle inside one turn, so the cosine and sine
        // see small arguments; the product is widened to long before the modulo.
        const double angle = kTwoPi * static_cast<double> ((static_cast<long> (k) * n) % length) / length;
        re += level[n] * std::cos (angle);
        im += level[n] * std::sin (angle);
    }
    // A pure sine of amplitude a at bin k gives a DFT magnitude of a·length/2, so scaling by
    // 2/length returns a itself.
    return std::hypot (re, im) * 2.0 / length;
}

double peakOf (const float* level, int length)
{
    double peak = 0.0;
    for (int n = 0; n < length; ++n)
        peak = std::max (peak, static_cast<double> (std::abs (level[n])));
    return peak;
}
} // namespace

TEST (OwnTable, AFactoryTablesOwnFramesComeBackAsTheyWere)
{
    const auto bank = tb::TableBank::get();
    for (const int t : { 1, 5, 13, 23 })
    {
        const auto& factory = bank->tables[(size_t) t];
        std::vector<float> exported;
        // Only level 0, the full-band cycle, is exported, which is what a user file would hold;
        // the other levels must then be recreated by bandLimit.
        for (int f = 0; f < tb::kFramesPerTable; ++f)
            exported.insert (exported.end(), factory.level (f, 0), factory.level (f, 0) + tb::kCycleLength);

        const auto own = tb::bandLimit (exported.data(), tb::kCycleLength, tb::kFramesPerTable);
        ASSERT_NE (own, nullptr);
        ASSERT_EQ (own->frames, tb::kFramesPerTable);
        float worst = 0.0f;
        for (int f = 0; f < tb::kFramesPerTable; ++f)
            for (int level = 0; level < tb::kLevelsPerFrame; ++level)
                for (int n = 0; n < tb::levelLength (level); ++n)
                    worst = std::max (worst, std::abs (own->level (f, level)[n] - factory.level (f, level)[n]));
        // The 2e-6 bound is checked over every level and every sample, so each derived level must
        // match the factory one, not just level 0.
        EXPECT_LT (worst, 2e-6f) << tb::tableName (t);
    }
}

TEST (OwnTable, EachLevelHoldsOnlyTheHarmonicsItCanAndTheFramesKeepTheirLevels)
{
    // Frame 0: harmonics 3 and 600 (past the bank's 512) and DC; frame 1 the same at half level.
    struct Case
    {
        int frameSize;
        int aboveTheFrame; // a harmonic the frame size cannot hold, or 0
    };
    // Harmonic 600 is added only in the 4096 case and only to frame 0; the 2048 and 256 cases
    // carry only harmonics 3 and 40 plus DC.
    for (const auto& c : { Case { 4096, 600 }, Case { 2048, 0 }, Case { 256, 0 } })
    {
        auto samples = framesOfSines (c.frameSize, { { { 3, 1.0 }, { 40, 0.5 } }, { { 3, 0.5 }, { 40, 0.25 } } });
        if (c.aboveTheFrame > 0)
            for (int n = 0; n < c.frameSize; ++n)
                samples[(size_t) n] += static_cast<float> (0.3 * std::sin (kTwoPi * c.aboveTheFrame * n / c.frameSize));
        for (auto& sample : samples)
            sample += 0.25f; // DC, which the table drops

        const auto own = tb::bandLimit (samples.data(), c.frameSize, 2);
        ASSERT_NE (own, nullptr);
        const float* loud = own->level (0, 0);
        const float* quiet = own->level (1, 0);
        // After the DC and harmonic 600 go, frame 0 holds sin3 + 0.5·sin40; the table is expected
        // to peak at 0.9, and frame 1, built at half level, must peak at 0.45 because one gain is
        // applied to all frames.
        EXPECT_NEAR (peakOf (loud, tb::kCycleLength), 0.9, 1e-5) << c.frameSize;
        EXPECT_NEAR (peakOf (quiet, tb::kCycleLength), 0.45, 1e-5) << "one gain for the whole table";
        // A ratio of 0.5 between harmonics 40 and 3 shows that the gain and filtering leave the
        // kept harmonics in proportion.
        EXPECT_NEAR (amplitudeOf (loud, tb::kCycleLength, 40) / amplitudeOf (loud, tb::kCycleLength, 3), 0.5, 1e-4);
        EXPECT_LT (amplitudeOf (loud, tb::kCycleLength, 600), 1e-5) << "cut above the bank's highest harmonic";
        EXPECT_NEAR (std::accumulate (loud, loud + tb::kCycleLength, 0.0), 0.0, 1e-2) << "no DC";
        // Level 5 holds 16 harmonics: 3 stays, 40 goes.
        const float* level5 = own->level (0, 5);
        EXPECT_GT (amplitudeOf (level5, tb::levelLength (5), 3), 0.1);
        // In a cycle of levelLength(5) samples, harmonic 40 would appear at bin 40 modulo that
        // length, so that is the bin checked for leftovers.
        EXPECT_LT (amplitudeOf (level5, tb::levelLength (5), 40 % tb::levelLength (5)), 1e-5);
    }
}

TEST (OwnTable, SizesOutsideTheBoundsAreRefused)
{
    // The buffer holds 4096·2 samples, enough for any size tried, so a refusal comes from the size
    // check and not from a short buffer.
    const std::vector<float> samples ((size_t) 4096 * 2, 0.1f);
    // 128 lies below the range, 3000 is no power of two, 8192 lies above it, and 0 and 257 frames
    // lie outside the frame count range.
    for (const auto& [size, frames] : std::vector<std::pair<int, int>> { { 128, 1 }, { 3000, 1 }, { 8192, 1 }, { 2048, 0 }, { 2048, 257 } })
        EXPECT_EQ (tb::bandLimit (samples.data(), size, frames), nullptr) << size << " × " << frames;
    EXPECT_EQ (tb::bandLimit (nullptr, 2048, 1), nullptr);
}

TEST (OwnTableHandover, TablesAreReleasedOnlyOnceTheAudioSideHasLetThemGo)
{
    const std::vector<float> cycle (2048, 0.0f);
    auto make = [&] { return tb::bandLimit (cycle.data(), 2048, 1); };
    tb::OwnTableHandover handover;

    auto first = make();
    // A weak_ptr watches each table's lifetime without keeping it alive.
    const std::weak_ptr<const tb::OwnTable> firstWatch = first;
    handover.offer (0, std::move (first));
    EXPECT_EQ (handover.current (0), nullptr) << "nothing changes before the audio side takes it up";
    handover.takeUp();
    EXPECT_EQ (handover.current (0), firstWatch.lock().get());
    EXPECT_EQ (handover.current (1), nullptr);

    // Replaced: kept while the audio side reads it, released at the offer after it let go.
    auto second = make();
    const std::weak_ptr<const tb::OwnTable> secondWatch = second;
    handover.offer (0, std::move (second));
    // The first table is the one takeUp published, so the offer of the second must not free it.
    EXPECT_FALSE (firstWatch.expired());
    handover.takeUp();
    EXPECT_EQ (handover.current (0), secondWatch.lock().get());
    // Once takeUp moves the audio side to the second table, the first is only marked as let go;
    // freeing it is left to the next offer on the message side.
    EXPECT_FALSE (firstWatch.expired()) << "never freed on the audio side";

    // Offered and replaced before the audio side saw it: released at once.
    auto unseen = make();
    const std::weak_ptr<const tb::OwnTable> unseenWatch = unseen;
    handover.offer (0, std::move (unseen));
    EXPECT_TRUE (firstWatch.expired()) << "the table let go of is released at the next offer";
    // The unseen table was never taken up, so replacing it with nullptr frees it at once.
    handover.offer (0, nullptr);
    EXPECT_TRUE (unseenWatch.expired());
    handover.takeUp();
    EXPECT_EQ (handover.current (0), nullptr) << "back to the factory table";
    // The offer is on slot 1, yet it frees the second table from slot 0, which the takeUp before
    // it had let go.
    handover.offer (1, nullptr);
    EXPECT_TRUE (secondWatch.expired());
}
