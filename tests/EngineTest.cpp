/*
 * Gtest suites that drive the synth engine and check what it sounds like: pitch, stereo and mono
 * output, the output ceiling, rate and block changes, phase wrapping, unison, glide, drive
 * folding, the step sequencer, modulation of the effects, the fast sine, silence skipping and the
 * AVX2 loops. Most tests set parameters by id through ProcessorHarness, send MIDI, run blocks and
 * read the buffer or a voice's fields. A few build a tb::Synth directly and call startVoice and
 * process with a dryParams snapshot. The vector-loop test flips the process-wide tb::useAvx2 flag
 * and restores it on exit.
 */
#include "EngineHarness.h"

#include "engine/Clones.h"
#include "engine/Drive.h"
#include "engine/SineOfTurns.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

TEST (Engine, NotesSoundAtTheirPitch)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // One second is rendered at each rate, so the 32768-point FFT that starts a quarter second
        // in stays inside the buffer: at 44100, 11025 + 32768 = 43793 samples.
        ProcessorHarness h (rate, 512);
        // A plain sine-like chamber: table SINUSVIK at position 0, no filter, drive or effects.
        h.set ("a_tab", 3);
        h.set ("f1_typ", 0);
        h.set ("driv_typ", 0);
        h.set ("m1_kalla", 0);
        h.set ("amp_s", 1);
        const auto audio = renderNote (h, 69, (int) rate);
        // MIDI note 69 is A at 440 Hz. A bin is about 1.35 Hz wide at 44100, so the 1 Hz tolerance
        // depends on the parabolic refinement.
        EXPECT_NEAR (dominantFrequency (audio, (int) rate / 4, rate), 440.0, 1.0) << rate;
        // RMS from 0.25 s to 0.75 s, so a pitch read from near-silence cannot pass.
        EXPECT_GT (audio.getRMSLevel (0, (int) rate / 4, (int) rate / 2), 0.05f);
    }
}

TEST (Engine, SingleUnisonCopyIsCentred)
{
    ProcessorHarness h;
    h.set ("a_uni", 1);
    const auto audio = renderNote (h, 57, 24000);
    // With one unison copy the left and right channels must match bit for bit on every sample.
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (audio.getSample (0, i), audio.getSample (1, i)) << i;
    // Keeps the equality check from passing on two silent channels.
    EXPECT_GT (audio.getRMSLevel (0, 0, 24000), 0.01f);
}

TEST (Engine, MonoOutputIsTheLeftSideAtSeventyPercent)
{
    ProcessorHarness stereo;
    ProcessorHarness mono;
    // The mono processor gets a single output bus and is prepared again, with its buffer cut to
    // one channel, before it renders.
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.processor.setBusesLayout (layout));
    mono.processor.prepareToPlay (48000.0, 512);
    mono.buffer.setSize (1, 512);

    stereo.noteOn (60, 100, 0).run();
    mono.noteOn (60, 100, 0).run();
    // Makes sure the stereo block is not silent, so the 0.7 ratio is not just 0 equals 0.
    EXPECT_GT (stereo.buffer.getMagnitude (0, 0, 512), 0.001f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (mono.buffer.getSample (0, i), 0.7f * stereo.buffer.getSample (0, i)) << i;
}

TEST (Engine, OutputNeverPassesTheCeilingWhateverTheSettings)
{
    // A fixed seed makes each trial's random settings and MIDI the same on every run.
    std::mt19937 random (20261212);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int trial = 0; trial < 4; ++trial)
        {
            ProcessorHarness h (rate, 256);
            // Every parameter gets a random normalized value in [0, 1).
            for (auto* parameter : h.processor.getParameters())
                parameter->setValueNotifyingHost (unit (random));
            if (trial == 0)
                h.set ("master", 6.0f); // loud on purpose

            float peak = 0.0f;
            // rate / 256 blocks of 256 samples make about one second: 187 blocks, 47872 samples,
            // at 48000.
            for (int block = 0; block < static_cast<int> (rate / 256); ++block)
            {
                // Every 8th block starts a note between 24 and 113 with velocity 1 to 127 at a
                // random offset in the block.
                if (block % 8 == 0)
                    h.noteOn (24 + (int) (random() % 90), 1 + (int) (random() % 127), (int) (random() % 256));
                if (block % 13 == 0)
                    h.noteOff (24 + (int) (random() % 90), (int) (random() % 256));
                if (block % 17 == 0)
                    h.controller ((int) (random() % 2) == 0 ? 1 : 64, (int) (random() % 128), (int) (random() % 256));
                if (block % 29 == 0)
                    h.raw ({ 0xE0, (int) (random() % 128), (int) (random() % 128) }, (int) (random() % 256));
                h.run (256);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                    {
                        const float y = h.buffer.getSample (ch, i);
                        // A non-finite sample stops the trial at once, since the peak would mean
                        // nothing after it.
                        ASSERT_TRUE (std::isfinite (y)) << "rate " << rate << " trial " << trial;
                        peak = std::max (peak, std::abs (y));
                    }
            }
            EXPECT_LE (peak, kCeiling) << "rate " << rate << " trial " << trial;
        }
}

TEST (Engine, SampleRateAndBlockSizeMayChangeBetweenBlocks)
{
    ProcessorHarness h (48000.0, 512);
    h.noteOn (60, 100, 0).run();
    for (const auto& [rate, block] :
         { std::pair { 96000.0, 128 }, { 44100.0, 1024 }, { 22050.0, 1 }, { 48000.0, 4096 } })
    {
        // The host reports the new rate and block size and prepareToPlay runs again, with a note
        // still held from before.
        h.processor.setRateAndBufferSizeDetails (rate, block);
        h.processor.prepareToPlay (rate, block);
        h.noteOn (64, 100, 0);
        float energy = 0.0f;
        // The block count is max(8, 4096 / block): 32 blocks at 128, 8 at 1024 and at 4096, and
        // 4096 single-sample blocks at 1.
        for (int i = 0; i < std::max (8, 4096 / block); ++i) // past the limiter's look-ahead
        {
            h.run (block);
            // Sums the left channel's RMS per block; finiteness is checked after each block so a
            // NaN fails at once.
            energy += h.buffer.getRMSLevel (0, 0, block);
            ASSERT_TRUE (std::isfinite (energy));
        }
        EXPECT_GT (energy, 0.0f) << rate;
    }
}

TEST (Engine, VeryHighPitchesStillWrapTheirPhases)
{
    // Note 115, octave +3, semitone +12: about 106 kHz, more than a cycle per internal sample.
    ProcessorHarness h (48000.0, 256);
    h.set ("a_okt", 3);
    h.set ("a_semi", 12);
    h.set ("a_uni", 3);
    h.set ("nav_a", 0.7f);
    h.set ("nav_kvot", 16);
    h.noteOn (115, 100, 0);
    for (int i = 0; i < 20; ++i)
    {
        h.run (256);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 256; ++s)
                ASSERT_TRUE (std::isfinite (h.buffer.getSample (ch, s)));
    }
    // Each of the three copies' phases and the hub phase must stay in [0, 1) after 20 blocks at
    // that frequency.
    auto& v = h.voice (0);
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_GE (v.phaseA[j], 0.0);
        EXPECT_LT (v.phaseA[j], 1.0);
    }
    EXPECT_GE (v.hubPhase, 0.0);
    EXPECT_LT (v.hubPhase, 1.0);
}

TEST (Engine, SilentChamberBIsNotComputed)
{
    ProcessorHarness h;
    // With level 0 and no modulation of A, chamber B is silent; four copies make sure copy 1
    // exists.
    h.set ("b_niva", 0);
    h.set ("b_till_a", 0);
    h.set ("b_uni", 4);
    h.noteOn (60, 100, 0).run();
    // Phase of B's copy 1 after the first block; a second block must leave it exactly as it was.
    const double before = h.voice (0).phaseB[1];
    h.run();
    EXPECT_EQ (h.voice (0).phaseB[1], before);

    // Once B modulates A its phase must move again in the next block.
    h.set ("b_till_a", 0.2f);
    h.run();
    EXPECT_NE (h.voice (0).phaseB[1], before) << "B runs as soon as it modulates A";
}

TEST (Engine, UnisonStartPhasesDependOnlyOnTheStartCounter)
{
    tb::Params p;
    p.a_uni = 5;
    p.b_uni = 2;
    tb::Synth first, second;
    // Same start counter, but a different voice slot, note and velocity in each synth: the phases
    // of every copy must still match.
    first.startCounter = second.startCounter = 41;
    first.startVoice (p, first.voices[3], 60, 0.5f, false, false);
    second.startVoice (p, second.voices[9], 72, 1.0f, false, false);
    for (int j = 0; j < tb::kMaxUnison; ++j)
    {
        EXPECT_EQ (first.voices[3].phaseA[j], second.voices[9].phaseA[j]);
        EXPECT_EQ (first.voices[3].phaseB[j], second.voices[9].phaseB[j]);
    }
    // Copies within one voice must not all start in phase.
    EXPECT_NE (first.voices[3].phaseA[0], first.voices[3].phaseA[1]);
}

TEST (Engine, GlideSlidesOnlyWhenGlideIsSet)
{
    for (float glide : { 0.0f, 0.4f })
    {
        ProcessorHarness h (48000.0, 64);
        h.set ("rostlage", 1);
        h.set ("glid", glide);
        // One 64-sample block per note; the check reads voice 0 one block after the second note.
        h.noteOn (48).run (64);
        h.noteOn (60).run (64);
        h.run (64);
        const float pitch = h.voice (0).pitch;
        // Without glide the pitch is exactly the new note; with glide it must have left 48 but
        // still be well short of 60 after 128 samples.
        if (glide == 0.0f)
        {
            EXPECT_EQ (pitch, 60.0f);
        }
        else
        {
            EXPECT_GT (pitch, 48.0f);
            EXPECT_LT (pitch, 59.0f);
        }
    }
}

TEST (Engine, DriveFolding)
{
    // VIK at full drive: 1.8 → 12.6, reflected four times to 4.6; 0.5 → 3.5 → −1.5 → −0.5.
    EXPECT_NEAR (tb::driveSample (2, 1.8f, 1.0f), 3.68f, 1e-5f);
    // Both expectations are the folded values in the comment above times 0.8: 4.6 × 0.8 = 3.68 and
    // −0.5 × 0.8 = −0.4.
    EXPECT_NEAR (tb::driveSample (2, 0.5f, 1.0f), -0.4f, 1e-6f);
    EXPECT_NEAR (tb::driveSample (4, -0.5f, 1.0f), 0.5f, 1e-6f) << "LIKRIKT at full rectifies";
    // Zero input at zero drive gives zero.
    EXPECT_NEAR (tb::driveSample (1, 0.0f, 0.0f), 0.0f, 1e-7f);
    // At partial drive, type 3 keeps a 0.9 input within ±1.
    EXPECT_LE (std::abs (tb::driveSample (3, 0.9f, 0.3f)), 1.0f);
}

TEST (Engine, StepSequencerFollowsTheHostPosition)
{
    tb::Synth synth;
    synth.prepare (48000.0);
    auto p = dryParams();
    // Four steps, each a quarter beat, so the step is floor(position / 0.25) wrapped into 0 to 3.
    p.steg_len = 4;
    p.steg_takt = 2; // 1/16 = 0.25 beat
    p.steg_glid = 0.0f;
    // Step k holds 0.1 × k, so the expected value is 0.1 times the expected index.
    for (int k = 0; k < 16; ++k)
        p.steg[k] = 0.1f * static_cast<float> (k);
    juce::AudioBuffer<float> buffer (2, 64);

    // Worked cases: 1.3 / 0.25 = 5.2 → 5 → step 1; −0.1 → −0.4 → −1 → step 3; −5.3 → −21.2 → −22 →
    // step 2, since −22 + 24 = 2.
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.25, 1 }, { 0.5, 2 },  { 0.75, 3 }, { 1.0, 0 },
                                             { 1.3, 1 }, { -0.1, 3 }, { -1.0, 0 }, { -5.3, 2 } };
    for (const auto& [position, step] : cases)
    {
        // Each case is one 64-sample call at 120 bpm, about 0.0027 beat, far less than a step.
        synth.process (p, tb::Transport::at (120.0, position, 48000.0), buffer, 0, 64);
        EXPECT_EQ (synth.meters.stepIndex.load(), step) << position;
        EXPECT_FLOAT_EQ (synth.meters.stepValue.load(), 0.1f * step) << "no glide: the value jumps";
    }
}

TEST (Engine, ProcessBeforePrepareLeavesTheBufferAlone)
{
    tb::Synth synth;
    // The buffer is filled with 0.25 and synth.prepare is never called; processing must leave
    // those samples as they were.
    juce::AudioBuffer<float> buffer (2, 32);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32; ++i)
            buffer.setSample (ch, i, 0.25f);
    synth.process (dryParams(), tb::Transport::at (124.0, 0.0, 48000.0), buffer, 0, 32);
    EXPECT_EQ (buffer.getSample (0, 7), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 31), 0.25f);
}

TEST (Engine, EffectMixesOnlyHearGlobalSources)
{
    auto renderWithSlot = [] (int source) {
        ProcessorHarness h;
        // The reverb mix is 0, so any reverb heard comes through slot 2, whose source is the only
        // thing that differs between renders.
        h.set ("rv_mix", 0);
        h.set ("makro1", 1);
        h.set ("m2_kalla", (float) source);
        h.set ("m2_mal", 26); // REVERB
        h.set ("m2_mangd", 1);
        juce::AudioBuffer<float> audio (2, 48000);
        // One block with the note held, then a release at sample 0 of the next, so the 48000
        // recorded samples are release and tail.
        h.noteOn (60, 100, 0).run();
        h.noteOff (60, 0);
        for (int at = 0; at < 48000; at += 512)
        {
            h.run (512);
            audio.copyFrom (0, at, h.buffer, 0, 0, std::min (512, 48000 - at));
        }
        return audio;
    };
    const auto none = renderWithSlot (0);
    const auto envelope = renderWithSlot (1); // ENV 2: a voice source, ignored by the effects
    const auto macro = renderWithSlot (12);   // MAKRO 1: raises the reverb mix
    // The envelope source must give output identical to no source at all, sample for sample.
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (envelope.getSample (0, i), none.getSample (0, i)) << i;
    // Long after the note: only the voice's own release without reverb, a ringing tail with it.
    EXPECT_GT (macro.getRMSLevel (0, 30000, 18000), 1e-3f);
    // From sample 30000 on (18000 samples), the macro-driven reverb tail must be over 1e-3 RMS and
    // over 20 times the dry release.
    EXPECT_GT (macro.getRMSLevel (0, 30000, 18000), 20.0f * none.getRMSLevel (0, 30000, 18000));
}

TEST (Engine, FastSineMatchesTheLibrary)
{
    double worst = 0.0;
    // 100000 evenly spaced points over one turn [0, 1), compared with std::sin of 2πh.
    for (int i = 0; i < 100000; ++i)
    {
        const double h = i / 100000.0;
        worst = std::max (worst, std::abs (tb::sineOfTurns (h) - std::sin (6.283185307179586 * h)));
    }
    EXPECT_LT (worst, 1e-7);
}

TEST (Engine, ResamplingOfSilenceIsSkippedOnlyOnceItGivesSilence)
{
    // Flushing denormals as the plugin does lets decaying values reach the exact zeros the checks
    // below need.
    const juce::ScopedNoDenormals noDenormals; // as in processBlock
    tb::Synth synth;
    synth.prepare (48000.0);
    auto p = dryParams();
    p.a_niva = 1.0f;
    p.a_uni = 3;
    p.amp = { 0.001f, 0.1f, 1.0f, 0.01f, false };
    p.niva = 1.0f;
    juce::AudioBuffer<float> buffer (2, 256);

    // Note 100 is started straight on voice 0, held for 20 calls of 256 samples, then released and
    // run until it stops sounding.
    synth.startVoice (p, synth.voices[0], 100, 1.0f, false, false);
    for (int call = 0; call < 20; ++call)
        synth.process (p, tb::Transport::at (120.0, 0.0, 48000.0), buffer, 0, 256);
    synth.voices[0].release();
    while (synth.voices[0].isSounding())
        synth.process (p, tb::Transport::at (120.0, 0.0, 48000.0), buffer, 0, 256);

    // Up to the skip, the last calls that still resample must already give exact silence.
    int calls = 0;
    // The loop runs until silentSamples reaches kOversamplerRingOut, the point at which resampling
    // is skipped.
    while (synth.silentSamples < tb::Synth::kOversamplerRingOut)
    {
        synth.process (p, tb::Transport::at (120.0, 0.0, 48000.0), buffer, 0, 256);
        // In the second half of that count, both the first control step of the voice mix and the
        // whole output must already be exactly zero.
        if (synth.silentSamples > tb::Synth::kOversamplerRingOut / 2)
        {
            // The call's last control step is still in the voice mix; the dry output holds all of it.
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < tb::Synth::kControlStep; ++i)
                    ASSERT_EQ (synth.voiceMix.getSample (ch, i), 0.0f) << "call " << calls;
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "call " << calls;
            }
        }
        ++calls;
    }
    // More than 10 calls before the skip means the checks above ran on several calls.
    EXPECT_GT (calls, 10);
}

TEST (Engine, VectorLoopsGiveExactlyWhatThePlainLoopsGive)
{
    // The phases, hubs, table reads (both qualities'), state-variable filters and combs have loops written for AVX2
    // beside plain ones; both must give the same bits. Eleven voices of 7 + 5 copies, or three
    // of 1 + 1, leave spare lanes in the last groups, and blocks of 37 samples leave ends shorter
    // than a vector. Every warp mode, between frames and on one, with the filter types in turn
    // in both routings. The tables are ones whose cycles do not start at zero, so that a read past a
    // cycle's end into the next level would show.
    if (! tb::useAvx2)
        GTEST_SKIP() << "skipped: this processor has no AVX2, so only the plain loops run here";
    // The choice between the loops is process-wide: given back however the test ends.
    struct Restore
    {
        // Saves the flag and writes it back in the destructor, even when an assertion ends the
        // test early.
        bool avx2 = tb::useAvx2;
        ~Restore() { tb::useAvx2 = avx2; }
    } restore;
    constexpr int numFilterTypes = static_cast<int> (std::size (tb::kFilterTypes));
    int round = 0;
    for (int warp = 0; warp <= 4; ++warp)
        for (float position : { 0.0f, 0.37f })
        {
            // Over the rounds every filter type comes first, and second.
            const float filter1 = float (round % numFilterTypes), filter2 = float ((round + 3) % numFilterTypes);
            const float routing = float (round % 2);
            // Two rounds in three use many copies and notes; every third uses one copy each.
            const bool many = round % 3 != 2;
            // The lambda captures round by reference after this increment, so both renders of a
            // pair see the same value and choose the same quality.
            ++round;
            const auto render = [&] (bool vectors) {
                // The flag is set before the harness is built, so that harness's processing runs
                // with this choice of loops.
                tb::useAvx2 = vectors;
                ProcessorHarness h (48000.0, 37);
                const std::pair<const char*, float> settings[] = {
                    { "a_uni", many ? 7.0f : 1.0f }, { "b_uni", many ? 5.0f : 1.0f },           { "b_niva", 0.6f },  { "a_vrid", float (warp) },
                    { "a_vridm", 0.6f },   { "b_vrid", float (4 - warp) }, { "b_vridm", 0.3f }, { "a_pos", position },
                    { "b_pos", 0.613f },   { "nav_a", 0.4f },           { "b_till_a", 0.3f }, { "poly", 16.0f },
                    { "a_tab", 2.0f },     { "b_tab", 20.0f },              { "f1_typ", filter1 }, { "f2_typ", filter2 },
                    { "rutt", routing },   { "f1_res", 0.5f },
                };
                for (const auto& [id, value] : settings)
                    h.set (id, value);
                // Every other round in the high quality, whose fine reads have both loops too.
                if (round % 2 == 0)
                    h.processor.face().quality.choose (tb::QualityChoice::high);
                // Many: notes 30 to 90 in steps of 6, eleven voices; otherwise 30, 36 and 42,
                // three voices.
                for (int note = 30; note < (many ? 96 : 48); note += 6)
                    h.noteOn (note, 100, 0);
                std::vector<float> out;
                // 120 blocks of 37 samples, 4440 per channel, appended left then right for each
                // block.
                for (int block = 0; block < 120; ++block)
                {
                    h.run();
                    for (int ch = 0; ch < 2; ++ch)
                        out.insert (out.end(), h.buffer.getReadPointer (ch), h.buffer.getReadPointer (ch) + 37);
                }
                return out;
            };
            const auto vectors = render (true);
            const auto plain = render (false);
            ASSERT_EQ (vectors.size(), plain.size());
            float peak = 0.0f;
            for (float x : plain)
                peak = std::max (peak, std::abs (x));
            // Rules out two equal silent renders passing the comparison.
            EXPECT_GT (peak, 0.01f) << "warp " << warp;
            // memcmp compares bits, so even +0 against −0 counts as a difference.
            EXPECT_EQ (std::memcmp (vectors.data(), plain.data(), vectors.size() * sizeof (float)), 0)
                << "warp " << warp << " position " << position << " filters " << filter1 << "/" << filter2;
        }
}

TEST (Engine, AChordIsTheSumOfItsNotesWhateverTheFilters)
{
    // Voices are rendered side by side (their filters and phases share vectors); nothing of one
    // voice may leak into another. With the effects dry and the level far under the limiter,
    // the output is linear in the voices, so a chord equals its notes played alone, summed.
    const int notes[] = { 36, 43, 50, 57, 64 }; // five: a group of four and one alone
    // Each case sets the two filter types and the routing for one chord comparison.
    const struct
    {
        int filter1, filter2, routing;
    } cases[] = { { 2, 0, 0 }, { 1, 4, 0 }, { 3, 8, 1 }, { 5, 6, 0 }, { 2, 7, 1 } };
    for (const auto& c : cases)
    {
        const auto render = [&] (std::initializer_list<int> chord) {
            ProcessorHarness h (48000.0, 256);
            const std::pair<const char*, float> settings[] = { { "f1_typ", float (c.filter1) },
                                                               { "f2_typ", float (c.filter2) },
                                                               { "rutt", float (c.routing) },
                                                               { "f1_res", 0.7f },
                                                               { "a_uni", 1.0f },
                                                               { "b_uni", 1.0f },
                                                               { "b_niva", 0.5f },
                                                               { "nav_a", 0.3f },
                                                               { "brus", 0.0f },
                                                               { "ch_mix", 0.0f },
                                                               { "dl_mix", 0.0f },
                                                               { "rv_mix", 0.0f },
                                                               { "master", -30.0f } };
            for (const auto& [id, value] : settings)
                h.set (id, value);
            // All sixteen slot amounts are set to 0, so no slot modulates anything.
            for (int slot = 1; slot <= 16; ++slot)
                h.set (("m" + std::to_string (slot) + "_mangd").c_str(), 0.0f);
            for (int note : chord)
                h.noteOn (note, 100, 0);
            std::vector<float> out;
            for (int block = 0; block < 60; ++block)
            {
                h.run();
                for (int i = 0; i < h.buffer.getNumSamples(); ++i)
                    out.push_back (h.buffer.getSample (0, i) + 0.5f * h.buffer.getSample (1, i));
            }
            return out;
        };

        const auto chord = render ({ 36, 43, 50, 57, 64 });
        std::vector<float> sum (chord.size(), 0.0f);
        // Each note is rendered alone with the same settings, and the renders are summed sample by
        // sample.
        for (int note : notes)
        {
            const auto alone = render ({ note });
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += alone[i];
        }
        float peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < sum.size(); ++i)
        {
            peak = std::max (peak, std::abs (sum[i]));
            worst = std::max (worst, std::abs (sum[i] - chord[i]));
        }
        EXPECT_GT (peak, 1e-3f) << c.filter1 << "/" << c.filter2;
        // The tolerance is relative to the peak above 1 and an absolute 1e-5 below it.
        EXPECT_LT (worst, 1e-5f * std::max (peak, 1.0f)) << c.filter1 << "/" << c.filter2 << " routing " << c.routing;
    }
}
