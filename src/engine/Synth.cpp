#include "engine/Synth.h"

#include "engine/Random.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831853f;
// The high quality's down-sampler passes 20 kHz at 44.1 kHz and stops from 24.1 kHz on, whose
// images fall at 20 kHz and above.
constexpr float kHighTransition = 0.045f;
constexpr float kHighStopband = -115.0f;
}

namespace tb
{
void Synth::prepare (double hostSampleRate)
{
    hostRate = static_cast<float> (hostSampleRate);
    internalRate = 2.0f * hostRate;
    bank = TableBank::get();

    // One 2× half-band polyphase IIR stage: steeper going up than coming down.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (2);
    oversampler->addOversamplingStage (
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.06f, -75.0f);
    oversampler->setUsingIntegerLatency (false);
    oversampler->initProcessing ((size_t) kControlStep);
    voiceMix.setSize (2, kControlStep);
    voiceMix.clear();
    silentSamples = 0;

    // The up-sampler only ever sees silence, from a cleared state: its output is silence and its
    // state stays zero, so it is run once here to find its (fixed) output buffer, which each
    // block then clears instead of running the filters on zeros again.
    juce::dsp::AudioBlock<float> silence (voiceMix);
    const auto upsampled = oversampler->processSamplesUp (silence);
    internalLeft = upsampled.getChannelPointer (0);
    internalRight = upsampled.getChannelPointer (1);

    oversamplerHigh = std::make_unique<juce::dsp::Oversampling<float>> (2);
    oversamplerHigh->addOversamplingStage (
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, kHighTransition, kHighStopband);
    oversamplerHigh->setUsingIntegerLatency (false);
    oversamplerHigh->initProcessing ((size_t) kControlStep);
    const auto highInput = oversamplerHigh->processSamplesUp (silence);
    highLeft = highInput.getChannelPointer (0);
    highRight = highInput.getChannelPointer (1);
    otherMix.setSize (2, kControlStep);
    heardDown = wantedDown();
    settlingDown = -1;

    for (auto& voice : voices)
    {
        voice.filter1.prepare (internalRate);
        voice.filter2.prepare (internalRate);
        for (auto* env : { &voice.ampEnv, &voice.modEnv2, &voice.modEnv3 })
        {
            env->sampleRate = internalRate;
            env->state = Env::idle;
            env->level = 0.0f;
        }
        voice.note = -1;
        voice.noiseLpCoef = 1.0f - std::exp (-kTwoPi * std::min (0.49f * internalRate, 6000.0f) / internalRate);
        voice.noiseFloorCoef = 1.0f - std::exp (-kTwoPi * std::min (0.49f * internalRate, 300.0f) / internalRate);
    }

    effects.prepare (hostSampleRate);
    forgetVoiceWork();

    // Keys are 128 notes on 16 channels and each is held at most once, so this never grows on
    // the audio thread.
    heldNotes.reserve (128 * 16);
    lfo1.phase = lfo2.phase = 0.0f;
    stepValue = 0.0f;
    stepOffset = 0;
    blockOffset = 0;
    prepared = true;
}

void Synth::process (
    const Params& params, const Transport& transport, juce::AudioBuffer<float>& output, int start, int num) noexcept
{
    if (! prepared)
        return;

    for (int done = 0; done < num;)
    {
        if (stepOffset == 0)
            beginControlStep (params, transport.bpm, transport.positionAfter (done));
        const int n = std::min (num - done, kControlStep - stepOffset);
        renderPart (params, transport.bpm, output, start + done, n);
        stepOffset = (stepOffset + n) % kControlStep;
        done += n;
    }
}

namespace
{
/** The sources every voice shares: those of the control step, with the MIDI controllers and
    the macros as they are now. */
void sharedSources (const Synth& synth, const Params& params, float* sources) noexcept
{
    std::copy (synth.stepSources, synth.stepSources + kNumModSources, sources);
    sources[srcModWheel] = synth.modWheel;
    sources[srcPressure] = synth.pressure;
    for (int m = 0; m < kNumMacros; ++m)
        sources[srcMacro1 + m] = params.makro[m];
}
} // namespace

void Synth::beginControlStep (const Params& params, double bpm, double position) noexcept
{
    // Step sequencer, locked to the host position.
    const int length = std::clamp (static_cast<int> (params.steg_len), 1, 16);
    const double stepLength = stepBeats (params.steg_takt);
    const auto stepCount = static_cast<int64_t> (std::floor (position / stepLength));
    const int step = static_cast<int> (((stepCount % length) + length) % length);
    const float glideCoef = params.steg_glid <= 0.001f
                                ? 1.0f
                                : 1.0f
                                      - static_cast<float> (std::exp (
                                          -kControlStep / ((params.steg_glid * stepLength * 60.0 / bpm + 0.002) * hostRate)));
    stepValue += (params.steg[step] - stepValue) * glideCoef;
    meters.stepValue.store (stepValue, std::memory_order_relaxed);
    meters.stepIndex.store (step, std::memory_order_relaxed);
    stepSources[srcStepSequencer] = stepValue;

    stepSources[srcLfo1] = lfo1.advance (params.lfo1_form, params.lfo1_hast, params.lfo1_synk, position, kControlStep, hostRate);
    stepSources[srcLfo2] = lfo2.advance (params.lfo2_form, params.lfo2_hast, params.lfo2_synk, position, kControlStep, hostRate);

    // Only global sources reach the effect mixes; per-voice ones have no single value here.
    float sources[kNumModSources];
    sharedSources (*this, params, sources);
    std::fill (std::begin (effectMod), std::end (effectMod), 0.0f);
    for (const auto& slot : params.mod)
    {
        if (! isEffectDestination (slot.mal))
            continue;
        if (isGlobalSource (slot.kalla, params.lfo1_om, params.lfo2_om))
            effectMod[slot.mal] += slot.mangd * sources[slot.kalla];
    }
}

void Synth::renderPart (const Params& params, double bpm, juce::AudioBuffer<float>& output, int start, int num) noexcept
{
    // The up-sampler runs on silence so that its filters keep running; the voices are then
    // rendered into its (zeroed) output at twice the rate. Once no voice has sounded for long
    // enough that both filters have rung out, the resampling of silence gives silence and is
    // skipped.
    bool anySounding = false;
    for (const auto& voice : voices)
        anySounding = anySounding || voice.ampEnv.state != Env::idle;
    silentSamples = anySounding ? 0 : std::min (silentSamples + num, kOversamplerRingOut);
    const bool resample = silentSamples < kOversamplerRingOut;

    juce::dsp::AudioBlock<float> hostBlock (voiceMix);
    auto hostPart = hostBlock.getSubBlock (0, (size_t) num);
    hostPart.clear();
    const int internalSamples = 2 * num;
    if (resample)
    {
        std::fill (internalLeft, internalLeft + internalSamples, 0.0f);
        std::fill (internalRight, internalRight + internalSamples, 0.0f);
    }

    float sources[kNumModSources];
    sharedSources (*this, params, sources);

    int32_t rendered = 0;
    if (resample)
    {
        followQuality();
        rendered = renderVoices (params, *bank, sources, bpm, internalLeft, internalRight, internalSamples);
        bringDown (num);
    }
    else
    {
        ownTables.takeUp(); // every voice is silent
        // Both down-samplers have rung out: the quality in hand is heard from here on.
        heardDown = wantedDown();
        settlingDown = -1;
    }
    blockOffset = (blockOffset + internalSamples) % kControlBlock;
    meters.activeVoices.store (rendered, std::memory_order_relaxed);

    float* outLeft = output.getWritePointer (0, start);
    float* outRight = output.getNumChannels() > 1 ? output.getWritePointer (1, start) : nullptr;
    const float peak = effects.process (params,
                                        bpm,
                                        voiceMix.getReadPointer (0),
                                        voiceMix.getReadPointer (1),
                                        outLeft,
                                        outRight,
                                        num,
                                        effectMod[dstChorus],
                                        effectMod[dstDelay],
                                        effectMod[dstReverb]);
    meters.outputPeak.store (std::max (peak, 0.9f * meters.outputPeak.load (std::memory_order_relaxed)), std::memory_order_relaxed);
}

void Synth::followQuality() noexcept
{
    const int wanted = wantedDown();
    if (wanted == heardDown)
    {
        settlingDown = -1;
        return;
    }
    if (settlingDown != wanted)
    {
        // Started afresh; clearing the standard one's input is harmless here, before the voices.
        (wanted == 1 ? oversamplerHigh : oversampler)->reset();
        settlingDown = wanted;
        settled = 0;
    }
}

void Synth::bringDown (int num) noexcept
{
    juce::dsp::AudioBlock<float> heardBlock (voiceMix);
    auto heardPart = heardBlock.getSubBlock (0, (size_t) num);
    const int internalSamples = 2 * num;
    auto runDown = [&] (int which, juce::dsp::AudioBlock<float>& out) {
        if (which == 1)
        {
            std::copy (internalLeft, internalLeft + internalSamples, highLeft);
            std::copy (internalRight, internalRight + internalSamples, highRight);
            oversamplerHigh->processSamplesDown (out);
        }
        else
        {
            oversampler->processSamplesDown (out);
        }
    };
    // The standard one reads the voices' own buffer, which the high one only copies from.
    runDown (heardDown, heardPart);
    if (settlingDown < 0)
        return;
    juce::dsp::AudioBlock<float> otherBlock (otherMix);
    auto otherPart = otherBlock.getSubBlock (0, (size_t) num);
    runDown (settlingDown, otherPart);

    // Once settled, the other fades in over kFade samples.
    for (int ch = 0; ch < 2; ++ch)
    {
        float* heard = voiceMix.getWritePointer (ch);
        const float* other = otherMix.getReadPointer (ch);
        for (int i = 0; i < num; ++i)
            if (const int at = settled + i; at >= kSettle)
                heard[i] += (other[i] - heard[i]) * std::min (1.0f, static_cast<float> (at - kSettle + 1) / static_cast<float> (kFade));
    }
    settled += num;
    if (settled >= kSettle + kFade)
    {
        // Faded over: the settled one is heard from now on.
        heardDown = settlingDown;
        settlingDown = -1;
    }
}

void Synth::removeHeldNote (int32_t key) noexcept
{
    auto& held = heldNotes;
    held.erase (std::remove (held.begin(), held.end(), key), held.end());
}

float Synth::mpeBend (const Voice& voice, float soundRange) const noexcept
{
    const int channel = voice.channel & 15;
    const int manager = zones.managerOf (channel);
    if (manager < 0 || manager == channel)
        return soundRange * channels.bend[(size_t) channel];
    return soundRange * channels.bend[(size_t) manager] + zones.memberRange (channel) * channels.bend[(size_t) channel];
}

void Synth::noteOn (const Params& params, int note, float velocity, int channel) noexcept
{
    keyTunings.take(); // the tuning set last, even for a key at a block's first sample
    if (note < 0 || note > 127 || ! keyTunings.current().sounds[(size_t) note])
        return; // a key the tuning leaves silent
    channel &= 15;
    const auto key = heldKey (note, channel);
    removeHeldNote (key);
    heldNotes.push_back (key); // never reallocates: at most 128 · 16 distinct keys, reserved

    if (params.rostlage == voicesPoly)
    {
        const int n = std::clamp (static_cast<int> (params.poly), 1, kNumVoices);
        auto choose = [&]() -> Voice& {
            for (int i = 0; i < n; ++i)
                if (voices[(size_t) i].note == note && voices[(size_t) i].channel == channel && voices[(size_t) i].isSounding())
                    return voices[(size_t) i];
            for (int i = 0; i < n; ++i)
                if (! voices[(size_t) i].isSounding())
                    return voices[(size_t) i];
            if (n == 1)
                return voices[0];

            auto oldest = [&] (bool releasedOnly) -> Voice* {
                Voice* found = nullptr;
                for (int i = 0; i < n; ++i)
                {
                    auto& v = voices[(size_t) i];
                    if (releasedOnly && v.held)
                        continue;
                    if (found == nullptr || v.order < found->order)
                        found = &v;
                }
                return found;
            };
            if (auto* released = oldest (true))
                return *released;
            return *oldest (false);
        };
        startVoice (params, choose(), note, velocity, false, params.glid > 0.0f, channel);
        return;
    }

    auto& voice = voices[0];
    const bool legatoStart = params.rostlage == voicesLegato && voice.held && voice.isSounding();
    startVoice (params, voice, note, velocity, legatoStart, true, channel);
}

void Synth::noteOff (const Params& params, int note, int channel) noexcept
{
    channel &= 15;
    removeHeldNote (heldKey (note, channel));

    auto releaseOrSustain = [this] (Voice& voice) {
        voice.held = false;
        const bool pedal = zones.on ? zoneSustain[zones.managerOf (voice.channel) == MpeZones::kUpperManager ? 1 : 0]
                                    : sustainDown;
        if (pedal)
            voice.sustained = true;
        else
            voice.release();
    };

    const bool monophonic = params.rostlage != voicesPoly;

    // Voices other than 0 can still hold this key in MONO and LEGATO when they were started in
    // POLY before the mode changed; they are let go as in POLY so they cannot hang.
    for (size_t i = monophonic ? 1 : 0; i < voices.size(); ++i)
        if (voices[i].note == note && voices[i].channel == channel && voices[i].held)
            releaseOrSustain (voices[i]);

    if (! monophonic)
        return;

    auto& voice = voices[0];
    if (voice.note != note || voice.channel != channel)
        return;

    if (! heldNotes.empty())
    {
        const auto newest = heldNotes.back();
        startVoice (params, voice, newest % 128, voice.velocity, params.rostlage == voicesLegato, true, newest / 128);
    }
    else
    {
        releaseOrSustain (voice);
    }
}

void Synth::setSustain (bool down, int channel) noexcept
{
    // Under MPE a zone's pedal holds that zone's voices only.
    const int zone = zones.on && zones.managerOf (channel & 15) == MpeZones::kUpperManager ? 1 : 0;
    if (zones.on)
        zoneSustain[(size_t) zone] = down;
    else
        sustainDown = down;
    if (down)
        return;

    for (auto& voice : voices)
    {
        const bool inZone = ! zones.on || (zones.managerOf (voice.channel) == MpeZones::kUpperManager ? 1 : 0) == zone;
        if (voice.sustained && inZone)
        {
            voice.sustained = false;
            voice.release();
        }
    }
}

void Synth::setZones (const MpeZones& newZones) noexcept
{
    if (newZones.on != zones.on)
    {
        for (auto& voice : voices)
            if (voice.held || voice.sustained)
            {
                voice.held = voice.sustained = false;
                voice.release();
            }
        heldNotes.clear();
    }
    zones = newZones;
}

void Synth::resetVoices() noexcept
{
    for (auto& voice : voices)
        voice.silence();
    heldNotes.clear();
}

void Synth::startVoice (const Params& params, Voice& voice, int note, float velocity, bool legato, bool glide, int channel) noexcept
{
    const bool wasSounding = voice.isSounding();

    voice.note = note;
    voice.channel = channel & 15;
    voice.velocity = velocity;
    voice.held = true;
    voice.sustained = false;
    voice.order = ++startCounter;
    voice.targetPitch = keyTunings.current().pitch[(size_t) (note & 127)];
    voice.startedSinceUpdate = true;

    if (! (glide && wasSounding && params.glid > 0.0f))
        voice.pitch = voice.targetPitch;

    if (legato)
    {
        for (auto* env : { &voice.ampEnv, &voice.modEnv2, &voice.modEnv3 })
            if (env->state == Env::idle || env->state == Env::release)
                env->state = Env::attack;
        return;
    }

    const auto c = static_cast<uint32_t> (startCounter);
    voice.noteRandom = 2.0f * rg::unitHash (c * 0x9E3779B1u) - 1.0f;

    if (! wasSounding)
    {
        const uint32_t s = 31u * c;
        for (uint32_t i = 0; i < kMaxUnison; ++i)
        {
            voice.phaseA[i] = params.a_uni >= 2 ? rg::unitHash (s + i) : 0.0;
            voice.phaseB[i] = params.b_uni >= 2 ? rg::unitHash (s + 7 + i) : 0.0;
        }
        voice.hubPhase = 0.0;
        voice.previousB = 0.0f;
        voice.filter1.clear();
        voice.filter2.clear();
    }

    if (params.lfo1_om)
    {
        voice.lfo1.phase = 0.0f;
        voice.lfo1.rng = rg::lowbias32 (c);
    }
    if (params.lfo2_om)
    {
        voice.lfo2.phase = 0.0f;
        voice.lfo2.rng = rg::lowbias32 (c + 1);
    }

    // From the current levels: a stolen voice does not jump to zero.
    for (auto* env : { &voice.ampEnv, &voice.modEnv2, &voice.modEnv3 })
        env->state = Env::attack;
}
} // namespace tb
