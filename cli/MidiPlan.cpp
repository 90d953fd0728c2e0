/*
 * Turns a Standard MIDI File into events timed in seconds. All tracks are merged: tempo events go
 * to one list and every non-meta event to another, both sorted by tick. One sweep through both
 * converts ticks to seconds, then every time is checked and the latest kept.
 */
#include "MidiPlan.h"

#include <algorithm>
#include <cmath>

namespace
{
/** A tick position with what happens there; tempo changes sort before the notes at their tick,
    though that order never changes a time. */
struct TickEvent
{
    double tick;
    const juce::MidiMessage* message;
};
} // namespace

bool readMidiPlan (const void* data, size_t size, MidiPlan& plan, juce::String& problem)
{
    plan = {};
    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;
    if (! file.readFrom (stream, false))
    {
        problem = "is not a Standard MIDI File";
        return false;
    }

    const int timeFormat = file.getTimeFormat();
    const int ticksPerQuarter = timeFormat & 0x7fff;
    // Used only when the division is negative: the high byte then holds the frame rate as a
    // negative number and the low byte the ticks per frame.
    const int framesPerSecond = -(timeFormat >> 8), ticksPerFrame = timeFormat & 0xff;
    if (timeFormat == 0 || (timeFormat < 0 && (framesPerSecond <= 0 || ticksPerFrame == 0)))
    {
        problem = "names no valid time division";
        return false;
    }

    // The framework's own conversion walks the tempo map once per event; with both in the
    // hundreds of thousands that takes hours, so the map is swept once here instead.
    std::vector<TickEvent> tempoChanges, playable;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* held : *file.getTrack (t))
        {
            const auto& message = held->message;
            if (message.isTempoMetaEvent())
                tempoChanges.push_back ({ message.getTimeStamp(), &message });
            else if (! message.isMetaEvent())
                playable.push_back ({ message.getTimeStamp(), &message });
        }
    const auto byTick = [] (const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; };
    std::stable_sort (tempoChanges.begin(), tempoChanges.end(), byTick);
    std::stable_sort (playable.begin(), playable.end(), byTick);

    plan.events.reserve (playable.size());
    if (timeFormat < 0)
    {
        // Timecode division has no tempo: tick 1000 at 25 frames of 40 ticks falls at 1000 / 1000
        // = 1.0 s.
        for (const auto& event : playable)
            plan.events.push_back ({ event.tick / (framesPerSecond * ticksPerFrame), *event.message });
    }
    else
    {
        const double tickLength = 1.0 / ticksPerQuarter;
        double secondsPerTick = 0.5 * tickLength; // 120 BPM until the file says otherwise
        double lastTick = 0.0, secondsAtLastTick = 0.0;
        size_t nextTempo = 0;
        for (const auto& event : playable)
        {
            // Each tempo change before the event moves the origin to its tick; at 480 ticks per
            // quarter, a change to one second per quarter at tick 480 puts tick 960 at 0.5 + 480 ×
            // 1/480 = 1.5 s. A change at the event's own tick waits, as it adds nothing before it.
            while (nextTempo < tempoChanges.size() && tempoChanges[nextTempo].tick < event.tick)
            {
                const auto& change = tempoChanges[nextTempo++];
                secondsAtLastTick += (change.tick - lastTick) * secondsPerTick;
                lastTick = change.tick;
                secondsPerTick = tickLength * change.message->getTempoSecondsPerQuarterNote();
            }
            plan.events.push_back ({ secondsAtLastTick + (event.tick - lastTick) * secondsPerTick, *event.message });
        }
    }

    for (const auto& event : plan.events)
    {
        // Any time that is infinite, not a number or negative fails the whole file, and the plan
        // is emptied so no partial plan is returned.
        if (! std::isfinite (event.seconds) || event.seconds < 0.0)
        {
            problem = "holds an event at no valid time";
            plan = {};
            return false;
        }
        plan.lastEventSeconds = std::max (plan.lastEventSeconds, event.seconds);
    }
    return true;
}

juce::String describeDuration (double seconds)
{
    if (seconds < 60.0)
        return juce::String (seconds, 1) + " s";
    // Capped at 1e15 so the whole-second count fits a long long; 725 s reads "12 min 5 s" and 3725
    // s "1 h 2 min".
    const auto whole = static_cast<long long> (std::floor (std::min (seconds, 1e15)));
    if (seconds < 3600.0)
        return juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s";
    return juce::String (whole / 3600) + " h " + juce::String ((whole % 3600) / 60) + " min";
}
