/*
 * Drives the processor offline block by block and measures it. Events are kept as sample positions
 * until run sorts them and hands each to the block that holds it. Before every block the play
 * head's position is set; processBlock's CPU time comes from this thread's clock. Each block's
 * samples feed peak, RMS and a non-finite count before going to the sink.
 */
#include "OfflineRender.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace
{
// The POSIX per-thread CPU clock counts only this thread's work, so other processes and time spent
// waiting do not enter the cost.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> OfflineRender::PlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (true);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
    // Quarter notes since the start: 48000 samples at 48 kHz and 124 BPM give 124 / 60 ≈ 2.067.
    info.setPpqPosition (static_cast<double> (samplePosition) / sampleRate * bpm / 60.0);
    return info;
}

OfflineRender::OfflineRender (KvarnelProcessor& p, Settings s) : processor (p), settings (s)
{
    playHead.bpm = settings.bpm;
    playHead.sampleRate = settings.sampleRate;
    processor.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);
}

void OfflineRender::addEvent (double seconds, const juce::MidiMessage& message)
{
    // Negative times clamp to the start; 0.5 s at 48 kHz becomes sample 24000.
    const auto at = static_cast<int64_t> (std::llround (std::max (0.0, seconds) * settings.sampleRate));
    events.emplace_back (at, message);
}

// The stable sort keeps events at one sample in the order they were added, so a note-on and its
// note-off at the same time stay in that order; every run walks the whole list again from sample
// zero.
OfflineRender::Result OfflineRender::run (double seconds, const BlockSink& sink)
{
    // Sorted once here: events may arrive in any order, and by the hundred thousand.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    processor.setPlayHead (&playHead);
    Result result;
    lastRunCompleted = true;
    const auto total = static_cast<int64_t> (std::llround (seconds * settings.sampleRate));
    result.seconds = static_cast<double> (total) / settings.sampleRate;

    juce::AudioBuffer<float> block (2, settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    size_t nextEvent = 0;
    double sumSquares = 0.0;

    size_t blockIndex = 0;
    for (int64_t at = 0; at < total;)
    {
        // Blocks are blockSize long unless a cycle is given, and the last is cut to what remains:
        // 1000 samples at 256 come as 256, 256, 256 and 232.
        const int length = settings.blockCycle.empty()
                               ? settings.blockSize
                               : std::clamp (settings.blockCycle[blockIndex++ % settings.blockCycle.size()], 1, settings.blockSize);
        const int n = static_cast<int> (std::min<int64_t> (length, total - at));
        block.setSize (2, n, false, false, true);
        midi.clear();
        // Events at or after the render's end are never delivered.
        while (nextEvent < events.size() && events[nextEvent].first < at + n)
        {
            const auto& [when, message] = events[nextEvent++];
            midi.addEvent (message, static_cast<int> (std::max<int64_t> (0, when - at)));
        }

        playHead.samplePosition = at;
        const double before = threadCpuSeconds();
        processor.processBlock (block, midi);
        result.cpuSeconds += threadCpuSeconds() - before;
        result.dspLoadPeak = std::max (result.dspLoadPeak, processor.face().meters.dspLoad.load());
        // This thread is the message thread here: controller moves reach the parameters.
        processor.face().midiLearn.applyMoves();

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* data = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                // Non-finite samples are counted but kept out of the peak and the sum of squares.
                if (! std::isfinite (data[i]))
                {
                    ++result.nonFinite;
                    continue;
                }
                result.peak = std::max (result.peak, std::abs (data[i]));
                sumSquares += static_cast<double> (data[i]) * data[i];
            }
        }
        if (sink && ! sink (block, n))
        {
            lastRunCompleted = false;
            break;
        }
        at += n;
    }
    // RMS spans both channels, so the sum of squares is divided by twice the sample count.
    result.rms = total > 0 ? std::sqrt (sumSquares / (2.0 * static_cast<double> (total))) : 0.0;
    // Cleared so the processor keeps no pointer to this object's play head once the run is over.
    processor.setPlayHead (nullptr);
    return result;
}
