/*
 * Lets JACK serve as a framework audio device type without linking libjack: the library is opened
 * with dlopen and every entry point is looked up once. scanForDevices opens a short-lived client
 * and lists the other clients that own audio inputs. createDevice builds a Device, whose
 * constructor connects its own client at once. open activates that client and wires its two
 * outputs to the chosen client's inputs. On JACK's thread, process zeroes the outputs, passes
 * incoming MIDI to the type's queue and runs the framework callback. start and stop swap that
 * callback atomically. A server shutdown sets a flag and posts a message that rescans the type and
 * notifies the manager.
 */
#include "devices/JackAudio.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace tb
{
namespace
{
/** libjack, opened at the first use. Every entry point is null when the library or the entry
    is missing, and loaded() says whether all of them were found. */
struct JackLibrary
{
    // RTLD_NOW resolves everything at load time. The && chain stops at the first missing symbol,
    // leaving that pointer and all later ones null and complete false.
    JackLibrary()
    {
        handle = dlopen ("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        complete = load (clientOpen, "jack_client_open") && load (clientClose, "jack_client_close")
                && load (activate, "jack_activate") && load (deactivate, "jack_deactivate")
                && load (portRegister, "jack_port_register") && load (portGetBuffer, "jack_port_get_buffer")
                && load (portName, "jack_port_name") && load (connect, "jack_connect")
                && load (getPorts, "jack_get_ports") && load (free, "jack_free")
                && load (getSampleRate, "jack_get_sample_rate") && load (getBufferSize, "jack_get_buffer_size")
                && load (setProcessCallback, "jack_set_process_callback")
                && load (onInfoShutdown, "jack_on_info_shutdown") && load (setXrunCallback, "jack_set_xrun_callback")
                && load (portLatencyRange, "jack_port_get_latency_range")
                && load (midiEventCount, "jack_midi_get_event_count") && load (midiEventGet, "jack_midi_event_get")
                && load (setErrorFunction, "jack_set_error_function") && load (setInfoFunction, "jack_set_info_function");
        if (complete)
        {
            // libjack prints every failed connection attempt, including the expected one of a
            // scan with no server running; the device reports what matters itself.
            setErrorFunction ([] (const char*) {});
            // The lambdas capture nothing, so they convert to the plain function pointers these
            // setters take.
            setInfoFunction ([] (const char*) {});
        }
    }

    bool loaded() const noexcept { return complete; }

    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_deactivate) deactivate = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_port_name) portName = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_get_ports) getPorts = nullptr;
    decltype (&::jack_free) free = nullptr;
    decltype (&::jack_get_sample_rate) getSampleRate = nullptr;
    decltype (&::jack_get_buffer_size) getBufferSize = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_on_info_shutdown) onInfoShutdown = nullptr;
    decltype (&::jack_set_xrun_callback) setXrunCallback = nullptr;
    decltype (&::jack_port_get_latency_range) portLatencyRange = nullptr;
    decltype (&::jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&::jack_midi_event_get) midiEventGet = nullptr;
    decltype (&::jack_set_error_function) setErrorFunction = nullptr;
    decltype (&::jack_set_info_function) setInfoFunction = nullptr;

private:
    void* handle = nullptr;
    bool complete = false;

    template <typename Function>
    bool load (Function& function, const char* name)
    {
        void* symbol = dlsym (handle, name);
        // The byte copy below is only sound when both pointer kinds have the same size, so a
        // mismatch fails the build instead.
        static_assert (sizeof (symbol) == sizeof (function));
        std::memcpy (&function, &symbol, sizeof (function)); // a data pointer to a function pointer, as dlsym intends
        return symbol != nullptr;
    }
};

JackLibrary& jack()
{
    // A function-local static: the library is opened on the first call, from any thread, and only
    // once.
    static JackLibrary library;
    return library;
}

/** The ports a list from jack_get_ports names, freed with the list. */
juce::StringArray takePortNames (const char** ports)
{
    juce::StringArray names;
    // A null list means the query failed or found nothing; there is nothing to free.
    if (ports == nullptr)
        return names;
    for (auto** port = ports; *port != nullptr; ++port)
        names.add (juce::String::fromUTF8 (*port));
    // The names were copied into juce::Strings above, so the returned array stays valid after the
    // list is freed.
    jack().free (ports);
    return names;
}

/** The audio inputs of the client named destination, in the server's order. */
juce::StringArray inputsOf (jack_client_t* client, const juce::String& destination)
{
    // Filtered here rather than by the server's pattern, so that no client name is read as one.
    const auto prefix = destination + ":";
    juce::StringArray inputs;
    // For destination "system", "system:playback_1" is kept but "system2:playback_1" is not,
    // because the colon is part of the prefix.
    for (const auto& port : takePortNames (jack().getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)))
        if (port.startsWith (prefix))
            inputs.add (port);
    return inputs;
}
} // namespace

class JackDeviceType::Device final : public juce::AudioIODevice
{
public:
    // Connecting in the constructor lets the device report the server's real rate and buffer size
    // before open. On failure client stays null and lastError says why.
    Device (JackDeviceType& owner, const juce::String& outputName)
        : juce::AudioIODevice (outputName, "JACK"), type (&owner), midi (owner.midi)
    {
        connectClient();
    }

    ~Device() override
    {
        close();
        closeClient();
    }

    // JACK fixes the rate and block size for every client, so the device offers only the server's
    // values and open ignores the requested ones.
    juce::StringArray getOutputChannelNames() override { return { "out_1", "out_2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
    {
        close();
        // A client the server dropped is useless, so it is replaced before reopening.
        if (client == nullptr || serverGone.load())
        {
            closeClient();
            connectClient();
            if (client == nullptr)
                return lastError;
        }

        activeOutputs = outputChannels;
        // Only outputs 0 and 1 exist, so higher bits are cleared: a request of 0b111 becomes
        // 0b011.
        activeOutputs.setRange (2, activeOutputs.getHighestBit() + 1, false);
        // All callbacks are installed before activation, since JACK may call process as soon as
        // the client is active.
        jack().setProcessCallback (client, &Device::processCallback, this);
        jack().onInfoShutdown (client, &Device::shutdownCallback, this);
        jack().setXrunCallback (client, &Device::xrunCallback, this);
        if (jack().activate (client) != 0)
            return lastError = "JACK would not activate the client";
        active = true;

        const auto destinations = inputsOf (client, getName());
        // out_1 goes to the destination's first input and out_2 to its second; a destination with
        // a single input gets only out_1. A failed connect is not reported.
        for (int channel = 0; channel < 2 && channel < destinations.size(); ++channel)
            if (activeOutputs[channel])
                jack().connect (client, jack().portName (outputs[channel]), destinations[channel].toRawUTF8());

        // The type is held weakly, so a destroyed type is simply not told.
        if (type != nullptr)
            type->deviceOpened();
        lastError.clear();
        return {};
    }

    void close() override
    {
        stop();
        // A client whose server vanished is not deactivated, for the same reason closeClient does
        // not close it.
        if (active && ! serverGone.load())
            jack().deactivate (client);
        active = false;
        // Notes the port started would otherwise sound on when the processor plays again.
        midi.endAllNotes();
    }

    bool isOpen() override { return active; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // Starting with the callback already installed changes nothing.
        if (! active || newCallback == callback.load())
            return;
        // The new callback is prepared before the exchange, so the audio thread never calls it
        // unprepared.
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        auto* previous = callback.exchange (newCallback);
        // The process callback reads the pointer once per cycle; waiting out a cycle in progress
        // lets the previous callback stop without the audio thread ever taking a lock.
        while (processing.load())
            std::this_thread::yield();
        if (previous != nullptr)
            previous->audioDeviceStopped();
    }

    void stop() override
    {
        // Cleared first, so no new cycle picks up the callback while it is being stopped.
        auto* previous = callback.exchange (nullptr);
        while (processing.load())
            std::this_thread::yield();
        if (previous != nullptr)
            previous->audioDeviceStopped();
    }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getXRunCount() const noexcept override { return xruns.load(); }

    // Reports the largest playback latency the server gives for out_1.
    int getOutputLatencyInSamples() override
    {
        if (client == nullptr || serverGone.load())
            return 0;
        jack_latency_range_t range {};
        jack().portLatencyRange (outputs[0], JackPlaybackLatency, &range);
        return static_cast<int> (range.max);
    }

    int getInputLatencyInSamples() override { return 0; }

private:
    juce::WeakReference<JackDeviceType> type;
    // Refers to the queue owned by the type; the device does not own it.
    LiveMidiQueue& midi;
    jack_client_t* client = nullptr;
    jack_port_t* outputs[2] {};
    jack_port_t* midiInput = nullptr;
    // Placeholders used until connectClient reads the server's values.
    double sampleRate = 48000.0;
    int bufferSize = 512;
    juce::BigInteger activeOutputs;
    juce::String lastError;
    bool active = false;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> processing { false }, serverGone { false };
    std::atomic<int> xruns { 0 };

    void closeClient()
    {
        // After its server went away, libjack has already torn the client down: closing it
        // again crashes inside the library, so what is left of it is left.
        if (client != nullptr && ! serverGone.load())
            jack().clientClose (client);
        client = nullptr;
    }

    void connectClient()
    {
        // Cleared first so a flag left by the previous client's shutdown does not mark the new one
        // as dead.
        serverGone = false;
        if (! jack().loaded())
        {
            lastError = "The JACK library (libjack) is not installed";
            return;
        }
        jack_status_t status {};
        // JackNoStartServer makes opening fail when no server runs instead of launching one.
        client = jack().clientOpen (kClientName, JackNoStartServer, &status);
        if (client == nullptr)
        {
            lastError = "No JACK server is running";
            return;
        }
        outputs[0] = jack().portRegister (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
        outputs[1] = jack().portRegister (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
        midiInput = jack().portRegister (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
        // Any refused port closes the whole client, so no half-registered client remains.
        if (outputs[0] == nullptr || outputs[1] == nullptr || midiInput == nullptr)
        {
            jack().clientClose (client);
            client = nullptr;
            lastError = "JACK refused the program's ports";
            return;
        }
        sampleRate = jack().getSampleRate (client);
        bufferSize = static_cast<int> (jack().getBufferSize (client));
    }

    static int processCallback (jack_nframes_t frames, void* self)
    {
        // Returning 0 tells JACK the client stays in the graph.
        static_cast<Device*> (self)->process (frames);
        return 0;
    }

    // Runs on JACK's real-time thread. Both buffers are zeroed every cycle, so an inactive channel
    // or a stopped device outputs silence. Active buffers are packed: with only output 2 active,
    // channels[0] is out_2's buffer and numChannels is 1. MIDI is read only while a callback
    // exists, so events arriving while stopped are discarded by JACK at the end of the cycle.
    void process (jack_nframes_t frames) noexcept
    {
        processing.store (true);
        auto* const current = callback.load();

        float* channels[2] {};
        int numChannels = 0;
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = static_cast<float*> (jack().portGetBuffer (outputs[channel], frames));
            std::fill (samples, samples + frames, 0.0f);
            if (activeOutputs[channel])
                channels[numChannels++] = samples;
        }

        if (current != nullptr)
        {
            receiveMidi (frames);
            current->audioDeviceIOCallbackWithContext (nullptr, 0, channels, numChannels, static_cast<int> (frames), {});
        }
        processing.store (false);
    }

    // Keeps only channel messages of one to three bytes, statuses 0x80 to 0xEF; event.time is the
    // frame offset inside this cycle. If push returns false for a note-off, every note is ended so
    // the dropped note-off leaves nothing sounding.
    void receiveMidi (jack_nframes_t frames) noexcept
    {
        void* buffer = jack().portGetBuffer (midiInput, frames);
        const auto count = jack().midiEventCount (buffer);
        for (uint32_t index = 0; index < count; ++index)
        {
            jack_midi_event_t event {};
            if (jack().midiEventGet (&event, buffer, index) != 0 || event.size < 1 || event.size > 3)
                continue; // system exclusive and the like play nothing here
            const uint8_t status = event.buffer[0];
            if (status < 0x80 || status >= 0xF0)
                continue;
            // Missing data bytes read as 0: program change 0xC0 0x05 gives data2 0.
            const uint8_t data1 = event.size > 1 ? event.buffer[1] : 0;
            const uint8_t data2 = event.size > 2 ? event.buffer[2] : 0;
            // A note-on with velocity 0, such as 0x90 0x40 0x00, counts as a note-off.
            const bool isNoteOff = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0);
            if (! midi.push (status, data1, data2, event.time) && isNoteOff)
                midi.endAllNotes();
        }
    }

    static int xrunCallback (void* self)
    {
        // Called from a JACK thread; the atomic lets getXRunCount read the count from any thread.
        ++static_cast<Device*> (self)->xruns;
        return 0;
    }

    // Runs on a JACK thread, so it only sets the flag and posts the rest. The posted lambda holds
    // its own copy of the weak reference, so a type destroyed before the message runs is skipped.
    static void shutdownCallback (jack_status_t, const char* reason, void* self)
    {
        auto& device = *static_cast<Device*> (self);
        device.serverGone = true;
        // The manager learns it on the message thread, through the type's device list.
        juce::MessageManager::callAsync ([type = device.type, why = juce::String::fromUTF8 (reason)] {
            if (auto* owner = type.get())
                owner->serverWentAway (why);
        });
    }

    JUCE_DECLARE_NON_COPYABLE (Device)
};

JackDeviceType::JackDeviceType() : juce::AudioIODeviceType ("JACK") {}

JackDeviceType::~JackDeviceType()
{
    // Invalidates every weak reference to the type, including those held by devices and pending
    // shutdown messages, before the members are destroyed.
    masterReference.clear();
}

// The list is cleared first, so without the library or a server the type lists no device. The scan
// client's name differs from the device client's, so it does not collide with an open device.
// Ports "system:playback_1" and "system:playback_2" give the single name "system"; the program's
// own client is left out.
void JackDeviceType::scanForDevices()
{
    outputNames.clear();
    if (! jack().loaded())
        return;
    jack_status_t status {};
    auto* client = jack().clientOpen ("KVARNEL-scan", JackNoStartServer, &status);
    if (client == nullptr)
        return;
    for (const auto& port : takePortNames (jack().getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)))
    {
        const auto owner = port.upToFirstOccurrenceOf (":", false, false);
        if (owner != kClientName)
            outputNames.addIfNotAlreadyThere (owner);
    }
    jack().clientClose (client);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray() : outputNames;
}

int JackDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    // Prefers "system"; when it is absent, indexOf gives -1 and the first name is chosen.
    return forInput ? -1 : std::max (0, outputNames.indexOf ("system"));
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device == nullptr || asInput ? -1 : outputNames.indexOf (device->getName());
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String&)
{
    // Only names from the last scan are accepted, so a device vanished since then is not created.
    if (outputDeviceName.isEmpty() || ! outputNames.contains (outputDeviceName))
        return nullptr;
    return new Device (*this, outputDeviceName);
}

JackDeviceType& offerJack (juce::AudioDeviceManager& manager, std::atomic<LiveMidiQueue*>& portMidi)
{
    manager.getAvailableDeviceTypes(); // creates the framework's own types first
    auto type = std::make_unique<JackDeviceType>();
    auto& jackType = *type;
    jackType.scanForDevices();
    // The reference stays valid after the move below, because moving the unique_ptr hands over
    // ownership without relocating the object.
    portMidi.store (&jackType.midiReceived());
    manager.addAudioDeviceType (std::move (type));
    return jackType;
}

void JackDeviceType::serverWentAway (const juce::String& reason)
{
    // A shutdown with an empty reason still leaves a non-empty lostReason, so the lost server is
    // reported.
    lostReason = reason.isNotEmpty() ? reason : juce::String ("the JACK server stopped");
    // The device is no longer listed, so the manager closes it and finds no other.
    scanForDevices();
    // Listeners are told after the rescan, so they see the list without the lost device.
    callDeviceChangeListeners();
}
} // namespace tb
