// The standalone's JACK device as its settings dialog offers it, against real servers (Debian's
// jackd with its dummy backend): played through its MIDI port, measured at its output ports,
// listed but harmless where no server runs, and reconnected after its server went away.

#include "../EditorHarness.h"
#include "../RealtimeProbe.h"
#include "PluginProcessor.h"
#include "devices/JackAudio.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** A JACK client of the test's own: two audio inputs that measure what reaches them, and a MIDI
    output that sends what the test queues at the start of its next cycle. */
struct TestClient
{
    TestClient()
    {
        client = jack_client_open ("kvarnel-test", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            inputs[i] = jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        midiOut = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, &TestClient::process, this);
        jack_on_shutdown (client, [] (void* self) { static_cast<TestClient*> (self)->serverGone = true; }, this);
        jack_activate (client);
    }

    ~TestClient()
    {
        if (client != nullptr && ! serverGone) // libjack has torn down a client whose server went away
            jack_client_close (client);
    }

    /** Connects the program's ports to the test's; true when every connection was made. */
    bool connectTo (const char* program)
    {
        const auto port = [&] (const char* name) { return std::string (program) + ":" + name; };
        return jack_connect (client, port ("out_1").c_str(), "kvarnel-test:in_1") == 0
            && jack_connect (client, port ("out_2").c_str(), "kvarnel-test:in_2") == 0
            && jack_connect (client, "kvarnel-test:midi_out", port ("midi_in").c_str()) == 0;
    }

    static int process (jack_nframes_t frames, void* self)
    {
        auto& test = *static_cast<TestClient*> (self);
        float peak = test.peak.load();
        for (auto* port : test.inputs)
        {
            const auto* samples = static_cast<const float*> (jack_port_get_buffer (port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                peak = std::max (peak, std::abs (samples[i]));
        }
        test.peak = peak;

        void* midi = jack_port_get_buffer (test.midiOut, frames);
        jack_midi_clear_buffer (midi);
        test.toSend.drain ([midi] (const uint8_t* bytes, int size) { jack_midi_event_write (midi, 0, bytes, static_cast<size_t> (size)); });
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] {};
    jack_port_t* midiOut = nullptr;
    std::atomic<float> peak { 0.0f };
    std::atomic<bool> serverGone { false };
    tb::LiveMidiQueue toSend;
};

/** A private JACK server (the dummy backend) that the test starts and stops itself. */
struct Server
{
    explicit Server (const char* name)
    {
        const char* arguments[] = { "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256", nullptr };
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "jackd", &quiet, nullptr, const_cast<char**> (arguments), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&quiet);
    }

    ~Server() { stop(); }

    bool ready() const
    {
        for (int tries = 0; pid != 0 && tries < 100; ++tries)
        {
            if (auto* probe = jack_client_open ("kvarnel-probe", JackNoStartServer, nullptr))
            {
                jack_client_close (probe);
                return true;
            }
            juce::Thread::sleep (50);
        }
        return false;
    }

    void stop()
    {
        if (pid == 0)
            return;
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        pid = 0;
    }

    pid_t pid = 0;
};

juce::StringArray deviceTypeNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    return names;
}

/** Waits up to a time for a condition, running the message loop meanwhile. */
template <typename Condition>
bool eventually (Condition condition, int milliseconds = 3000)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (condition())
            return true;
        pumpMessages (10);
    }
    return condition();
}

/** Opens the JACK device that plays into the server's own "system" client. */
juce::String openSystem (juce::AudioDeviceManager& manager)
{
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "system";
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.setRange (0, 2, true);
    return manager.setAudioDeviceSetup (setup, true);
}

/** Plays a note into the program's MIDI port and says whether it was heard at its outputs. */
bool playsANote (TestClient& test)
{
    test.peak = 0.0f;
    juce::Thread::sleep (200);
    if (test.peak.load() > 1e-6f)
    {
        ADD_FAILURE() << "sound before any note: " << test.peak.load();
        return false;
    }
    test.toSend.push (0x90, 60, 110);
    const bool heard = eventually ([&] { return test.peak.load() > 0.05f; });
    test.toSend.push (0x80, 60, 0);
    return heard;
}

/** The processor and the player of the standalone, on a manager that offers JACK. */
struct Standalone
{
    Standalone()
    {
        player.setProcessor (&processor);
        manager.addAudioCallback (&player);
    }

    ~Standalone()
    {
        manager.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        manager.closeAudioDevice();
    }

    juce::AudioDeviceManager manager;
    KvarnelProcessor processor;
    juce::AudioProcessorPlayer player;
    tb::JackDeviceType& jack = tb::offerJack (manager, processor.face().portMidi);
};
} // namespace

TEST (JackServer, ANoteIntoTheProgramsMidiPortSoundsAtItsOutputPorts)
{
    Standalone standalone;
    const auto types = deviceTypeNames (standalone.manager);
    ASSERT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");

    standalone.manager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_TRUE (standalone.jack.getDeviceNames (false).contains ("system")) << standalone.jack.getDeviceNames (false).joinIntoString (", ");
    ASSERT_EQ (openSystem (standalone.manager), juce::String());

    juce::ChildProcess lsp;
    ASSERT_TRUE (lsp.start ("jack_lsp"));
    const auto ports = lsp.readAllProcessOutput();
    for (const char* port : { "KVARNEL:out_1", "KVARNEL:out_2", "KVARNEL:midi_in" })
        EXPECT_TRUE (ports.contains (port)) << port << " in\n" << ports;
    EXPECT_TRUE (ports.contains ("system:playback_1")) << "the server's own outputs";

    TestClient test;
    ASSERT_NE (test.client, nullptr);
    ASSERT_TRUE (test.connectTo ("KVARNEL"));
    EXPECT_TRUE (playsANote (test)) << "peak " << test.peak.load();
}

TEST (JackServer, ItsCycleNeverAllocatesFreesOrLocks)
{
    // A callback that does nothing but probe its thread from its first cycle on, so that what
    // is counted is the device's own work: its buffers, its MIDI port, its hand-over.
    struct ProbingCallback final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int, const juce::AudioIODeviceCallbackContext&) override
        {
            realtime::probing() = true;
            ++cycles;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
        std::atomic<int> cycles { 0 };
    } callback;

    // The device alone: a device manager takes a lock of its own in every cycle.
    tb::JackDeviceType jack;
    jack.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (jack.createDevice ("system", {}));
    ASSERT_NE (device, nullptr);
    juce::BigInteger stereo;
    stereo.setRange (0, 2, true);
    ASSERT_EQ (device->open ({}, stereo, 48000.0, 256), juce::String());
    device->start (&callback);
    TestClient test;
    ASSERT_TRUE (test.connectTo ("KVARNEL"));
    ASSERT_TRUE (eventually ([&] { return callback.cycles.load() > 20; }));

    realtime::resetCounts();
    const int before = callback.cycles.load();
    for (uint8_t note = 40; note < 100; ++note)
    {
        test.toSend.push (0x90, note, 100);
        test.toSend.push (0x80, note, 0);
        juce::Thread::sleep (5);
    }
    EXPECT_TRUE (eventually ([&] { return callback.cycles.load() > before + 100; }));
    EXPECT_EQ (realtime::allocations.load(), 0);
    EXPECT_EQ (realtime::frees.load(), 0);
    EXPECT_EQ (realtime::locks.load(), 0);

    // The port's notes reached the queue the processor reads; nothing read it here.
    int received = 0;
    jack.midiReceived().drain ([&] (const uint8_t*, int) { ++received; });
    EXPECT_GT (received, 0);
    device->close();
}

TEST (NoJackServer, JackIsListedFindsNothingAndNeverHangs)
{
    const auto started = juce::Time::getMillisecondCounter();
    Standalone standalone;
    ASSERT_TRUE (deviceTypeNames (standalone.manager).contains ("JACK"));
    standalone.manager.setCurrentAudioDeviceType ("JACK", true);
    EXPECT_TRUE (standalone.jack.getDeviceNames (false).isEmpty());
    EXPECT_NE (openSystem (standalone.manager), juce::String()) << "opening says why it cannot";
    EXPECT_EQ (standalone.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
}

TEST (JackServerGoesAway, TheDeviceClosesSaysWhyAndReconnectsWhenChosenAgain)
{
    const auto name = "kvarnel-away-" + std::to_string (getpid());
    setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    Standalone standalone;
    {
        Server server (name.c_str());
        ASSERT_TRUE (server.ready());
        standalone.manager.setCurrentAudioDeviceType ("JACK", true);
        standalone.jack.scanForDevices();
        ASSERT_EQ (openSystem (standalone.manager), juce::String());
        TestClient test;
        ASSERT_TRUE (test.connectTo ("KVARNEL"));
        ASSERT_TRUE (playsANote (test));
        EXPECT_TRUE (standalone.jack.serverLost().isEmpty());

        server.stop();
        EXPECT_TRUE (eventually ([&] { return standalone.manager.getCurrentAudioDevice() == nullptr; }))
            << "the manager let go of the lost device";
        EXPECT_TRUE (standalone.jack.serverLost().isNotEmpty()) << "and the type remembers why";
        EXPECT_EQ (standalone.manager.getCurrentDeviceTypeObject(), &standalone.jack) << "no silent move to another type";
    }

    Server again (name.c_str());
    ASSERT_TRUE (again.ready());
    standalone.jack.scanForDevices(); // as the settings dialog does when it opens
    ASSERT_EQ (openSystem (standalone.manager), juce::String());
    EXPECT_TRUE (standalone.jack.serverLost().isEmpty());
    TestClient test;
    ASSERT_TRUE (test.connectTo ("KVARNEL"));
    EXPECT_TRUE (playsANote (test)) << "peak " << test.peak.load();
    standalone.manager.closeAudioDevice();
}
