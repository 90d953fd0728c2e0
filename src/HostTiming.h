#pragma once

#include "engine/Synth.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tb
{
/** The host's tempo and the block's start position, made safe for the engine. */
struct HostTiming
{
    static constexpr double kFallbackTempo = 124.0;
    static constexpr double kMinTempo = 30.0;
    static constexpr double kMaxTempo = 300.0;

    double bpm = kFallbackTempo; // clamped to 30 … 300
    double ppqPosition = 0.0;    // quarter notes at the block's first sample
};

/** Reads tempo and position from a play head that may be missing or report nothing. A tempo or
    position that is not a finite number counts as not reported: NaN would otherwise pass a
    clamp and reach the delay time and the step index. */
HostTiming readHostTiming (juce::AudioPlayHead* playHead);

/** Follows the host's transport from block to block. While the host's positions agree with the
    samples that have passed (to within half a sample), positions are counted on from where the
    transport last moved to; a jump, a loop or a new tempo starts the count again there. */
class TransportClock
{
public:
    /** Forgets the transport, as at the prepare step. */
    void reset() noexcept { following = false; }

    /** The transport at the first sample of a host block with this timing. */
    Transport beginBlock (const HostTiming& timing, double sampleRate) noexcept;

    /** The block has passed. */
    void endBlock (int numSamples) noexcept { sinceOrigin += numSamples; }

private:
    bool following = false;
    double origin = 0.0, bpm = 0.0;
    int64_t sinceOrigin = 0;
};
} // namespace tb
