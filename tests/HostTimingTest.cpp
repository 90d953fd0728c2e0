#include "HostTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** A play head that reports whatever a test tells it to. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (HostTiming, NoPlayHeadMeans124BpmAtPositionZero)
{
    const auto timing = tb::readHostTiming (nullptr);
    EXPECT_EQ (timing.bpm, 124.0);
    EXPECT_EQ (timing.ppqPosition, 0.0);

    FakePlayHead silent; // a play head without position information
    EXPECT_EQ (tb::readHostTiming (&silent).bpm, 124.0);
    EXPECT_EQ (tb::readHostTiming (&silent).ppqPosition, 0.0);
}

TEST (HostTiming, TempoAndPositionAreClampedAndMadeFinite)
{
    struct Case
    {
        juce::Optional<double> bpm, ppq;
        double expectedBpm, expectedPpq;
    };
    const Case cases[] = {
        { 130.0, 17.5, 130.0, 17.5 },     { {}, 8.0, 124.0, 8.0 }, // tempo not reported
        { 140.0, {}, 140.0, 0.0 },                                 // position not reported
        { 20.0, 0.0, 30.0, 0.0 },                                  // too slow
        { 400.0, 0.0, 300.0, 0.0 },                                // too fast
        { notANumber, 4.0, 124.0, 4.0 },                           // not a number is not a tempo
        { infinity, 4.0, 124.0, 4.0 },    { -infinity, 4.0, 124.0, 4.0 }, { 120.0, notANumber, 120.0, 0.0 },
        { 120.0, -infinity, 120.0, 0.0 }, { 120.0, -3.0, 120.0, -3.0 }, // pre-roll is a real position
    };
    for (const auto& c : cases)
    {
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        if (c.bpm)
            info.setBpm (*c.bpm);
        if (c.ppq)
            info.setPpqPosition (*c.ppq);
        head.position = info;

        const auto timing = tb::readHostTiming (&head);
        EXPECT_EQ (timing.bpm, c.expectedBpm);
        EXPECT_EQ (timing.ppqPosition, c.expectedPpq);
    }
}
