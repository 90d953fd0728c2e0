#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "ui/StandaloneEditor.h"

#include "HostTiming.h"
#include "ParameterLayout.h"
#include "sounds/PluginState.h"
#include "sounds/Presets.h"
#include "sounds/SoundVariation.h"
#include "sprak/Sprak.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace
{
constexpr int kMinChunk = 64;

/** The normalised value that gives back exactly this real value in the parameter tree, where
    one exists. The tree keeps from(to(from(n))) for a normalised n (the parameter stores the
    real value, the tree re-reads it normalised), and on a skewed range that can land a few
    rounding steps from a direct conversion; the neighbours are tried too, so that undo and
    state restore bring back every bit. */
float normalisedFor (const juce::RangedAudioParameter& parameter, float value)
{
    auto reached = [&parameter] (float normalised) {
        return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised)));
    };
    const float direct = parameter.convertTo0to1 (value);
    if (reached (direct) == value)
        return direct;
    float below = direct, above = direct;
    for (int step = 0; step < 16; ++step)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
        if (reached (below) == value)
            return below;
        if (reached (above) == value)
            return above;
    }
    return direct;
}

/** A stored number: a numeric value, or text that is one finite number and nothing else.
    Anything else (empty, "abc", "1x", "inf") is no value, so that it never reads as 0. */
std::optional<double> storedNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return std::isfinite (static_cast<double> (value)) ? std::optional<double> (value) : std::nullopt;
    if (! value.isString())
        return std::nullopt;
    auto text = value.toString().trim();
    if (text.startsWithChar ('+'))
        text = text.substring (1);
    const auto utf8 = text.toStdString();
    double number = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), number);
    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (number))
        return std::nullopt;
    return number;
}

} // namespace

KvarnelProcessor::KvarnelProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KVARNEL", tb::createLayout()),
      paramCache (apvts),
      midiLearn (apvts, sprak::installningsfil())
{
    synth.heldNotes.reserve (128);

    const auto firstCategory = tb::presetCategories()[0];
    const auto& catalogue = tb::presets();
    const auto start = std::find_if (
        catalogue.begin(), catalogue.end(), [&] (const tb::Preset& p) { return p.category == firstCategory; });
    applyPreset (static_cast<int> (std::distance (catalogue.begin(), start)));
    undoHistory.clear();
    undoDepth = 0;
}

KvarnelProcessor::~KvarnelProcessor() = default;

const juce::String KvarnelProcessor::getName() const { return "KVARNEL"; }

void KvarnelProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    chunkSize = std::max (samplesPerBlock, kMinChunk);
    synth.prepare (sampleRate, chunkSize);
    setLatencySamples (tb::Limiter::kLookAhead);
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

    liveMidi.drain ([this] (const juce::uint8* data, int numBytes) { handleMidiEvent (data, numBytes); });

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

bool KvarnelProcessor::queueLiveMidi (const juce::MidiMessage& message) noexcept
{
    if (! message.isNoteOnOrOff() || message.getRawDataSize() != 3)
        return false;
    const auto* data = message.getRawData();
    return liveMidi.push (data[0], data[1], data[2]);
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
            else
                midiLearn.handleController (data1, data2);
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

void KvarnelProcessor::noteOn (int note, float velocity) noexcept { synth.noteOn (params, note, velocity); }

void KvarnelProcessor::noteOff (int note) noexcept { synth.noteOff (params, note); }

void KvarnelProcessor::setSustain (bool down) noexcept { synth.setSustain (down); }

void KvarnelProcessor::resetVoices() noexcept { synth.resetVoices(); }

double KvarnelProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool KvarnelProcessor::acceptsMidi() const { return true; }
bool KvarnelProcessor::producesMidi() const { return false; }
bool KvarnelProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KvarnelProcessor::createEditor()
{
    if (wrapperType == wrapperType_Standalone)
        return new StandaloneEditor (*this);
    return new KvarnelEditor (*this);
}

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
    writeValues (preset);
    currentPreset.exchange (index);
    setNames (preset.name, preset.macroNames);
    ++presetGeneration;
}

void KvarnelProcessor::setWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void KvarnelProcessor::writeValues (const tb::Preset& preset)
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            setWithGesture (*ranged, ranged->getDefaultValue());

    for (const auto& [id, value] : preset.values)
        if (auto* parameter = apvts.getParameter (id))
            setWithGesture (*parameter, parameter->convertTo0to1 (value));
}

bool KvarnelProcessor::isMacroSlotParameter (const juce::String& id)
{
    if (! id.startsWithChar ('m') || ! id.containsChar ('_') || id.startsWith ("makro"))
        return false;
    const auto source = apvts.getRawParameterValue (id.upToFirstOccurrenceOf ("_", true, false) + "kalla");
    return source != nullptr && source->load() >= static_cast<float> (tb::srcMacro1);
}

juce::String KvarnelProcessor::originName() const
{
    juce::String name;
    {
        const juce::ScopedLock lock (nameLock);
        name = presetName;
    }
    for (const char* suffix : { tb::kSpunSuffix, tb::kRandomSuffix })
        while (name.endsWith (juce::String (" ") + suffix))
            name = name.dropLastCharacters (static_cast<int> (std::strlen (suffix)) + 1);
    return name;
}

void KvarnelProcessor::setSoundSeed (juce::int64 seed)
{
    const juce::ScopedLock sound (soundLock);
    soundRandom.setSeed (seed);
}

void KvarnelProcessor::randomizeSound (const juce::String& group)
{
    if (! tb::groupWords().contains (group))
        return;

    const juce::ScopedLock sound (soundLock);
    pushUndo();

    // Decide which slots belong to a macro before any slot changes.
    juce::StringArray macroSlots;
    for (const auto& range : tb::safeRanges())
        if (tb::inGroup (range.id, group) && isMacroSlotParameter (range.id))
            macroSlots.add (range.id);

    for (const auto& range : tb::safeRanges())
    {
        if (! tb::inGroup (range.id, group) || macroSlots.contains (range.id))
            continue;
        auto* parameter = apvts.getParameter (range.id);
        const float value =
            range.values.empty()
                ? range.lo + soundRandom.nextFloat() * (range.hi - range.lo)
                : static_cast<float> (
                    range.values[(size_t) soundRandom.nextInt (static_cast<int> (range.values.size()))]);
        setWithGesture (*parameter, parameter->convertTo0to1 (value));
    }

    const auto name = originName() + " " + tb::kRandomSuffix;
    juce::String macros[8];
    {
        const juce::ScopedLock lock (nameLock);
        for (int k = 0; k < 8; ++k)
            macros[k] = macroNames[k];
    }
    currentPreset.store (-1);
    setNames (name, macros);
    ++presetGeneration;
}

void KvarnelProcessor::spinSound()
{
    const juce::ScopedLock sound (soundLock);
    const auto& catalogue = tb::presets();
    const auto& origin = catalogue[(size_t) (1 + soundRandom.nextInt (static_cast<int> (catalogue.size()) - 1))];

    pushUndo();
    writeValues (origin);

    // Nudge every value a little; one that lies in the safe range stays there, one outside it
    // (a factory pad's long attack) may only move towards it.
    for (const auto& range : tb::safeRanges())
    {
        if (isMacroSlotParameter (range.id))
            continue;
        auto* parameter = apvts.getParameter (range.id);
        const float current = apvts.getRawParameterValue (range.id)->load();
        float value = current;
        if (range.values.empty())
        {
            const float moved = current + (soundRandom.nextFloat() - 0.5f) * 0.3f * (range.hi - range.lo);
            value = juce::jlimit (std::min (range.lo, current), std::max (range.hi, current), moved);
        }
        else if (soundRandom.nextFloat() < 0.15f)
        {
            value = static_cast<float> (
                range.values[(size_t) soundRandom.nextInt (static_cast<int> (range.values.size()))]);
        }
        if (value != current)
            setWithGesture (*parameter, parameter->convertTo0to1 (value));
    }

    currentPreset.store (-1);
    setNames (origin.name + " " + tb::kSpunSuffix, origin.macroNames);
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
    undoDepth = static_cast<int> (undoHistory.size());
    restoreSound (previous);
}

void KvarnelProcessor::loadSound (const juce::ValueTree& sound)
{
    const juce::ScopedLock guard (soundLock);
    pushUndo();
    restoreSound (sound);
}

void KvarnelProcessor::nameSound (const juce::String& name)
{
    const juce::ScopedLock sound (soundLock);
    {
        const juce::ScopedLock lock (nameLock);
        if (presetName == name)
            return;
        presetName = name;
    }
    currentPreset.store (-1);
    ++presetGeneration;
}

void KvarnelProcessor::pushUndo()
{
    undoHistory.push_back (captureSound());
    if (undoHistory.size() > kMaxUndo)
        undoHistory.erase (undoHistory.begin());
    undoDepth = static_cast<int> (undoHistory.size());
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
        if (const auto value = storedNumber (child["value"]); child.hasProperty ("id") && value.has_value())
            stored[child["id"].toString()] = static_cast<float> (*value);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto found = stored.find (ranged->paramID);
        const bool usable = found != stored.end() && std::isfinite (found->second);
        const float normalised = usable ? normalisedFor (*ranged, found->second) : ranged->getDefaultValue();
        // A value that is already there is left alone: going through a skewed range and back
        // would move it by a rounding step. A switch keeps the host's normalised value as it
        // was set, so one between its two steps reads as off yet is not there.
        if (usable && apvts.getRawParameterValue (ranged->paramID)->load() == found->second)
        {
            const bool switchBetweenSteps = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr
                                            && ranged->getValue() != ranged->convertTo0to1 (found->second);
            if (! switchBetweenSteps)
                continue;
        }
        setWithGesture (*ranged, normalised);
    }

    const auto index = storedNumber (sound.getProperty ("preset"));
    const bool isFactorySound = index.has_value() && *index == std::floor (*index) && *index >= 0.0
                                && *index < static_cast<double> (getNumPrograms());
    currentPreset.store (isFactorySound ? static_cast<int> (*index) : -1);
    juce::String macros[8];
    for (int k = 0; k < 8; ++k)
        macros[k] = sound.getProperty ("makronamn" + juce::String (k + 1)).toString();
    setNames (sound.getProperty ("namn").toString(), macros);
    ++presetGeneration;
}
