#pragma once

#include "LiveMidi.h"
#include "MidiLearn.h"
#include "RenderQuality.h"
#include "engine/Meters.h"
#include "engine/Mpe.h"
#include "sounds/CurrentSound.h"
#include "sounds/Tunings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tb
{
/** What the editor may reach of the processor. Each part keeps its own rules for threads and
    locks: the parameters through the tree, the current sound through its own lock, the meters
    as atomics the audio thread writes. */
struct ProcessorFace
{
    juce::AudioProcessorValueTreeState& parameters;
    CurrentSound& sound;
    const SynthMeters& meters;
    MidiLearn& midiLearn;
    /** Notes of the standalone's own keyboards, from the message thread; handled at the start
        of the next block, as a device's MIDI is. */
    LiveMidiQueue& liveMidi;
    /** A MIDI port of the standalone's audio device (JACK's), when one plays: it writes in the
        block's own cycle, so its messages land on their samples. The device owns the queue
        and outlives the processor; null when no such device is offered. */
    std::atomic<LiveMidiQueue*>& portMidi;
    /** The project's tuning, which the engine plays. */
    ProjectTuning& tuning;
    /** The project's MPE zones, which a configuration message may change from the audio thread. */
    MpeSetting& mpe;
    /** The project's quality. */
    RenderQuality& quality;
};
} // namespace tb
