#pragma once

#include <atomic>
#include <cstdint>

namespace tb
{
/** What the audio thread publishes for the editor to show: written once a block, read from any
    thread without waiting. */
struct SynthMeters
{
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<int32_t> activeVoices { 0 };
    std::atomic<float> stepValue { 0.0f };   // the step sequencer's value now
    std::atomic<int32_t> stepIndex { 0 };    // and the step it is on
    /** The time the audio thread spends on a block against the block's own length, smoothed
        over about half a second: 1 is the whole budget. */
    std::atomic<float> dspLoad { 0.0f };
};
} // namespace tb
