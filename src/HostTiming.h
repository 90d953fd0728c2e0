#pragma once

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
} // namespace tb
