#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The playable content of a Standard MIDI File: every channel message of every track at its
    time in seconds, in time order, and when the last one falls. */
struct MidiPlan
{
    struct Event
    {
        double seconds;
        juce::MidiMessage message;
    };

    std::vector<Event> events;
    double lastEventSeconds = 0.0;
};

/** Reads a Standard MIDI File's bytes into a plan. Returns false and says why in problem when the
    bytes are no MIDI file this tool can play; the work is linear in the file's size (tempo maps of
    any length included), whatever lengths of time the file names. */
bool readMidiPlan (const void* data, size_t size, MidiPlan& plan, juce::String& problem);

/** A length of time as people read it: "42.0 s", "12 min 5 s", "27 h 14 min". */
juce::String describeDuration (double seconds);
