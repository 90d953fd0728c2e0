#include "ProcessorHarness.h"

#include "engine/Clones.h"
#include "engine/SineOfTurns.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

namespace
{
constexpr float kCeiling = 0.966050863f;

/** A snapshot with every effect off, unity width and 0 dB master. */
tb::Params dryParams()
{
    tb::Params p;
    p.ch_mix = p.dl_mix = p.rv_mix = 0.0f;
    p.bredd = 1.0f;
    p.masterGain = 1.0f;
    p.dl_tid = 3;
    p.dl_aterk = 0.0f;
    p.dl_ton = 1.0f;
    return p;
}

struct EffectsRun
{
    std::vector<float> left, right;
};

/** Runs the effects over a mono input fed to both channels. */
EffectsRun runEffects (tb::Effects& fx, const tb::Params& p, const std::vector<float>& input, double bpm = 120.0)
{
    EffectsRun out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    fx.process (p, bpm, input.data(), input.data(), out.left.data(), out.right.data(), (int) input.size(), 0, 0, 0);
    return out;
}

/** Frequency of the strongest spectral peak of a channel, refined by parabolic interpolation. */
double dominantFrequency (const juce::AudioBuffer<float>& audio, int start, double sampleRate)
{
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const float window = 0.5f - 0.5f * std::cos (6.2831853f * i / size);
        data[(size_t) i] = audio.getSample (0, start + i) * window;
    }
    fft.performFrequencyOnlyForwardTransform (data.data());
    int best = 1;
    for (int k = 2; k < size / 2; ++k)
        if (data[(size_t) k] > data[(size_t) best])
            best = k;
    const double a = data[(size_t) best - 1], b = data[(size_t) best], c = data[(size_t) best + 1];
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return (best + offset) * sampleRate / size;
}

juce::AudioBuffer<float> renderNote (ProcessorHarness& h, int note, int samples)
{
    juce::AudioBuffer<float> audio (2, samples);
    h.noteOn (note, 100, 0);
    for (int at = 0; at < samples; at += 512)
    {
        const int n = std::min (512, samples - at);
        h.run (n);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, at, h.buffer, ch, 0, n);
    }
    return audio;
}
} // namespace

TEST (Engine, NotesSoundAtTheirPitch)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ProcessorHarness h (rate, 512);
        // A plain sine-like chamber: table SINUSVIK at position 0, no filter, drive or effects.
        h.set ("a_tab", 3);
        h.set ("f1_typ", 0);
        h.set ("driv_typ", 0);
        h.set ("m1_kalla", 0);
        h.set ("amp_s", 1);
        const auto audio = renderNote (h, 69, (int) rate);
        EXPECT_NEAR (dominantFrequency (audio, (int) rate / 4, rate), 440.0, 1.0) << rate;
        EXPECT_GT (audio.getRMSLevel (0, (int) rate / 4, (int) rate / 2), 0.05f);
    }
}

TEST (Engine, SingleUnisonCopyIsCentred)
{
    ProcessorHarness h;
    h.set ("a_uni", 1);
    const auto audio = renderNote (h, 57, 24000);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (audio.getSample (0, i), audio.getSample (1, i)) << i;
    EXPECT_GT (audio.getRMSLevel (0, 0, 24000), 0.01f);
}

TEST (Engine, MonoOutputIsTheLeftSideAtSeventyPercent)
{
    ProcessorHarness stereo;
    ProcessorHarness mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.processor.setBusesLayout (layout));
    mono.processor.prepareToPlay (48000.0, 512);
    mono.buffer.setSize (1, 512);

    stereo.noteOn (60, 100, 0).run();
    mono.noteOn (60, 100, 0).run();
    EXPECT_GT (stereo.buffer.getMagnitude (0, 0, 512), 0.001f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (mono.buffer.getSample (0, i), 0.7f * stereo.buffer.getSample (0, i)) << i;
}

TEST (Engine, OutputNeverPassesTheCeilingWhateverTheSettings)
{
    std::mt19937 random (20261212);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int trial = 0; trial < 4; ++trial)
        {
            ProcessorHarness h (rate, 256);
            for (auto* parameter : h.processor.getParameters())
                parameter->setValueNotifyingHost (unit (random));
            if (trial == 0)
                h.set ("master", 6.0f); // loud on purpose

            float peak = 0.0f;
            for (int block = 0; block < static_cast<int> (rate / 256); ++block)
            {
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
        h.processor.setRateAndBufferSizeDetails (rate, block);
        h.processor.prepareToPlay (rate, block);
        h.noteOn (64, 100, 0);
        float energy = 0.0f;
        for (int i = 0; i < std::max (8, 4096 / block); ++i) // past the limiter's look-ahead
        {
            h.run (block);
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
    h.set ("b_niva", 0);
    h.set ("b_till_a", 0);
    h.set ("b_uni", 4);
    h.noteOn (60, 100, 0).run();
    const double before = h.voice (0).phaseB[1];
    h.run();
    EXPECT_EQ (h.voice (0).phaseB[1], before);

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
    first.startCounter = second.startCounter = 41;
    first.startVoice (p, first.voices[3], 60, 0.5f, false, false);
    second.startVoice (p, second.voices[9], 72, 1.0f, false, false);
    for (int j = 0; j < tb::kMaxUnison; ++j)
    {
        EXPECT_EQ (first.voices[3].phaseA[j], second.voices[9].phaseA[j]);
        EXPECT_EQ (first.voices[3].phaseB[j], second.voices[9].phaseB[j]);
    }
    EXPECT_NE (first.voices[3].phaseA[0], first.voices[3].phaseA[1]);
}

TEST (Engine, GlideSlidesOnlyWhenGlideIsSet)
{
    for (float glide : { 0.0f, 0.4f })
    {
        ProcessorHarness h (48000.0, 64);
        h.set ("rostlage", 1);
        h.set ("glid", glide);
        h.noteOn (48).run (64);
        h.noteOn (60).run (64);
        h.run (64);
        const float pitch = h.voice (0).pitch;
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
    EXPECT_NEAR (tb::driveSample (2, 0.5f, 1.0f), -0.4f, 1e-6f);
    EXPECT_NEAR (tb::driveSample (4, -0.5f, 1.0f), 0.5f, 1e-6f) << "LIKRIKT at full rectifies";
    EXPECT_NEAR (tb::driveSample (1, 0.0f, 0.0f), 0.0f, 1e-7f);
    EXPECT_LE (std::abs (tb::driveSample (3, 0.9f, 0.3f)), 1.0f);
}

TEST (Engine, StepSequencerFollowsTheHostPosition)
{
    tb::Synth synth;
    synth.prepare (48000.0);
    auto p = dryParams();
    p.steg_len = 4;
    p.steg_takt = 2; // 1/16 = 0.25 beat
    p.steg_glid = 0.0f;
    for (int k = 0; k < 16; ++k)
        p.steg[k] = 0.1f * static_cast<float> (k);
    juce::AudioBuffer<float> buffer (2, 64);

    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.25, 1 }, { 0.5, 2 },  { 0.75, 3 }, { 1.0, 0 },
                                             { 1.3, 1 }, { -0.1, 3 }, { -1.0, 0 }, { -5.3, 2 } };
    for (const auto& [position, step] : cases)
    {
        synth.process (p, tb::Transport::at (120.0, position, 48000.0), buffer, 0, 64);
        EXPECT_EQ (synth.meters.stepIndex.load(), step) << position;
        EXPECT_FLOAT_EQ (synth.meters.stepValue.load(), 0.1f * step) << "no glide: the value jumps";
    }
}

TEST (Engine, ProcessBeforePrepareLeavesTheBufferAlone)
{
    tb::Synth synth;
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
        h.set ("rv_mix", 0);
        h.set ("makro1", 1);
        h.set ("m2_kalla", (float) source);
        h.set ("m2_mal", 26); // REVERB
        h.set ("m2_mangd", 1);
        juce::AudioBuffer<float> audio (2, 48000);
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
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (envelope.getSample (0, i), none.getSample (0, i)) << i;
    // Long after the note: only the voice's own release without reverb, a ringing tail with it.
    EXPECT_GT (macro.getRMSLevel (0, 30000, 18000), 1e-3f);
    EXPECT_GT (macro.getRMSLevel (0, 30000, 18000), 20.0f * none.getRMSLevel (0, 30000, 18000));
}

TEST (Effects, ImpulseComesOut64SamplesLaterAtTheCeiling)
{
    tb::Effects fx;
    fx.prepare (48000.0);
    std::vector<float> input (400, 0.0f);
    input[0] = 1.0f;
    const auto out = runEffects (fx, dryParams(), input);
    for (size_t i = 0; i < input.size(); ++i)
        if (i != 64)
        {
            ASSERT_EQ (out.left[i], 0.0f) << i;
        }
    EXPECT_EQ (out.left[64], kCeiling);
    EXPECT_EQ (out.right[64], kCeiling);
    EXPECT_NEAR (fx.limiter.limiterGain, 0.967f, 0.01f);
}

TEST (Limiter, ASustainedOverloadIsTurnedDownByTheGainNotTheClamp)
{
    // A step to twice the ceiling: by the time it leaves the look-ahead the gain has nearly
    // fallen, and from then on the gain alone holds the output at the ceiling.
    constexpr float level = 2.0f;
    tb::Limiter limiter;
    limiter.prepare (48000.0);
    for (int i = 0; i < 2000; ++i)
    {
        float l = level, r = -level;
        const float gainBefore = limiter.limiterGain;
        limiter.process (l, r);
        if (i < tb::Limiter::kLookAhead)
        {
            ASSERT_EQ (l, 0.0f) << "nothing before the look-ahead has passed, sample " << i;
            continue;
        }
        // 0.4 ms is 19 samples: eight time constants after the step the gain has arrived, and
        // the final clamp shaves off no more than rounding.
        if (i >= 150)
        {
            ASSERT_LE (level * limiter.limiterGain, 1.001f * tb::Limiter::kCeiling) << "the clamp was needed at sample " << i;
            ASSERT_GT (std::abs (l), 0.999f * tb::Limiter::kCeiling) << i;
            ASSERT_EQ (r, -l) << i;
        }
        ASSERT_LE (limiter.limiterGain, std::max (gainBefore, tb::Limiter::kCeiling / level + 1e-6f)) << i;
    }
}

TEST (Limiter, APeakIsHeldForTheLookAheadThenFallsWithItsTimeConstant)
{
    const double sr = 48000.0;
    tb::Limiter limiter;
    limiter.prepare (sr);
    float l = 2.0f, r = 0.0f;
    limiter.process (l, r);
    // Held for the look-ahead, counting the sample it arrived in.
    for (int i = 1; i < tb::Limiter::kLookAhead; ++i)
    {
        l = r = 0.0f;
        limiter.process (l, r);
        ASSERT_EQ (limiter.holdPeak, 2.0f) << "held at sample " << i;
    }
    // Then a 4 ms time constant: 192 samples at 48 kHz bring it to 1/e.
    const int tau = (int) std::lround (tb::Limiter::kPeakFallSeconds * sr);
    for (int i = 0; i < tau; ++i)
    {
        l = r = 0.0f;
        limiter.process (l, r);
        ASSERT_LT (limiter.holdPeak, 2.0f);
    }
    EXPECT_NEAR (limiter.holdPeak, 2.0f * std::exp (-1.0f), 1e-4f);

    // The gain recovers with 80 ms: long after the peak it is back near unity, not before.
    const float gainThen = limiter.limiterGain;
    EXPECT_LT (gainThen, 0.9f);
    for (int i = 0; i < (int) (tb::Limiter::kReleaseSeconds * sr); ++i)
    {
        l = r = 0.0f;
        limiter.process (l, r);
    }
    EXPECT_NEAR (1.0f - limiter.limiterGain, (1.0f - gainThen) * std::exp (-1.0f), 0.02f);
}

TEST (Limiter, ReportedLatencyIsTheDelayThroughProcessBlock)
{
    // The voice mix before the effects, against the output: with the effects dry and quiet,
    // the output is the mix delayed by exactly the latency the host is told.
    ProcessorHarness h (48000.0, 64);
    h.set ("master", 0.0f);
    h.noteOn (60, 100, 0).noteOn (67, 100, 0);
    std::vector<float> mix, out;
    for (int block = 0; block < 40; ++block)
    {
        h.run();
        const auto& voices = h.processor.engine().voiceMix;
        for (int i = 0; i < 64; ++i)
        {
            mix.push_back (voices.getSample (0, i));
            out.push_back (h.buffer.getSample (0, i));
        }
    }
    int bestLag = -1;
    double bestError = 1e9;
    for (int lag = 0; lag < 400; ++lag)
    {
        double error = 0.0;
        for (size_t i = 600; i < out.size(); ++i)
            error += std::abs (out[i] - mix[i - (size_t) lag]);
        if (error < bestError)
        {
            bestError = error;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, h.processor.getLatencySamples());
    EXPECT_LT (bestError, 1e-3);
}

TEST (Effects, DryChainIsAPureLookAheadDelay)
{
    tb::Effects fx;
    fx.prepare (44100.0);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> quiet (-0.5f, 0.5f);
    std::vector<float> input (2000);
    for (auto& x : input)
        x = quiet (random);
    const auto out = runEffects (fx, dryParams(), input);
    for (size_t i = 64; i < input.size(); ++i)
        ASSERT_EQ (out.left[i], input[i - 64]) << i;
}

TEST (Effects, DelayTimeAndPingPong)
{
    // "1/4." at 120 BPM and 48 kHz is 36,000 samples; ping-pong feeds the left line only.
    tb::Effects fx;
    fx.prepare (48000.0);
    auto p = dryParams();
    p.dl_tid = 4;
    p.dl_mix = 1.0f;
    p.dl_aterk = 0.8f;
    p.dl_pingpong = true;
    p.masterGain = 0.5f; // keep the limiter out of the way
    std::vector<float> input (4 * 36000 + 200, 0.0f);
    input[0] = 1.0f;
    const auto out = runEffects (fx, p, input);

    auto energyNear = [&] (const std::vector<float>& channel, int at) {
        float e = 0.0f;
        for (int i = at - 20; i < at + 60; ++i)
            e += std::abs (channel[(size_t) i]);
        return e;
    };
    const int latency = 64;
    EXPECT_GT (energyNear (out.left, 36000 + latency), 0.05f) << "first echo on the left";
    EXPECT_LT (energyNear (out.right, 36000 + latency), 1e-4f);
    EXPECT_GT (energyNear (out.right, 72000 + latency), 0.01f) << "second echo on the right";
    EXPECT_LT (energyNear (out.left, 72000 + latency), 1e-4f);
    EXPECT_GT (energyNear (out.left, 108000 + latency), 0.001f) << "third back on the left";
    EXPECT_LT (energyNear (out.left, 30000), 1e-6f) << "nothing before the delay time";
}

TEST (Effects, TailsRingOutAfterTheMixIsTurnedOff)
{
    tb::Effects fx;
    const double sr = 48000.0;
    fx.prepare (sr);
    auto p = dryParams();
    p.dl_tid = 0; // 1/16 at 120 BPM: 6,000 samples
    p.dl_mix = 1.0f;
    p.dl_aterk = 0.5f;
    p.rv_mix = 1.0f;
    p.masterGain = 0.3f;
    std::vector<float> impulse (256, 0.0f);
    impulse[0] = 1.0f;
    runEffects (fx, p, impulse);

    // Mixes off: echoes and reverb keep sounding from what is in the lines.
    p.dl_mix = 0.0f;
    p.rv_mix = 0.0f;
    const auto ringing = runEffects (fx, p, std::vector<float> (12000, 0.0f));
    float late = 0.0f;
    for (size_t i = 6000; i < 12000; ++i)
        late = std::max (late, std::abs (ringing.left[i]));
    EXPECT_GT (late, 1e-3f);
    EXPECT_GT (fx.delay.delayTail, 0);
    EXPECT_GT (fx.reverb.reverbTail, 0);

    // Long after everything fell silent both effects have stopped.
    runEffects (fx, p, std::vector<float> ((size_t) (8 * sr), 0.0f));
    EXPECT_LE (fx.delay.delayTail, 0);
    EXPECT_LE (fx.reverb.reverbTail, 0);
}

TEST (Effects, RestingStagesGiveExactlyWhatRunningThemWould)
{
    // The chain is run twice over the same program: once as the engine runs it, where stages
    // that hold nothing but +0 are moved on instead of run, and once stage by stage with every
    // stage always run. Every output bit must agree, and every stage must have rested: all of
    // them before the first sound, the limiter again once the tails were turned off.
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread: tails reach +0
    struct Case
    {
        const char* what;
        int delayTime;
        float feedback, reverbSize, chorusMix;
        bool pingPong;
    } cases[] = {
        { "short echoes fed back, small room, chorus", 0, 0.3f, 0.0f, 0.5f, false },
        { "ping-pong without feedback, large room, no chorus", 2, 0.0f, 0.4f, 0.0f, true },
    };
    constexpr double sr = 48000.0;
    constexpr int block = 256;
    for (const auto& c : cases)
    {
        tb::Effects resting, running;
        resting.prepare (sr);
        running.prepare (sr);
        auto p = dryParams();
        p.ch_mix = c.chorusMix;
        p.ch_hast = 0.4f;
        p.ch_djup = 0.7f;
        p.dl_tid = c.delayTime;
        p.dl_aterk = c.feedback;
        p.dl_pingpong = c.pingPong;
        p.dl_mix = 0.5f;
        p.rv_mix = 0.5f;
        p.rv_storlek = c.reverbSize;
        p.rv_damp = 0.3f;
        p.masterGain = 1.5f;

        // Silence, a burst, silence with the effects on, then with their mixes off.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-0.4f, 0.4f);
        std::vector<float> in (block);
        std::vector<float> restingL (block), restingR (block), runningL (block), runningR (block);
        int rests[4] = {};
        const int blocksPerSecond = static_cast<int> (sr) / block;
        int limiterRestsAfterSound = 0;
        for (int b = 0; b < 12 * blocksPerSecond; ++b)
        {
            const double t = static_cast<double> (b) / blocksPerSecond;
            const bool burst = t >= 1.0 && t < 1.3;
            for (auto& x : in)
                x = burst ? noise (random) : 0.0f;
            p.dl_mix = p.rv_mix = t >= 4.0 ? 0.0f : 0.5f;
            p.ch_mix = t >= 4.0 ? 0.0f : c.chorusMix;
            limiterRestsAfterSound += t > 1.3 && resting.limiter.rests() ? 1 : 0;

            rests[0] += resting.chorus.rests() ? 1 : 0;
            rests[1] += resting.delay.rests() ? 1 : 0;
            rests[2] += resting.reverb.rests() ? 1 : 0;
            rests[3] += resting.limiter.rests() ? 1 : 0;
            resting.process (p, 120.0, in.data(), in.data(), restingL.data(), restingR.data(), block, 0, 0, 0);

            running.chorus.begin (p.ch_mix, p.ch_hast, p.ch_djup);
            running.delay.begin (p, 120.0, p.dl_mix);
            running.reverb.begin (p, p.rv_mix);
            for (int i = 0; i < block; ++i)
            {
                float l = in[(size_t) i], r = in[(size_t) i];
                if (running.chorus.mix > tb::kEffectOn)
                    running.chorus.process (l, r);
                if (running.delay.runs())
                    running.delay.process (l, r);
                if (running.reverb.runs())
                    running.reverb.process (l, r);
                const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f * p.bredd;
                l = (mid + side) * p.masterGain;
                r = (mid - side) * p.masterGain;
                running.limiter.process (l, r);
                runningL[(size_t) i] = l;
                runningR[(size_t) i] = r;
            }
            ASSERT_EQ (std::memcmp (restingL.data(), runningL.data(), sizeof (float) * block), 0) << c.what << ", block " << b;
            ASSERT_EQ (std::memcmp (restingR.data(), runningR.data(), sizeof (float) * block), 0) << c.what << ", block " << b;
        }
        EXPECT_GT (rests[0], 100) << c.what << ": the chorus never rested";
        EXPECT_GT (rests[1], 100) << c.what << ": the delay never rested";
        EXPECT_GT (rests[2], 100) << c.what << ": the reverb never rested";
        EXPECT_GT (limiterRestsAfterSound, 100) << c.what << ": the limiter never came to rest after the sound";
    }
}

TEST (Effects, ReverbPassesNoDc)
{
    // The feedback network passes DC at every size and damping, so a constant input may not
    // build up in it: after ten seconds the wet output's mean must have died away.
    constexpr float input = 0.1f;
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
        for (const float size : { 0.0f, 0.6f, 1.0f })
            for (const float damping : { 0.0f, 0.45f, 1.0f })
            {
                tb::Effects fx;
                fx.prepare (sr);
                auto p = dryParams();
                p.rv_mix = 1.0f;
                p.rv_storlek = size;
                p.rv_damp = damping;
                runEffects (fx, p, std::vector<float> ((size_t) (10 * sr), input));
                const auto next = runEffects (fx, p, std::vector<float> ((size_t) sr, input));
                double wetL = 0.0, wetR = 0.0; // the dry input passes unchanged beside the wet
                for (size_t i = 0; i < next.left.size(); ++i)
                {
                    wetL += next.left[i] - input;
                    wetR += next.right[i] - input;
                }
                const double scale = 1.0 / ((double) next.left.size() * input);
                EXPECT_LT (std::abs (wetL * scale), 1e-3) << sr << " Hz, size " << size << ", damping " << damping;
                EXPECT_LT (std::abs (wetR * scale), 1e-3) << sr << " Hz, size " << size << ", damping " << damping;
            }
}

TEST (Effects, ReverbInputBlockerKeepsTheAudibleBand)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
        for (const double frequency : { 40.0, 100.0, 1000.0, 15000.0 })
        {
            tb::DcBlocker blocker;
            blocker.prepare (sr);
            double peak = 0.0;
            const auto settled = (int) sr; // the 10 Hz poles have long decayed after a second
            for (int i = 0; i < 2 * settled; ++i)
            {
                const float y = blocker.process ((float) std::sin (6.283185307179586 * frequency * i / sr));
                if (i >= settled)
                    peak = std::max (peak, (double) std::abs (y));
            }
            const double db = 20.0 * std::log10 (peak);
            EXPECT_GT (db, -0.1) << frequency << " Hz at " << sr;
            EXPECT_LT (db, 0.1) << frequency << " Hz at " << sr;
        }
}

TEST (Effects, WidthControlsTheSide)
{
    tb::Effects fx;
    fx.prepare (48000.0);
    auto p = dryParams();
    std::vector<float> left (200, 0.2f), right (200, -0.1f), outL (200), outR (200);
    p.bredd = 0.0f;
    fx.process (p, 120.0, left.data(), right.data(), outL.data(), outR.data(), 200, 0, 0, 0);
    EXPECT_FLOAT_EQ (outL[150], outR[150]);
    EXPECT_FLOAT_EQ (outL[150], 0.05f);
    p.bredd = 2.0f;
    fx.process (p, 120.0, left.data(), right.data(), outL.data(), outR.data(), 200, 0, 0, 0);
    EXPECT_FLOAT_EQ (outL[150], 0.05f + 0.3f);
    EXPECT_FLOAT_EQ (outR[150], 0.05f - 0.3f);
}

TEST (Engine, FastSineMatchesTheLibrary)
{
    double worst = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const double h = i / 100000.0;
        worst = std::max (worst, std::abs (tb::sineOfTurns (h) - std::sin (6.283185307179586 * h)));
    }
    EXPECT_LT (worst, 1e-7);
}

TEST (Engine, ResamplingOfSilenceIsSkippedOnlyOnceItGivesSilence)
{
    const juce::ScopedNoDenormals noDenormals; // as in processBlock
    tb::Synth synth;
    synth.prepare (48000.0);
    auto p = dryParams();
    p.a_niva = 1.0f;
    p.a_uni = 3;
    p.amp = { 0.001f, 0.1f, 1.0f, 0.01f, false };
    p.niva = 1.0f;
    juce::AudioBuffer<float> buffer (2, 256);

    synth.startVoice (p, synth.voices[0], 100, 1.0f, false, false);
    for (int call = 0; call < 20; ++call)
        synth.process (p, tb::Transport::at (120.0, 0.0, 48000.0), buffer, 0, 256);
    synth.voices[0].release();
    while (synth.voices[0].isSounding())
        synth.process (p, tb::Transport::at (120.0, 0.0, 48000.0), buffer, 0, 256);

    // Up to the skip, the last calls that still resample must already give exact silence.
    int calls = 0;
    while (synth.silentSamples < tb::Synth::kOversamplerRingOut)
    {
        synth.process (p, tb::Transport::at (120.0, 0.0, 48000.0), buffer, 0, 256);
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
    EXPECT_GT (calls, 10);
}

TEST (Engine, VectorLoopsGiveExactlyWhatThePlainLoopsGive)
{
    // The phases, hubs, table reads, state-variable filters and combs have loops written for AVX2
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
            const bool many = round % 3 != 2;
            ++round;
            const auto render = [&] (bool vectors) {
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
                for (int note = 30; note < (many ? 96 : 48); note += 6)
                    h.noteOn (note, 100, 0);
                std::vector<float> out;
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
            EXPECT_GT (peak, 0.01f) << "warp " << warp;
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
        EXPECT_LT (worst, 1e-5f * std::max (peak, 1.0f)) << c.filter1 << "/" << c.filter2 << " routing " << c.routing;
    }
}

namespace
{
struct Render
{
    juce::AudioBuffer<float> audio { 2, 38400 }; // 0.8 s at 48 kHz
    static constexpr int kFrom = 7200;            // after the attack

    double rms (int channel) const { return audio.getRMSLevel (channel, kFrom, audio.getNumSamples() - kFrom); }
    double frequency() const { return dominantFrequency (audio, audio.getNumSamples() - (1 << 15), 48000.0); }

    /** The spectrum's centre of gravity in Hz, left channel. */
    double centroid() const
    {
        constexpr int order = 13, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = audio.getSample (0, kFrom + i) * (0.5f - 0.5f * std::cos (6.2831853f * i / size));
        fft.performFrequencyOnlyForwardTransform (data.data());
        double weighted = 0.0, total = 0.0;
        for (int k = 1; k < size / 2; ++k)
        {
            weighted += k * (double) data[(size_t) k];
            total += data[(size_t) k];
        }
        return weighted / total * 48000.0 / size;
    }

    double differenceFrom (const Render& other) const
    {
        double most = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                most = std::max (most, (double) std::abs (audio.getSample (ch, i) - other.audio.getSample (ch, i)));
        return most;
    }
};

/** Plays A3 for the length of a render, in blocks of 480. */
Render playA3 (ProcessorHarness& h, int velocity = 100)
{
    h.noteOn (57, velocity, 0);
    Render r;
    for (int at = 0; at < r.audio.getNumSamples(); at += 480)
    {
        h.run();
        for (int ch = 0; ch < 2; ++ch)
            r.audio.copyFrom (ch, at, h.buffer, ch, 0, 480);
    }
    return r;
}

/** 0.8 s of note A3 with a patch, and MAKRO 1 at full routed to destination by slot 16. */
Render renderRouted (const std::vector<std::pair<const char*, float>>& patch, int destination, float amount)
{
    ProcessorHarness h (48000.0, 480);
    for (const auto& [id, value] : patch)
        h.set (id, value);
    h.set ("makro1", 1.0f);
    h.set ("m16_kalla", (float) tb::srcMacro1);
    h.set ("m16_mal", (float) destination);
    h.set ("m16_mangd", amount);
    return playA3 (h);
}
} // namespace

TEST (PatchBay, EveryDestinationActsWhereItShould)
{
    // A constant source (a macro at full) on each destination, against the same patch without it.
    using Check = std::function<void (const Render& without, const Render& with)>;
    const Check differs = [] (const Render& without, const Render& with) {
        EXPECT_GT (with.differenceFrom (without), 1e-3);
    };
    const Check louder = [] (const Render& without, const Render& with) {
        EXPECT_GT (with.rms (0), 1.3 * without.rms (0));
    };
    const Check brighter = [] (const Render& without, const Render& with) {
        EXPECT_GT (with.centroid(), 1.3 * without.centroid());
    };
    const Check octaveUp = [] (const Render& without, const Render& with) {
        EXPECT_NEAR (with.frequency() / without.frequency(), 2.0, 0.02);
    };
    const std::vector<std::pair<const char*, float>> bSounds { { "b_niva", 0.4f }, { "b_tab", (float) tb::tablePulse },
                                                               { "b_pos", 0.3f } };
    struct Case
    {
        tb::ModDestination destination;
        float amount;
        std::vector<std::pair<const char*, float>> patch;
        Check check;
    };
    const Case cases[] = {
        { tb::dstAPosition, 0.6f, {}, differs },
        { tb::dstAPitch, 0.5f, { { "b_niva", 0.0f } }, octaveUp }, // +24 semitones per unit
        { tb::dstALevel, 0.5f, { { "a_niva", 0.3f } }, louder },
        { tb::dstAWarp, 0.6f, { { "a_vrid", (float) tb::warpBend } }, differs },
        { tb::dstBPosition, 0.6f, bSounds, differs },
        { tb::dstBPitch, 0.3f, bSounds, differs },
        { tb::dstBLevel, 0.5f, { { "b_niva", 0.1f }, { "a_niva", 0.1f } }, louder },
        { tb::dstBWarp, 0.6f, { { "b_niva", 0.4f }, { "b_vrid", (float) tb::warpMirror } }, differs },
        { tb::dstHubDepth, 0.8f, { { "nav_a", 0.5f } }, differs },
        { tb::dstHubRatio, 0.5f, { { "nav_a", 0.5f } }, differs },
        { tb::dstBToA, 0.5f, {}, differs },
        { tb::dstNoise, 0.8f, { { "a_niva", 0.0f } }, louder }, // from silence
        { tb::dstF1Cutoff, 0.5f, { { "f1_frek", 0.25f } }, brighter }, // +5 octaves per unit
        { tb::dstF1Resonance, 0.8f, { { "f1_frek", 0.4f } }, differs },
        { tb::dstF2Cutoff, 0.5f, { { "f2_typ", (float) tb::filterLp12 }, { "f2_frek", 0.25f } }, brighter },
        { tb::dstF2Resonance, 0.8f, { { "f2_typ", (float) tb::filterLp12 }, { "f2_frek", 0.4f } }, differs },
        { tb::dstDrive, 0.8f, { { "driv_typ", (float) tb::driveFold } }, differs },
        { tb::dstPan,
          1.0f,
          {},
          [] (const Render& without, const Render& with) {
              EXPECT_NEAR (without.rms (0), without.rms (1), 0.05 * without.rms (0));
              EXPECT_GT (with.rms (1), 5.0 * with.rms (0)) << "hard right";
          } },
        { tb::dstGain,
          0.5f,
          {},
          [] (const Render& without, const Render& with) { EXPECT_NEAR (with.rms (0) / without.rms (0), 1.5, 0.03); } },
        { tb::dstLfo1Rate,
          0.5f,
          { { "lfo1_om", 1.0f }, { "lfo1_hast", 3.0f }, { "m15_kalla", (float) tb::srcLfo1 },
            { "m15_mal", (float) tb::dstALevel }, { "m15_mangd", -0.5f } },
          differs },
        { tb::dstLfo2Rate,
          0.5f,
          { { "lfo2_om", 1.0f }, { "lfo2_hast", 3.0f }, { "m15_kalla", (float) tb::srcLfo2 },
            { "m15_mal", (float) tb::dstALevel }, { "m15_mangd", -0.5f } },
          differs },
        { tb::dstUnisonDetune, 0.5f, { { "a_uni", 3.0f }, { "a_det", 0.1f } }, differs },
        { tb::dstPitch, 1.0f, { { "b_niva", 0.0f } }, octaveUp }, // +12 semitones per unit
        { tb::dstChorus, 0.8f, {}, differs },
        { tb::dstDelay, 0.8f, { { "dl_tid", (float) tb::delay16th } }, differs },
        { tb::dstReverb, 0.8f, {}, differs },
    };
    ASSERT_EQ (std::size (cases), (size_t) tb::kNumModDestinations - 1) << "every destination but AV";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (tb::dstName (c.destination));
        c.check (renderRouted (c.patch, c.destination, 0.0f), renderRouted (c.patch, c.destination, c.amount));
    }
}

namespace
{
/** 0.8 s of a note after MIDI of the player's hands, sent before it. */
Render renderPlayed (const std::vector<std::pair<const char*, float>>& patch,
                     std::function<void (ProcessorHarness&)> hands,
                     int velocity = 100)
{
    ProcessorHarness h (48000.0, 480);
    for (const auto& [id, value] : patch)
        h.set (id, value);
    hands (h);
    return playA3 (h, velocity);
}
} // namespace

TEST (Playing, BendVelocityWheelAndPressureReachTheSound)
{
    const auto nothing = [] (ProcessorHarness&) {};
    const std::vector<std::pair<const char*, float>> plain { { "b_niva", 0.0f } };

    // Bend up fully: the bend range in semitones.
    const auto bendUp = [] (ProcessorHarness& h) { h.raw ({ 0xE0, 0x7F, 0x7F }, 0); };
    const double a3 = renderPlayed (plain, nothing).frequency();
    for (const float range : { 2.0f, 7.0f, 12.0f })
    {
        auto patch = plain;
        patch.push_back ({ "bojning", range });
        EXPECT_NEAR (renderPlayed (patch, bendUp).frequency() / a3, std::exp2 (range * 8191.0 / 8192.0 / 12.0), 0.01)
            << range << " semitones";
    }

    // Velocity amount: level follows velocity as much as it says.
    for (const float amount : { 0.0f, 0.5f, 1.0f })
    {
        auto patch = plain;
        patch.push_back ({ "anslag", amount });
        const double soft = renderPlayed (patch, nothing, 32).rms (0);
        const double hard = renderPlayed (patch, nothing, 127).rms (0);
        EXPECT_NEAR (soft / hard, 1.0 - amount + amount * 32.0 / 127.0, 0.02) << "amount " << amount;
    }

    // The mod wheel and pressure as patch-bay sources: the wheel opens filter 1, pressure adds gain.
    auto wheelPatch = plain;
    wheelPatch.insert (wheelPatch.end(), { { "f1_frek", 0.25f }, { "m16_kalla", (float) tb::srcModWheel },
                                           { "m16_mal", (float) tb::dstF1Cutoff }, { "m16_mangd", 0.5f } });
    const auto wheel = [] (int value) { return [value] (ProcessorHarness& h) { h.controller (1, value, 0); }; };
    EXPECT_GT (renderPlayed (wheelPatch, wheel (127)).centroid(), 1.3 * renderPlayed (wheelPatch, wheel (0)).centroid());

    auto pressurePatch = plain;
    pressurePatch.insert (pressurePatch.end(), { { "m16_kalla", (float) tb::srcPressure },
                                                 { "m16_mal", (float) tb::dstGain }, { "m16_mangd", 1.0f } });
    const double untouched = renderPlayed (pressurePatch, nothing).rms (0);
    const auto channelPressure = [] (ProcessorHarness& h) { h.raw ({ 0xD0, 127 }, 0); };
    const auto keyPressure = [] (ProcessorHarness& h) { h.raw ({ 0xA0, 57, 127 }, 0); };
    EXPECT_NEAR (renderPlayed (pressurePatch, channelPressure).rms (0) / untouched, 2.0, 0.04);
    EXPECT_NEAR (renderPlayed (pressurePatch, keyPressure).rms (0) / untouched, 2.0, 0.04);
}
