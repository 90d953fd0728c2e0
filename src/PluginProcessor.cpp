#include "PluginProcessor.h"

#include "HostTiming.h"
#include "ParameterLayout.h"
#include "sounds/PluginState.h"
#include "sounds/Presets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace
{
constexpr int kLatencySamples = 64; // the output limiter's look-ahead
constexpr int kMinChunk = 64;

enum VoiceMode
{
    poly = 0,
    mono = 1,
    legato = 2
};
} // namespace

KvarnelProcessor::KvarnelProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KVARNEL", tb::createLayout()),
      paramCache (apvts)
{
    synth.heldNotes.reserve (128);

    const auto firstCategory = tb::presetCategories()[0];
    const auto& catalogue = tb::presets();
    const auto start = std::find_if (
        catalogue.begin(), catalogue.end(), [&] (const tb::Preset& p) { return p.category == firstCategory; });
    applyPreset (static_cast<int> (std::distance (catalogue.begin(), start)));
    undoHistory.clear();
}

KvarnelProcessor::~KvarnelProcessor() = default;

const juce::String KvarnelProcessor::getName() const { return "KVARNEL"; }

void KvarnelProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    chunkSize = std::max (samplesPerBlock, kMinChunk);
    synth.prepare (sampleRate, chunkSize);
    setLatencySamples (kLatencySamples);
}

void KvarnelProcessor::releaseResources() {}

void KvarnelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (! buffer.hasBeenCleared())
        buffer.clear();

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    tb::fillParams (paramCache, params);

    const auto timing = tb::readHostTiming (getPlayHead());
    const double sampleRate = getSampleRate();
    const double beatsPerSample = sampleRate > 0.0 ? timing.bpm / 60.0 / sampleRate : 0.0;

    int cursor = 0;
    auto renderUpTo = [&] (int end) {
        tb::forEachChunk (cursor, end, chunkSize, [&] (int start, int count) {
            synth.process (params, timing.bpm, timing.ppqPosition + beatsPerSample * start, buffer, start, count);
        });
        cursor = std::max (cursor, end);
    };

    for (const auto event : midi)
    {
        renderUpTo (juce::jlimit (0, numSamples, event.samplePosition));
        handleMidiEvent (event.data, event.numBytes);
    }
    renderUpTo (numSamples);

    if (buffer.getNumChannels() == 1)
        buffer.applyGain (kMonoGain);
}

void KvarnelProcessor::handleMidiEvent (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1)
        return;

    const int status = data[0];
    const int kind = status & 0xF0;
    const int expectedBytes = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    if (status < 0x80 || status >= 0xF0 || numBytes < expectedBytes)
        return; // system messages, running status and truncated messages are ignored

    const int data1 = data[1];
    const int data2 = expectedBytes > 2 ? data[2] : 0;
    if (data1 > 0x7F || data2 > 0x7F)
        return; // a data byte with the top bit set is not MIDI

    constexpr float inverse127 = 1.0f / 127.0f;
    switch (kind)
    {
        case 0x90:
            if (data2 != 0)
                noteOn (data1, static_cast<float> (data2) * inverse127);
            else
                noteOff (data1);
            break;
        case 0x80:
            noteOff (data1);
            break;
        case 0xB0:
            if (data1 == 1)
                synth.modWheel = static_cast<float> (data2) / 127.0f;
            else if (data1 == 64)
                setSustain (data2 >= 64);
            else if (data1 == 120 || data1 == 123)
                resetVoices();
            break;
        case 0xE0:
            synth.pitchBend = static_cast<float> ((data2 * 128 + data1) - 8192) * (1.0f / 8192.0f);
            break;
        case 0xA0:
            synth.pressure = static_cast<float> (data2) / 127.0f;
            break;
        case 0xD0:
            synth.pressure = static_cast<float> (data1) / 127.0f;
            break;
        default:
            break;
    }
}

void KvarnelProcessor::removeHeldNote (int note) noexcept
{
    auto& held = synth.heldNotes;
    held.erase (std::remove (held.begin(), held.end(), note), held.end());
}

void KvarnelProcessor::noteOn (int note, float velocity) noexcept
{
    removeHeldNote (note);
    synth.heldNotes.push_back (note); // never reallocates: at most 128 distinct notes, reserved

    auto& voices = synth.voices;
    if (params.rostlage == VoiceMode::poly)
    {
        const int n = juce::jlimit (1, tb::kNumVoices, static_cast<int> (params.poly));
        auto choose = [&]() -> tb::Voice& {
            for (int i = 0; i < n; ++i)
                if (voices[(size_t) i].note == note && voices[(size_t) i].isSounding())
                    return voices[(size_t) i];
            for (int i = 0; i < n; ++i)
                if (! voices[(size_t) i].isSounding())
                    return voices[(size_t) i];
            if (n == 1)
                return voices[0];

            auto oldest = [&] (bool releasedOnly) -> tb::Voice* {
                tb::Voice* found = nullptr;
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
        synth.startVoice (params, choose(), note, velocity, false, params.glid > 0.0f);
        return;
    }

    auto& voice = voices[0];
    const bool legatoStart = params.rostlage == VoiceMode::legato && voice.held && voice.isSounding();
    synth.startVoice (params, voice, note, velocity, legatoStart, true);
}

void KvarnelProcessor::noteOff (int note) noexcept
{
    removeHeldNote (note);

    auto releaseOrSustain = [this] (tb::Voice& voice) {
        voice.held = false;
        if (synth.sustainDown)
            voice.sustained = true;
        else
            voice.release();
    };

    auto& voices = synth.voices;
    const bool monophonic = params.rostlage != VoiceMode::poly;

    // Voices other than 0 can still hold this key in MONO and LEGATO when they were started in
    // POLY before the mode changed; they are let go as in POLY so they cannot hang.
    for (size_t i = monophonic ? 1 : 0; i < voices.size(); ++i)
        if (voices[i].note == note && voices[i].held)
            releaseOrSustain (voices[i]);

    if (! monophonic)
        return;

    auto& voice = voices[0];
    if (voice.note != note)
        return;

    if (! synth.heldNotes.empty())
        synth.startVoice (
            params, voice, synth.heldNotes.back(), voice.velocity, params.rostlage == VoiceMode::legato, true);
    else
        releaseOrSustain (voice);
}

void KvarnelProcessor::setSustain (bool down) noexcept
{
    synth.sustainDown = down;
    if (down)
        return;

    for (auto& voice : synth.voices)
    {
        if (voice.sustained)
        {
            voice.sustained = false;
            voice.release();
        }
    }
}

void KvarnelProcessor::resetVoices() noexcept
{
    for (auto& voice : synth.voices)
        voice.silence();
    synth.heldNotes.clear();
}

double KvarnelProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool KvarnelProcessor::acceptsMidi() const { return true; }
bool KvarnelProcessor::producesMidi() const { return false; }
bool KvarnelProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KvarnelProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }

bool KvarnelProcessor::hasEditor() const { return true; }

int KvarnelProcessor::getNumPrograms() { return static_cast<int> (tb::presets().size()); }

int KvarnelProcessor::getCurrentProgram()
{
    const int current = currentPreset.load();
    return current >= 0 && current < getNumPrograms() ? current : 0;
}

void KvarnelProcessor::setCurrentProgram (int index) { applyPreset (index); }

const juce::String KvarnelProcessor::getProgramName (int index)
{
    const auto& catalogue = tb::presets();
    if (index < 0 || index >= static_cast<int> (catalogue.size()))
        return {};
    return catalogue[(size_t) index].name;
}

void KvarnelProcessor::changeProgramName (int, const juce::String&) {}

void KvarnelProcessor::getStateInformation (juce::MemoryBlock& destData) { tb::writeState (*this, destData); }

void KvarnelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    tb::readState (*this, data, sizeInBytes);
}

bool KvarnelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

void KvarnelProcessor::applyPreset (int index)
{
    const auto& catalogue = tb::presets();
    if (index < 0 || index >= static_cast<int> (catalogue.size()))
        return;
    const auto& preset = catalogue[(size_t) index];

    const juce::ScopedLock sound (soundLock);
    pushUndo();

    auto setNormalised = [] (juce::RangedAudioParameter& parameter, float normalised) {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    };

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            setNormalised (*ranged, ranged->getDefaultValue());

    for (const auto& [id, value] : preset.values)
        if (auto* parameter = apvts.getParameter (id))
            setNormalised (*parameter, parameter->convertTo0to1 (value));

    currentPreset.exchange (index);
    setNames (preset.name, preset.macroNames);
    ++presetGeneration;
}

void KvarnelProcessor::previousSound()
{
    const juce::ScopedLock sound (soundLock);
    const int count = getNumPrograms();
    const int current = currentPreset.load();
    applyPreset (current >= 0 && current < count ? (current - 1 + count) % count : count - 1);
}

void KvarnelProcessor::nextSound()
{
    const juce::ScopedLock sound (soundLock);
    const int count = getNumPrograms();
    const int current = currentPreset.load();
    applyPreset (current >= 0 && current < count ? (current + 1) % count : 0);
}

void KvarnelProcessor::undoSound()
{
    const juce::ScopedLock sound (soundLock);
    if (undoHistory.empty())
        return;
    const auto previous = undoHistory.back();
    undoHistory.pop_back();
    restoreSound (previous);
}

void KvarnelProcessor::loadSound (const juce::ValueTree& sound)
{
    const juce::ScopedLock guard (soundLock);
    pushUndo();
    restoreSound (sound);
}

void KvarnelProcessor::pushUndo()
{
    undoHistory.push_back (captureSound());
    if (undoHistory.size() > kMaxUndo)
        undoHistory.erase (undoHistory.begin());
}

void KvarnelProcessor::setNames (const juce::String& name, const juce::String* macros)
{
    const juce::ScopedLock lock (nameLock);
    presetName = name;
    for (int k = 0; k < 8; ++k)
        macroNames[k] = macros[k].isNotEmpty() ? macros[k] : "MAKRO " + juce::String (k + 1);
}

juce::ValueTree KvarnelProcessor::captureSound()
{
    auto state = apvts.copyState();
    // Index and names are read together, so that they always belong to the same sound.
    const juce::ScopedLock lock (nameLock);
    state.setProperty ("preset", currentPreset.load(), nullptr);
    state.setProperty ("namn", presetName, nullptr);
    for (int k = 0; k < 8; ++k)
        state.setProperty ("makronamn" + juce::String (k + 1), macroNames[k], nullptr);
    return state;
}

void KvarnelProcessor::restoreSound (const juce::ValueTree& sound)
{
    const juce::ScopedLock soundGuard (soundLock);

    std::map<juce::String, float> stored;
    for (const auto& child : sound)
        if (child.hasProperty ("id") && child.hasProperty ("value"))
            stored[child["id"].toString()] = static_cast<float> (child["value"]);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto found = stored.find (ranged->paramID);
        const bool usable = found != stored.end() && std::isfinite (found->second);
        const float normalised = usable ? ranged->convertTo0to1 (found->second) : ranged->getDefaultValue();
        // A value that is already there is left alone: going through a skewed range and back
        // would move it by a rounding step.
        if (usable && apvts.getRawParameterValue (ranged->paramID)->load() == found->second)
            continue;
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (normalised);
        ranged->endChangeGesture();
    }

    const int index = sound.getProperty ("preset", -1);
    currentPreset.store (index >= 0 && index < getNumPrograms() ? index : -1);
    juce::String macros[8];
    for (int k = 0; k < 8; ++k)
        macros[k] = sound.getProperty ("makronamn" + juce::String (k + 1)).toString();
    setNames (sound.getProperty ("namn").toString(), macros);
    ++presetGeneration;
}
