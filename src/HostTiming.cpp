/*
 * Makes the host's tempo and position usable by the engine. readHostTiming keeps only finite
 * reported values and clamps the tempo, even the fallback, to 30 … 300. TransportClock::beginBlock
 * keeps counting samples from a fixed origin while the host agrees, and restarts the origin on a
 * tempo change or a jump.
 */
#include "HostTiming.h"

#include <cmath>

namespace tb
{
HostTiming readHostTiming (juce::AudioPlayHead* playHead)
{
    HostTiming timing;
    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm))
                timing.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
                timing.ppqPosition = *ppq;
        }
    }
    timing.bpm = juce::jlimit (HostTiming::kMinTempo, HostTiming::kMaxTempo, timing.bpm);
    return timing;
}

Transport TransportClock::beginBlock (const HostTiming& timing, double sampleRate) noexcept
{
    const double beatsPerSample = sampleRate > 0.0 ? timing.bpm / 60.0 / sampleRate : 0.0;
    const double counted = origin + static_cast<double> (sinceOrigin) * beatsPerSample;
    // At 120 bpm and 48000 Hz, beatsPerSample is about 4.17e-5, so after 512 samples the count is
    // origin + 0.0213; a host position more than about 2.08e-5 beats away from that restarts the
    // count. The negated <= also restarts when the difference is not a number.
    if (! following || timing.bpm != bpm || ! (std::abs (timing.ppqPosition - counted) <= 0.5 * beatsPerSample))
    {
        following = true;
        origin = timing.ppqPosition;
        bpm = timing.bpm;
        sinceOrigin = 0;
    }
    return { bpm, origin, beatsPerSample, sinceOrigin };
}
} // namespace tb
