// The standalone's audio devices as its settings dialog offers them: JACK beside ALSA, played
// through the framework's device manager into a real JACK server (with-jackd.sh starts one),
// and listed but harmless where no server runs.

#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cmath>

namespace
{
/** A JACK client of the test's own that measures what reaches its two inputs. */
struct CaptureClient
{
    CaptureClient()
    {
        client = jack_client_open ("kvarnel-capture", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            inputs[i] = jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &CaptureClient::process, this);
        jack_activate (client);
    }

    ~CaptureClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    static int process (jack_nframes_t frames, void* self)
    {
        auto& capture = *static_cast<CaptureClient*> (self);
        float peak = capture.peak.load();
        for (auto* port : capture.inputs)
        {
            const auto* samples = static_cast<const float*> (jack_port_get_buffer (port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                peak = std::max (peak, std::abs (samples[i]));
        }
        capture.peak = peak;
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] {};
    std::atomic<float> peak { 0.0f };
};

juce::StringArray deviceTypeNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    return names;
}

/** Waits up to a time for a condition, polling. */
template <typename Condition>
bool eventually (Condition condition, int milliseconds = 3000)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (condition())
            return true;
        juce::Thread::sleep (10);
    }
    return condition();
}
} // namespace

TEST (JackServer, TheStandalonesDeviceManagerPlaysANoteIntoItsOwnPorts)
{
    juce::AudioDeviceManager manager;
    const auto types = deviceTypeNames (manager);
    ASSERT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");

    manager.setCurrentAudioDeviceType ("JACK", true);
    auto* jack = manager.getCurrentDeviceTypeObject();
    ASSERT_NE (jack, nullptr);
    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);
    ASSERT_TRUE (outputs.contains ("system")) << outputs.joinIntoString (", ");

    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "system";
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.setRange (0, 2, true);
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    KvarnelProcessor processor;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    manager.addAudioCallback (&player);

    juce::ChildProcess lsp;
    ASSERT_TRUE (lsp.start ("jack_lsp"));
    const auto ports = lsp.readAllProcessOutput();
    EXPECT_TRUE (ports.contains ("KVARNEL:out_1") && ports.contains ("KVARNEL:out_2")) << ports;

    CaptureClient capture;
    ASSERT_NE (capture.client, nullptr);
    ASSERT_EQ (jack_connect (capture.client, "KVARNEL:out_1", "kvarnel-capture:in_1"), 0);
    ASSERT_EQ (jack_connect (capture.client, "KVARNEL:out_2", "kvarnel-capture:in_2"), 0);
    juce::Thread::sleep (200);
    EXPECT_LT (capture.peak.load(), 1e-6f) << "silence before a note";

    auto now = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
    player.getMidiMessageCollector().addMessageToQueue (juce::MidiMessage::noteOn (1, 60, 0.9f).withTimeStamp (now()));
    EXPECT_TRUE (eventually ([&] { return capture.peak.load() > 0.05f; })) << "peak " << capture.peak.load();
    player.getMidiMessageCollector().addMessageToQueue (juce::MidiMessage::noteOff (1, 60).withTimeStamp (now()));

    manager.removeAudioCallback (&player);
    player.setProcessor (nullptr);
    manager.closeAudioDevice();
}

TEST (NoJackServer, JackIsListedFindsNothingAndNeverHangs)
{
    const auto started = juce::Time::getMillisecondCounter();
    juce::AudioDeviceManager manager;
    ASSERT_TRUE (deviceTypeNames (manager).contains ("JACK"));
    manager.setCurrentAudioDeviceType ("JACK", true);
    auto* jack = manager.getCurrentDeviceTypeObject();
    ASSERT_NE (jack, nullptr);
    jack->scanForDevices();
    EXPECT_TRUE (jack->getDeviceNames (false).isEmpty());

    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "system";
    EXPECT_NE (manager.setAudioDeviceSetup (setup, true), juce::String()) << "opening says why it cannot";
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
}
