/*
 * Runs the synth behind the plugin. Each block takes one parameter snapshot, then merges MIDI from
 * the live queue, the host buffer and an optional port in sample order. The audio is rendered
 * between events, so every message takes effect at its own sample. handleMidiEvent turns channel
 * messages into synth calls, MPE zone changes from registered parameters and learnt controller
 * moves. processBlock times each render and smooths the result into the DSP load meter the editor
 * reads. Programs, state and editors go through currentSound, savedState and outside.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "StandaloneEditor.h"

#include "HostTiming.h"
#include "ParameterLayout.h"
#include "UserSettings.h"
#include "sounds/Presets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

KvarnelProcessor::KvarnelProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KVARNEL", tb::createLayout()),
      paramCache (apvts),
      learnt (apvts, tb::userSettingsFile())
{
    // 128 notes on each of 16 channels, reserved here rather than during playback.
    synth.heldNotes.reserve (128 * 16);
    currentSound.playOwnTablesThrough (synth.ownTables);
    // followRegisteredParameter acts only on MSB 0, so data entry is ignored until a parameter is
    // chosen.
    rpnMsb.fill (127); // no parameter chosen yet
    rpnLsb.fill (127);
}

KvarnelProcessor::~KvarnelProcessor() = default;

const juce::String KvarnelProcessor::getName() const { return "KVARNEL"; }

void KvarnelProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::ignoreUnused (samplesPerBlock); // the engine renders blocks of any length
    // A project restored in HIGH, or a render the host starts offline, begins in HIGH at once.
    synth.fineTables = quality.fineTables();
    // Quality is set before prepare, which gets the sample rate.
    synth.setQuality (quality.now (isNonRealtime()));
    synth.prepare (sampleRate);
    transportClock.reset();
    // The reported latency is the limiter's look-ahead.
    setLatencySamples (tb::Limiter::kLookAhead);
}

void KvarnelProcessor::releaseResources() {}

void KvarnelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto started = std::chrono::steady_clock::now();
    renderBlock (buffer, midi);

    // The block's share of its own real-time budget, smoothed with a time constant of half a
    // second of audio.
    const double sampleRate = getSampleRate();
    if (sampleRate > 0.0 && buffer.getNumSamples() > 0)
    {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        const double budget = buffer.getNumSamples() / sampleRate;
        const float share = static_cast<float> (spent.count() / budget);
        // For 512 samples at 48 kHz the budget is about 0.0107 s, and with the half second above
        // the smoothing is about 1 − e^−0.0213 ≈ 0.021 per block.
        const float smoothing = 1.0f - std::exp (static_cast<float> (-budget / kLoadSeconds));
        auto& load = synth.meters.dspLoad;
        const float before = load.load (std::memory_order_relaxed);
        load.store (before + (share - before) * smoothing, std::memory_order_relaxed);
    }
}

void KvarnelProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Cleared only if the host hasn't already done so.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    // Parameters are read once per block; every event in the block uses the same snapshot.
    tb::fillParams (paramCache, params);
    synth.setZones (mpeSetting.load());
    synth.fineTables = quality.fineTables();
    synth.setQuality (quality.now (isNonRealtime()));

    const auto transport = transportClock.beginBlock (tb::readHostTiming (getPlayHead()), getSampleRate());

    // Live MIDI has no sample stamp, so it takes effect before anything in this block is rendered.
    liveMidi.drain ([this] (const juce::uint8* data, int numBytes) { handleMidiEvent (data, numBytes); });

    int cursor = 0;
    // Renders from cursor to end with the transport moved to cursor. cursor never goes back, so an
    // event stamped earlier is handled at the current position and renders nothing.
    auto renderUpTo = [&] (int end) {
        if (end > cursor)
        {
            auto from = transport;
            from.sinceOrigin += cursor;
            synth.process (params, from, buffer, cursor, end - cursor);
        }
        cursor = std::max (cursor, end);
    };

    auto* port = portMidi.load (std::memory_order_acquire);
    // Port events stamped before end are played at their own samples, then rendering continues to
    // end.
    auto playUpTo = [&] (int end) {
        if (port != nullptr)
            port->drainBefore (static_cast<uint32_t> (end), [&] (const juce::uint8* data, int numBytes, uint32_t sample) {
                renderUpTo (static_cast<int> (sample));
                handleMidiEvent (data, numBytes);
            });
        renderUpTo (end);
    };

    for (const auto event : midi)
    {
        // Host positions are clamped into the block.
        playUpTo (juce::jlimit (0, numSamples, event.samplePosition));
        handleMidiEvent (event.data, event.numBytes);
    }
    playUpTo (numSamples);
    // Whatever the port stamped past a block the host cut shorter, and the notes it was asked
    // to end, start the next block.
    if (port != nullptr)
        port->drain ([this] (const juce::uint8* data, int numBytes) { handleMidiEvent (data, numBytes); });
    transportClock.endBlock (numSamples);

    // With one output channel the stereo render is scaled by kMonoGain.
    if (buffer.getNumChannels() == 1)
        buffer.applyGain (kMonoGain);
}

void KvarnelProcessor::handleMidiEvent (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1)
        return;

    const int status = data[0];
    const int kind = status & 0xF0;
    // Program change and channel pressure carry one data byte; every other channel message carries
    // two.
    const int expectedBytes = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    if (status < 0x80 || status >= 0xF0 || numBytes < expectedBytes)
        return; // system messages, running status and truncated messages are ignored

    const int data1 = data[1];
    const int data2 = expectedBytes > 2 ? data[2] : 0;
    if (data1 > 0x7F || data2 > 0x7F)
        return; // a data byte with the top bit set is not MIDI

    constexpr float inverse127 = 1.0f / 127.0f;
    // Under MPE each channel is a note's own; otherwise every channel is alike.
    const int channel = status & 0x0F;
    const bool mpe = synth.zones.on;
    // Outside MPE all notes sit on channel 0, so a note-off on any channel matches its note-on.
    const int noteChannel = mpe ? channel : 0;
    const bool member = mpe && synth.zones.isMember (channel);
    switch (kind)
    {
        case 0x90:
            if (data2 != 0)
                noteOn (data1, static_cast<float> (data2) * inverse127, noteChannel);
            else
                noteOff (data1, noteChannel);
            break;
        case 0x80:
            noteOff (data1, noteChannel);
            break;
        case 0xB0:
            followRegisteredParameter (channel, data1, data2);
            // The mod wheel is stored per channel, but only a channel that isn't an MPE member
            // moves the global wheel.
            if (data1 == 1)
            {
                synth.channels.modWheel[(size_t) channel] = static_cast<float> (data2) / 127.0f;
                if (! member)
                    synth.modWheel = static_cast<float> (data2) / 127.0f;
            }
            else if (data1 == 74 && member)
                synth.channels.slide[(size_t) channel] = static_cast<float> (data2) / 127.0f;
            else if (data1 == 64)
                setSustain (data2 >= 64, noteChannel);
            else if (data1 == 120 || data1 == 123)
                resetVoices();
            else
                learnt.handleController (data1, data2);
            break;
        case 0xE0:
        {
            // The two 7-bit bytes form a 14-bit value centred at 8192: 0 gives −1, 8192 gives 0
            // and 16383 gives about +0.9999.
            const float bend = static_cast<float> ((data2 * 128 + data1) - 8192) * (1.0f / 8192.0f);
            synth.channels.bend[(size_t) channel] = bend;
            if (! mpe)
                synth.pitchBend = bend;
            break;
        }
        case 0xA0:
            // Polyphonic aftertouch sets the global pressure and ignores the note number.
            synth.pressure = static_cast<float> (data2) / 127.0f;
            break;
        case 0xD0:
            synth.channels.pressure[(size_t) channel] = static_cast<float> (data1) / 127.0f;
            if (! member)
                synth.pressure = static_cast<float> (data1) / 127.0f;
            break;
        default:
            break;
    }
}

void KvarnelProcessor::followRegisteredParameter (int channel, int controller, int value) noexcept
{
    if (controller == 101)
        rpnMsb[(size_t) channel] = value;
    else if (controller == 100)
        rpnLsb[(size_t) channel] = value;
    // Only data entry (CC 6) with registered parameter MSB 0 changes anything.
    if (controller != 6 || rpnMsb[(size_t) channel] != 0)
        return;
    // The zones are changed on a copy, then both set and stored, because renderBlock reloads them
    // from mpeSetting at every block.
    auto zones = synth.zones;
    // Registered parameter 6 on a manager channel configures a zone, with the data value passed to
    // configure.
    if (rpnLsb[(size_t) channel] == 6 && (channel == tb::MpeZones::kLowerManager || channel == tb::MpeZones::kUpperManager))
    {
        zones.configure (channel, value);
        synth.setZones (zones);
        mpeSetting.store (zones);
    }
    else if (rpnLsb[(size_t) channel] == 0 && zones.isMember (channel))
    {
        (zones.managerOf (channel) == tb::MpeZones::kUpperManager ? zones.upperRange : zones.lowerRange) = static_cast<float> (value);
        synth.setZones (zones);
        mpeSetting.store (zones);
    }
}

void KvarnelProcessor::noteOn (int note, float velocity, int channel) noexcept
{
    synth.noteOn (params, note, velocity, channel);
}

void KvarnelProcessor::noteOff (int note, int channel) noexcept { synth.noteOff (params, note, channel); }

void KvarnelProcessor::setSustain (bool down, int channel) noexcept { synth.setSustain (down, channel); }

void KvarnelProcessor::resetVoices() noexcept { synth.resetVoices(); }

// The tail is infinite, so hosts keep processing after the input ends.
double KvarnelProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool KvarnelProcessor::acceptsMidi() const { return true; }
bool KvarnelProcessor::producesMidi() const { return false; }
bool KvarnelProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KvarnelProcessor::createEditor()
{
    // The standalone gets its own editor; plugin hosts get KvarnelEditor.
    if (wrapperType == wrapperType_Standalone)
        return new StandaloneEditor (outside);
    return new KvarnelEditor (outside);
}

bool KvarnelProcessor::hasEditor() const { return true; }

int KvarnelProcessor::getNumPrograms() { return static_cast<int> (tb::presets().size()); }

int KvarnelProcessor::getCurrentProgram()
{
    // A sound outside the catalogue reports program 0.
    return std::max (currentSound.index(), 0);
}

void KvarnelProcessor::setCurrentProgram (int index) { currentSound.selectProgram (index); }

const juce::String KvarnelProcessor::getProgramName (int index)
{
    const auto& catalogue = tb::presets();
    // An index outside the catalogue has an empty name.
    if (index < 0 || index >= static_cast<int> (catalogue.size()))
        return {};
    return catalogue[(size_t) index].name;
}

// Program names are fixed; renaming is ignored.
void KvarnelProcessor::changeProgramName (int, const juce::String&) {}

void KvarnelProcessor::getStateInformation (juce::MemoryBlock& destData) { savedState.write (destData); }

void KvarnelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    savedState.read (data, sizeInBytes);
}

bool KvarnelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only stereo and mono outputs are accepted.
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}
