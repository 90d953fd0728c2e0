// The processor's block, watched by the probe: no allocation, free or lock on the audio thread.

#include "ProcessorHarness.h"
#include "WavBytes.h"
#include "RealtimeProbe.h"

#include <random>

using realtime::allocations;
using realtime::frees;
using realtime::locks;
using RealtimeProbe = realtime::Probe;

TEST (RealtimeSafety, TheProbeSeesAllocationsAndLocks)
{
    juce::CriticalSection section;
    {
        RealtimeProbe probe;
        static std::atomic<int*> escaped; // so that the compiler may not leave the pair out
        escaped = new int (3);
        delete escaped.load();
        const juce::ScopedLock lock (section);
    }
    EXPECT_EQ (allocations.load(), 1);
    EXPECT_EQ (frees.load(), 1);
    EXPECT_GE (locks.load(), 1);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesFreesOrLocks)
{
    ProcessorHarness h (48000.0, 4096);
    auto& processor = h.processor;

    // MIDI of every kind the processor understands, prepared outside the probe.
    auto fill = [] (juce::MidiBuffer& midi, int length, int round) {
        midi.clear();
        for (int i = 0; i < 24; ++i)
        {
            const int at = (i * 37 + round) % (length + 3);
            const int note = 36 + (i * 7 + round) % 48;
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, note, (juce::uint8) (1 + i * 5 % 127)), at);
            if (i % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), at);
        }
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, round % 2 == 0 ? 127 : 0), length / 2);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 0);
        for (int controller : { 74, 20, 30, 40 }) // bound ones and one being learned
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, (round * 13 + controller) % 128), length / 7);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), length / 3);
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, 40), length / 4);
        midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 70), length / 5);
        if (round % 5 == 4)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), length);
        const juce::uint8 sysex[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
        midi.addEvent (sysex, (int) sizeof (sysex), length / 6);
    };

    // Whole-sound changes between blocks, as a preset change makes them: tables, filter types
    // (which clear their combs), modulation, effects.
    std::mt19937 random (77);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto randomiseSound = [&] {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (unit (random));
    };

    // Controllers bound to a float, a macro and a switch, as a user's settings would hold them.
    processor.face().midiLearn.fromText ("74=f1_frek 20=makro1 30=e3_loop");

    std::vector<tb::TableFrames> ownFrames;
    for (const auto& [size, count] : { std::pair { 2048, 3 }, { 256, 1 }, { 4096, 17 } })
        ownFrames.push_back ({ "eget.wav", size, count, sweptSaw (size, count) });

    const std::vector<tb::Tuning> tunings {
        { "19.scl", "19 equal\n3\n400.0\n800.0\n1200.0\n", {}, {} },
        { "just.scl", "just\n3\n5/4\n3/2\n2/1\n", "some.kbm", "4\n0\n127\n60\n69\n432\n3\n0\nx\n1\n2\n" },
        {},
    };

    const int blockSizes[] = { 1, 7, 64, 65, 333, 512, 4096 };
    tb::LiveMidiQueue portMidi;
    processor.face().portMidi.store (&portMidi);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 4096);
    int round = 0;
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        h.set ("rostlage", mode);
        for (float polyphony : { 16.0f, 3.0f, 1.0f })
        {
            h.set ("poly", polyphony);
            h.set ("glid", polyphony < 2.0f ? 0.5f : 0.0f);
            for (int length : blockSizes)
            {
                if (round % 3 == 2)
                    randomiseSound();
                h.set ("rostlage", mode);
                h.set ("poly", polyphony);
                fill (midi, length, ++round);
                buffer.setSize (2, length, false, false, true);

                // Notes from the standalone's keyboards wait in their queue, and notes from its
                // JACK port in theirs, stamped with samples across the block and past it.
                for (int i = 0; i < 6; ++i)
                {
                    const auto status = static_cast<uint8_t> (i % 2 == 0 ? 0x90 : 0x80);
                    const auto note = static_cast<uint8_t> (60 + i + round % 12 - i % 2);
                    const auto velocity = static_cast<uint8_t> (i % 2 == 0 ? 100 : 0);
                    processor.face().liveMidi.push (status, note, velocity);
                    portMidi.push (status, static_cast<uint8_t> (note + 1), velocity, static_cast<uint32_t> (i * (length + 8) / 6));
                }

                // Own tables come and go between blocks, as a user loads them while playing;
                // the audio thread takes them up and hands the old ones back.
                if (round % 2 == 1)
                    processor.face().sound.loadOwnTable ((round / 2) % 2, ownFrames[(size_t) (round % 3)]);
                if (round % 5 == 0)
                    processor.face().sound.chooseFactoryTable (round % 2, round % 24);
                // A browse auditions sounds between blocks, as arrow keys in the browser do.
                if (round % 6 == 1)
                    processor.face().sound.beginBrowse();
                if (round % 6 == 2 || round % 6 == 3)
                    processor.face().sound.audition ((round * 37) % processor.getNumPrograms());
                if (round % 6 == 4)
                    processor.face().sound.endBrowse (round % 12 == 4);

                // Tunings change between blocks, with keys left silent and back to equal temperament.
                if (round % 4 == 3)
                {
                    ASSERT_EQ (processor.face().tuning.set (tunings[(size_t) (round / 4) % tunings.size()]), "");
                }

                // The quality changes between blocks, and so does the host's offline flag, which
                // HIGH WHEN RENDERING follows: down-samplers settle and fade over.
                if (round % 7 == 0)
                    processor.face().quality.choose (static_cast<tb::QualityChoice> ((round / 7) % tb::kNumQualityChoices));
                processor.setNonRealtime (round % 5 < 2);

                if (round % 4 == 0)
                    processor.face().midiLearn.learn (processor.face().parameters.getParameter ("f2_res")->getParameterIndex());

                RealtimeProbe probe;
                processor.processBlock (buffer, midi);
                ASSERT_EQ (allocations.load(), 0) << "mode " << mode << ", block " << length;
                ASSERT_EQ (frees.load(), 0) << "mode " << mode << ", block " << length;
                ASSERT_EQ (locks.load(), 0) << "mode " << mode << ", block " << length;
            }
        }
    }

    // The tables were taken up, not left waiting.
    processor.face().sound.loadOwnTable (0, ownFrames[0]);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.engine().ownTables.current (0), processor.face().sound.ownTable (0).table.get());
}
