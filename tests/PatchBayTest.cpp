/*
 * Renders 0.8 s of MIDI note 57 through a fresh ProcessorHarness at 48 kHz in 480-sample blocks,
 * then compares renders that differ only in one modulation routing or one MIDI gesture. Render
 * holds the stereo result and the measures the checks use. playA3 fills a Render from a harness,
 * and renderRouted and renderPlayed first set parameters or send MIDI. Each comparison builds two
 * harnesses from the same patch, so only the routing amount or the gesture separates them.
 */
#include "EngineHarness.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
struct Render
{
    juce::AudioBuffer<float> audio { 2, 38400 }; // 0.8 s at 48 kHz
    static constexpr int kFrom = 7200;            // after the attack

    // Measures from kFrom = 7200 (0.15 s), leaving 31200 samples past the attack.
    double rms (int channel) const { return audio.getRMSLevel (channel, kFrom, audio.getNumSamples() - kFrom); }
    // Uses the last 32768 samples, from 5632 on, so the stretch lies wholly inside the render.
    double frequency() const { return dominantFrequency (audio, audio.getNumSamples() - (1 << 15), 48000.0); }

    /** The spectrum's centre of gravity in Hz, left channel. */
    double centroid() const
    {
        // An 8192-point transform gives bins 48000 / 8192 ≈ 5.86 Hz apart; the 8192 samples from
        // kFrom end at 15392, inside the buffer.
        constexpr int order = 13, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = audio.getSample (0, kFrom + i) * (0.5f - 0.5f * std::cos (6.2831853f * i / size));
        // The frequency-only transform needs a buffer twice the transform size and leaves
        // magnitudes in its first half.
        fft.performFrequencyOnlyForwardTransform (data.data());
        double weighted = 0.0, total = 0.0;
        // Bin 0 is left out so a DC offset cannot pull the centroid down; only bins below Nyquist
        // count.
        for (int k = 1; k < size / 2; ++k)
        {
            weighted += k * (double) data[(size_t) k];
            total += data[(size_t) k];
        }
        // The weighted mean bin index times the bin width gives Hz.
        return weighted / total * 48000.0 / size;
    }

    // Takes the largest absolute sample difference over both channels and the whole render, attack
    // included; Render's fixed size keeps the two buffers the same length.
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
    // The note goes in at offset 0 before the first block, so it starts on the render's first
    // sample.
    h.noteOn (57, velocity, 0);
    Render r;
    // 38400 / 480 = 80 runs, each copied 480 samples at a time, so the harness must be built with
    // 480-sample blocks, as both callers do.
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
    // Macro 1 at full is a constant source of 1, so the change equals amount times the
    // destination's scale. Slot 16 leaves slot 15 free for the LFO cases' own routing.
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
    // Any sample differing by more than 1e-3 counts as an effect.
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
    // Raising b_niva to 0.4 makes oscillator B audible, so its destinations have something to
    // change.
    const std::vector<std::pair<const char*, float>> bSounds { { "b_niva", 0.4f }, { "b_tab", (float) tb::tablePulse },
                                                               { "b_pos", 0.3f } };
    struct Case
    {
        tb::ModDestination destination;
        float amount;
        std::vector<std::pair<const char*, float>> patch;
        Check check;
    };
    // Pitch cases silence B so the dominant frequency is A's alone. dstAPitch at 0.5 × 24
    // semitones and dstPitch at 1.0 × 12 both give 12 semitones, an octave. F1 cutoff at 0.5 × 5
    // octaves rises 2.5 octaves from f1_frek 0.25. dstGain at 0.5 expects 1.5× RMS. The LFO rate
    // cases route their LFO with lfo*_om on to A level through slot 15, so a rate change shows as
    // a different amplitude shape.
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
              // Unrouted, the two channels match within 5 %; at amount 1 the right must exceed
              // five times the left.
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
    // Index 0 of the destination list is AV, so the cases cover every other destination; adding a
    // destination without a case fails here.
    ASSERT_EQ (std::size (cases), (size_t) tb::kNumModDestinations - 1) << "every destination but AV";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (tb::dstName (c.destination));
        // The baseline renders the same patch with amount 0, so the slot is routed in both
        // renders.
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
    // The gesture is sent after the patch and before the note, so controller state is in place
    // when the note starts.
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
        // Expects level to follow velocity linearly by amount. At 0.5, soft/hard = 0.5 + 0.5 ·
        // 32/127 ≈ 0.626; at 0 velocity has no effect; at 1 the ratio is 32/127 ≈ 0.252.
        EXPECT_NEAR (soft / hard, 1.0 - amount + amount * 32.0 / 127.0, 0.02) << "amount " << amount;
    }

    // The mod wheel and pressure as patch-bay sources: the wheel opens filter 1, pressure adds gain.
    auto wheelPatch = plain;
    wheelPatch.insert (wheelPatch.end(), { { "f1_frek", 0.25f }, { "m16_kalla", (float) tb::srcModWheel },
                                           { "m16_mal", (float) tb::dstF1Cutoff }, { "m16_mangd", 0.5f } });
    // Controller 1, the modulation wheel, is sent at offset 0 with the given value.
    const auto wheel = [] (int value) { return [value] (ProcessorHarness& h) { h.controller (1, value, 0); }; };
    EXPECT_GT (renderPlayed (wheelPatch, wheel (127)).centroid(), 1.3 * renderPlayed (wheelPatch, wheel (0)).centroid());

    auto pressurePatch = plain;
    pressurePatch.insert (pressurePatch.end(), { { "m16_kalla", (float) tb::srcPressure },
                                                 { "m16_mal", (float) tb::dstGain }, { "m16_mangd", 1.0f } });
    const double untouched = renderPlayed (pressurePatch, nothing).rms (0);
    // 0xD0 is channel pressure, and 0xA0 is key pressure on note 57, the note that then plays,
    // both at 127. Either must double the level with amount 1, matching dstGain's 1 + amount ·
    // source, as in the 1.5 of the routing test.
    const auto channelPressure = [] (ProcessorHarness& h) { h.raw ({ 0xD0, 127 }, 0); };
    const auto keyPressure = [] (ProcessorHarness& h) { h.raw ({ 0xA0, 57, 127 }, 0); };
    EXPECT_NEAR (renderPlayed (pressurePatch, channelPressure).rms (0) / untouched, 2.0, 0.04);
    EXPECT_NEAR (renderPlayed (pressurePatch, keyPressure).rms (0) / untouched, 2.0, 0.04);
}
