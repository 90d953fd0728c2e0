#include "engine/Synth.h"

#include "engine/Random.h"

#include <algorithm>

namespace tb
{
void Synth::prepare (double hostSampleRate, int maximumBlockLength)
{
    maximumBlock = std::max (maximumBlockLength, 64);
    hostRate = static_cast<float> (hostSampleRate);
    internalRate = 2.0f * hostRate;
    bank = TableBank::get();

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
    }

    // Notes are 0 … 127 and each is held at most once, so this never grows on the audio thread.
    heldNotes.reserve (128);
    lfo1.phase = lfo2.phase = 0.0f;
    stepValue = 0.0f;
    prepared = true;
}

void Synth::process (const Params&, double, double, juce::AudioBuffer<float>& output, int start, int num) noexcept
{
    if (! prepared)
        return;

    const int channels = std::min (output.getNumChannels(), 2);
    for (int ch = 0; ch < channels; ++ch)
        output.clear (ch, start, num);

    int32_t sounding = 0;
    for (const auto& voice : voices)
        sounding += voice.isSounding() ? 1 : 0;
    activeVoices.store (sounding, std::memory_order_relaxed);
}

void Synth::startVoice (const Params& params, Voice& voice, int note, float velocity, bool legato, bool glide) noexcept
{
    const bool wasSounding = voice.isSounding();

    voice.note = note;
    voice.velocity = velocity;
    voice.held = true;
    voice.sustained = false;
    voice.order = ++startCounter;
    voice.targetPitch = static_cast<float> (note);

    if (! (glide && wasSounding && params.glid > 0.0f))
        voice.pitch = static_cast<float> (note);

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
