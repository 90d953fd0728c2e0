#include "EngineHarness.h"

#include <cmath>
#include <random>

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
