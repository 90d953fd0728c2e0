/*
 * Checks KvarnelProcessor as a host sees it: how it describes itself, which bus layouts it accepts
 * and its latency, then how MIDI reaches the engine and which voices notes take. Most tests build
 * a ProcessorHarness, set parameters through set, queue MIDI with its chaining calls and render
 * with run. run clears the queue, so each call renders only the events queued since the last one.
 * Events default to kAfterBlock, so the voice state read after run is the state the last event
 * left.
 */
#include "ProcessorHarness.h"

#include <cmath>
#include <random>
#include <tuple>

using tb::Env;

TEST (Processor, DescribesItselfToTheHost)
{
    KvarnelProcessor processor;
    EXPECT_EQ (processor.getName(), "KVARNEL");
    // std::isinf also holds for negative infinity, so the next check is needed to pin the tail to
    // positive infinity.
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, AcceptsMonoAndStereoOutputOnly)
{
    KvarnelProcessor processor;
    auto layoutWith = [] (juce::AudioChannelSet output) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        return layout;
    };
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    // Layouts with more than two output channels are refused; of the layouts checked, only mono
    // and stereo pass.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::quadraphonic())));
}

TEST (Processor, LatencyIsTheLimitersLookAheadAtEveryBlockSize)
{
    // Sizes below, at, just above and far above 64 must all report the same latency; 1 and 65
    // check sizes that do not divide evenly.
    for (int block : { 1, 32, 64, 65, 1000, 4096 })
    {
        ProcessorHarness h (44100.0, block);
        EXPECT_EQ (h.processor.getLatencySamples(), 64) << block;
    }
}

TEST (VoiceAllocation, PolyStealsTheEarliestStartedVoiceWithinThePolyphony)
{
    ProcessorHarness h;
    h.set ("poly", 4);
    // Each note gets its own block, so start order is clear: the test expects 60 in voice 0
    // through 65 in voice 3.
    for (int note : { 60, 62, 64, 65 })
        h.noteOn (note).run();
    EXPECT_EQ (h.voiceOf (60), 0);
    EXPECT_EQ (h.voiceOf (65), 3);

    // All four voices within the polyphony are busy, so the fifth note must steal one, and no
    // voice from 4 up may be touched.
    h.noteOn (67).run();
    EXPECT_EQ (h.voiceOf (67), 0) << "the fifth note takes the voice started first";
    EXPECT_EQ (h.voiceOf (60), -1);
    for (int i = 4; i < tb::kNumVoices; ++i)
        EXPECT_FALSE (h.voice (i).isSounding()) << i;
}

TEST (VoiceAllocation, PolyOneAlwaysStartsVoiceZeroAfresh)
{
    ProcessorHarness h;
    h.set ("poly", 1);
    h.quickEnvelope();
    h.noteOn (60).run();
    // A second block lets the attack set by quickEnvelope reach sustain before the next key
    // arrives.
    h.run();
    ASSERT_EQ (h.voice (0).ampEnv.state, (uint32_t) Env::sustain);
    const float firstRandom = h.voice (0).noteRandom;

    // With poly at 1, the new key reuses voice 0 from attack and draws a fresh noteRandom. In the
    // rostlage 2 test below, both the envelope and noteRandom carry over instead.
    h.noteOn (64).run();
    EXPECT_EQ (h.voice (0).note, 64);
    EXPECT_EQ (h.voice (0).ampEnv.state, (uint32_t) Env::attack) << "a new start, not legato";
    EXPECT_NE (h.voice (0).noteRandom, firstRandom);
    EXPECT_EQ (h.soundingVoices(), 1);
}

TEST (VoiceAllocation, SameKeyRetriggersItsOwnVoiceEvenInRelease)
{
    ProcessorHarness h;
    // 60 takes voice 0 and 62 takes voice 1; 60 is then released while 62 stays held.
    h.noteOn (60).noteOn (62).run();
    h.noteOff (60).run();
    ASSERT_EQ (h.voice (0).ampEnv.state, (uint32_t) Env::release);

    // Pressing 60 again goes back to voice 0 even though voice 2 is free.
    h.noteOn (60).run();
    EXPECT_EQ (h.voiceOf (60), 0);
    EXPECT_TRUE (h.voice (0).held);
    EXPECT_FALSE (h.voice (2).isSounding()) << "no new voice taken";
}

TEST (VoiceAllocation, PolyPrefersTheEarlierReleasedVoiceOverHeldOnes)
{
    ProcessorHarness h;
    h.set ("poly", 4);
    h.noteOn (60).noteOn (62).noteOn (64).noteOn (65).run();
    h.noteOff (64).run(); // voice 2, started third
    h.noteOff (62).run(); // voice 1, started second
    // Voice 2 was released first, yet 70 takes voice 1. Among released voices, the earlier-started
    // one is chosen, not the earlier-released one.
    h.noteOn (70).run();
    EXPECT_EQ (h.voiceOf (70), 1);
    EXPECT_EQ (h.voiceOf (64), 2);
}

TEST (VoiceAllocation, LoweringPolyphonyLeavesHigherVoicesToFinish)
{
    ProcessorHarness h;
    // Six notes fill voices 0 to 5 under the default polyphony before it is lowered to 2.
    for (int note = 60; note < 66; ++note)
        h.noteOn (note).run();
    h.set ("poly", 2);

    // The three new notes cycle only through voices 0 and 1, stealing there; voices 2 to 5 keep
    // their held notes.
    h.noteOn (80).noteOn (81).noteOn (82).run();
    for (int i = 2; i < 6; ++i)
    {
        EXPECT_EQ (h.voice (i).note, 60 + i) << "voice " << i << " keeps its note";
        EXPECT_TRUE (h.voice (i).held);
    }
    // Note-offs still reach voices above the new polyphony, so those voices release instead of
    // hanging.
    h.noteOff (64).noteOff (65).run();
    EXPECT_EQ (h.voice (4).ampEnv.state, (uint32_t) Env::release);
    EXPECT_EQ (h.voice (5).ampEnv.state, (uint32_t) Env::release);
    EXPECT_EQ (h.voice (6).note, -1) << "voices above the polyphony are never chosen";
}

TEST (VoiceAllocation, LegatoGlidesBetweenHeldKeysAndReturnsToTheOneStillDown)
{
    ProcessorHarness h;
    // With rostlage at 2, a new key pressed while another is held keeps voice 0, its envelope and
    // noteRandom. Only the note and velocity change; velocity 64 gives 64/127 ≈ 0.504.
    h.set ("rostlage", 2);
    h.quickEnvelope();
    auto& v = h.voice (0);

    h.noteOn (60, 127).run();
    h.run();
    ASSERT_EQ (v.ampEnv.state, (uint32_t) Env::sustain);
    const float randomAtStart = v.noteRandom;

    h.noteOn (64, 64).run();
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (v.ampEnv.state, (uint32_t) Env::sustain) << "legato: the envelope continues";
    EXPECT_EQ (v.noteRandom, randomAtStart);
    EXPECT_FLOAT_EQ (v.velocity, 64.0f / 127.0f);

    // Releasing 64 returns the voice to 60 but keeps 64's velocity, 64/127, not the 127 that 60
    // was pressed with.
    h.noteOff (64).run();
    EXPECT_EQ (v.note, 60) << "back to the key still held";
    EXPECT_FLOAT_EQ (v.velocity, 64.0f / 127.0f) << "with the velocity the voice holds";
    EXPECT_EQ (v.ampEnv.state, (uint32_t) Env::sustain);
    EXPECT_TRUE (v.held);

    // The voice releases only when no held key is left.
    h.noteOff (60).run();
    EXPECT_FALSE (v.held);
    EXPECT_EQ (v.ampEnv.state, (uint32_t) Env::release);
    EXPECT_EQ (h.soundingVoices(), 1);
}

TEST (VoiceAllocation, MonoRestartsTheEnvelopesAtEveryChange)
{
    ProcessorHarness h;
    // With rostlage at 1, the same voice moves between keys, but the attack restarts at each
    // change, both on a new key and on return to a held one.
    h.set ("rostlage", 1);
    h.quickEnvelope();
    auto& v = h.voice (0);

    h.noteOn (60).run();
    h.run();
    ASSERT_EQ (v.ampEnv.state, (uint32_t) Env::sustain);
    h.noteOn (64).run();
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (v.ampEnv.state, (uint32_t) Env::attack);

    h.run();
    ASSERT_EQ (v.ampEnv.state, (uint32_t) Env::sustain);
    // Releasing 64 falls back to the still-held 60 and restarts the attack again.
    h.noteOff (64).run();
    EXPECT_EQ (v.note, 60);
    EXPECT_EQ (v.ampEnv.state, (uint32_t) Env::attack);

    h.noteOff (60).run();
    EXPECT_EQ (v.ampEnv.state, (uint32_t) Env::release);
}

TEST (VoiceAllocation, MonoAndLegatoReleaseVoicesLeftOverFromPoly)
{
    // A chord is held in POLY, then a LEGATO sound is chosen: its note-offs must still reach the
    // voices the chord started, or they would hang.
    for (float mode : { 1.0f, 2.0f })
    {
        ProcessorHarness h;
        h.noteOn (60).noteOn (64).noteOn (67).run();
        // The mode changes while voices 0, 1 and 2 still hold the chord started in the default
        // mode.
        h.set ("rostlage", mode);
        h.noteOff (64).noteOff (67).run();
        EXPECT_EQ (h.voice (1).ampEnv.state, (uint32_t) Env::release) << "mode " << mode;
        EXPECT_EQ (h.voice (2).ampEnv.state, (uint32_t) Env::release) << "mode " << mode;

        // With the pedal down, a new key is pressed and then both it and 60 are released; voice 0
        // must end sustained, not released.
        h.controller (64, 127).run();
        h.noteOn (72).run();
        h.noteOff (72).noteOff (60).run();
        EXPECT_FALSE (h.voice (0).held);
        EXPECT_TRUE (h.voice (0).sustained) << "with the pedal down the key is kept, as in POLY";
    }
}

TEST (VoiceAllocation, SustainPedalKeepsReleasedKeysUntilPedalUp)
{
    ProcessorHarness h;
    // CC 64 at 100 counts as pedal down; the later value 63 counts as up.
    h.controller (64, 100).noteOn (60).run();
    h.noteOff (60).run();
    auto& v = h.voice (0);
    EXPECT_TRUE (v.sustained);
    EXPECT_FALSE (v.held);
    EXPECT_TRUE (v.isSounding());
    EXPECT_NE (v.ampEnv.state, (uint32_t) Env::release);

    // Pressing the sustained key again clears sustained on its voice; releasing it under the pedal
    // sets it again.
    h.noteOn (60).run();
    EXPECT_EQ (h.voiceOf (60), 0) << "the same key retriggers its voice";
    EXPECT_FALSE (v.sustained);
    h.noteOff (60).run();
    EXPECT_TRUE (v.sustained);

    // Pedal up puts the sustained voice into release within the same block.
    h.controller (64, 63).run();
    EXPECT_FALSE (v.sustained);
    EXPECT_EQ (v.ampEnv.state, (uint32_t) Env::release);
}

TEST (VoiceAllocation, AllNotesOffAndAllSoundOffSilenceAtOnce)
{
    // CC 120 and CC 123 are checked alike, each from a fresh harness with the pedal down, one key
    // held and one sustained.
    for (int controller : { 120, 123 })
    {
        ProcessorHarness h;
        h.controller (64, 127).noteOn (60).noteOn (64).run();
        h.noteOff (60).run();
        h.controller (controller, 0).run();

        // Both controllers clear every voice's note, level and held flag at once, with no release
        // tail, and empty heldNotes.
        EXPECT_EQ (h.soundingVoices(), 0) << controller;
        EXPECT_TRUE (h.processor.engine().heldNotes.empty());
        for (auto& v : h.processor.engine().voices)
        {
            EXPECT_EQ (v.note, -1);
            EXPECT_EQ (v.ampEnv.level, 0.0f);
            EXPECT_FALSE (v.held);
        }
        EXPECT_TRUE (h.processor.engine().sustainDown) << "the pedal is left as it is";

        // A note-off for a key that was cleared has no voice left to act on.
        h.noteOff (64).run();
        EXPECT_EQ (h.soundingVoices(), 0);
    }
}

TEST (VoiceAllocation, NoteOnWithVelocityZeroIsANoteOff)
{
    ProcessorHarness h;
    h.noteOn (60).run();
    // 0x93 is a note-on on channel 4 with velocity 0. It releases the note started on channel 1,
    // so the channel does not matter here.
    h.raw ({ 0x93, 60, 0 }).run();
    EXPECT_FALSE (h.voice (0).held);
    EXPECT_EQ (h.voice (0).ampEnv.state, (uint32_t) Env::release);
    EXPECT_TRUE (h.processor.engine().heldNotes.empty());
}

TEST (Midi, ControllersAndWheels)
{
    struct Case
    {
        std::initializer_list<int> bytes;
        // A pointer to the Synth member each case reads, so one loop can check pitchBend, modWheel
        // and pressure alike.
        float tb::Synth::*field;
        float expected;
    };
    // Bend data comes LSB first around a centre of 8192. 0x00 0x40 is 8192, giving 0; 0x7F 0x7F is
    // 16383, giving (16383 − 8192) / 8192 = 8191/8192; 0 gives −1. Channels 1, 6 and 16 all set
    // the bend. Both polyphonic (0xA0) and channel (0xD7) pressure set pressure.
    const Case cases[] = {
        { { 0xE0, 0x00, 0x00 }, &tb::Synth::pitchBend, -1.0f },
        { { 0xE5, 0x7F, 0x7F }, &tb::Synth::pitchBend, 8191.0f / 8192.0f },
        { { 0xEF, 0x00, 0x40 }, &tb::Synth::pitchBend, 0.0f },
        { { 0xB2, 1, 127 }, &tb::Synth::modWheel, 1.0f },
        { { 0xB0, 1, 64 }, &tb::Synth::modWheel, 64.0f / 127.0f },
        { { 0xA0, 60, 127 }, &tb::Synth::pressure, 1.0f },
        { { 0xD7, 32 }, &tb::Synth::pressure, 32.0f / 127.0f },
    };
    for (const auto& c : cases)
    {
        // A fresh harness for each case keeps one message from masking another.
        ProcessorHarness h;
        h.raw (c.bytes).run();
        EXPECT_FLOAT_EQ (h.processor.engine().*c.field, c.expected);
    }
}

TEST (Midi, HeldNotesKeepPressOrderWithoutRepeats)
{
    ProcessorHarness h;
    // The repeated 64 moves to the end rather than appearing twice. The later note-off for 99,
    // which was never pressed, is ignored.
    h.noteOn (60).noteOn (64).noteOn (67).noteOn (64).run();
    EXPECT_EQ (h.processor.engine().heldNotes, (std::vector<int32_t> { 60, 67, 64 }));
    h.noteOff (60).noteOff (99).run();
    EXPECT_EQ (h.processor.engine().heldNotes, (std::vector<int32_t> { 67, 64 }));
}

TEST (Midi, EventsOutsideTheBlockAreClampedToItsEdges)
{
    ProcessorHarness h (48000.0, 256);
    // −20 lands on the first sample, and 256 and 5000 on the last sample of this 256-sample block;
    // none is dropped.
    h.noteOn (60, 100, -20).noteOn (62, 100, 256).noteOn (64, 100, 5000).run (256);
    EXPECT_EQ (h.processor.engine().heldNotes, (std::vector<int32_t> { 60, 62, 64 }));
    EXPECT_EQ (h.soundingVoices(), 3);
}

TEST (Midi, ZeroSampleBlockLooksAtNothing)
{
    ProcessorHarness h;
    // With zero samples, the queued note-on is not applied, and run then clears it, so the note is
    // lost rather than deferred.
    h.noteOn (60).run (0);
    EXPECT_EQ (h.soundingVoices(), 0);
    EXPECT_TRUE (h.processor.engine().heldNotes.empty());
}

TEST (Midi, MalformedAndUnknownMessagesChangeNothing)
{
    ProcessorHarness h;
    h.raw ({ 0x90 })                // truncated note-on
        .raw ({ 0x90, 60 })         // still truncated
        .raw ({ 0x90, 0xC8, 0x40 }) // data byte out of range
        .raw ({ 0xE0, 0x7F, 0xFF }) // bend with a status byte as data
        .raw ({ 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 })
        .raw ({ 0xF8 })
        .raw ({ 0xC0, 5 })      // program change
        .raw ({ 0xB0, 7, 100 }) // other controllers
        .raw ({ 0x3C, 0x40 })   // running status without a status byte
        .run();
    // None of the messages above may start a voice, move the bend or press the pedal.
    EXPECT_EQ (h.soundingVoices(), 0);
    EXPECT_TRUE (h.processor.engine().heldNotes.empty());
    EXPECT_EQ (h.processor.engine().pitchBend, 0.0f);
    EXPECT_FALSE (h.processor.engine().sustainDown);

    // Random bytes of any length, at any position, in odd block sizes: no crash, finite silence.
    std::mt19937 random (1234);
    // The fixed seed makes all 200 blocks repeat exactly: sizes of 0 to 699 samples, each with 8
    // events at positions −100 to 899.
    for (int block = 0; block < 200; ++block)
    {
        const int numSamples = static_cast<int> (random() % 700);
        for (int e = 0; e < 8; ++e)
        {
            juce::uint8 data[12];
            // All 12 bytes are filled, but addEvent reads only the first length bytes, 1 to 12.
            const int length = 1 + static_cast<int> (random() % 12);
            for (auto& byte : data)
                byte = static_cast<juce::uint8> (random());
            h.midi.addEvent (data, length, static_cast<int> (random() % 1000) - 100);
        }
        h.run (numSamples);
        for (int ch = 0; ch < h.buffer.getNumChannels(); ++ch)
            for (int i = 0; i < h.buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (h.buffer.getSample (ch, i)));
    }
}

TEST (Midi, BlocksBeforePrepareAreHarmless)
{
    // Never prepared: processBlock must still run and leave the buffer silent.
    KvarnelProcessor processor;
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}

TEST (Midi, APortsMessagesLandOnTheirSamplesAsAHostsDo)
{
    // Two blocks of 256: what the standalone's MIDI port stamps must sound exactly as the same
    // messages from the host at the same samples; a stamp past a shortened block starts the next.
    struct Case
    {
        int noteOnAt, noteOffAt; // samples from the first block's start
    };
    // {0, 300} ends at sample 44 of the second block, {37, 256} ends at that block's sample 0, and
    // {255, 511} uses the last sample of both blocks.
    for (const Case c : { Case { 0, 300 }, Case { 100, 200 }, Case { 255, 511 }, Case { 37, 256 } })
    {
        ProcessorHarness fromHost (48000.0, 256), fromPort (48000.0, 256);
        tb::LiveMidiQueue port;
        // Storing the queue in portMidi makes fromPort take its notes from the queue, while its
        // host MIDI stays empty.
        fromPort.processor.face().portMidi.store (&port);
        juce::AudioBuffer<float> heard[2];
        for (int block = 0; block < 2; ++block)
        {
            // at / 256 picks the block and at % 256 the sample; for example, 300 gives block 1,
            // sample 44.
            for (auto [at, status, velocity] : { std::tuple { c.noteOnAt, 0x90, 100 }, std::tuple { c.noteOffAt, 0x80, 0 } })
                if (at / 256 == block)
                {
                    fromHost.raw ({ status, 60, velocity }, at % 256);
                    port.push (static_cast<uint8_t> (status), 60, static_cast<uint8_t> (velocity), static_cast<uint32_t> (at % 256));
                }
            fromHost.run();
            fromPort.run();
            // Both channels must match sample for sample, with exact equality and no tolerance.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (fromHost.buffer.getSample (channel, i), fromPort.buffer.getSample (channel, i))
                        << "note on " << c.noteOnAt << ", off " << c.noteOffAt << ", block " << block << ", sample " << i;
        }
        // Guards against both outputs being silent, which would pass the comparison above
        // trivially.
        EXPECT_GT (fromPort.buffer.getMagnitude (0, 256), 0.0f) << "the note sounded";
    }

    // Stamped past a block the host cut shorter: played as the next block starts.
    ProcessorHarness fromHost (48000.0, 256), fromPort (48000.0, 256);
    tb::LiveMidiQueue port;
    fromPort.processor.face().portMidi.store (&port);
    // Stamp 200 lies past a 128-sample block, so the port's note must start at the next block's
    // sample 0, where the host side gets its note-on.
    port.push (0x90, 60, 100, 200);
    fromHost.run (128);
    fromPort.run (128);
    fromHost.noteOn (60, 100, 0).run (128);
    fromPort.run (128);
    // Only the second block's left channel is compared.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (fromHost.buffer.getSample (0, i), fromPort.buffer.getSample (0, i)) << i;
}
