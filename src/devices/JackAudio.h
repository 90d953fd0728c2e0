#pragma once

#include "LiveMidi.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace tb
{
/** JACK as the standalone's audio device: one client named after the program, with a stereo
    output pair and a MIDI input whose messages reach midiReceived() on their samples. The JACK
    library is loaded when the type first scans, so a machine without it lists the type and
    finds no device. A server that goes away closes the device, the type remembers why, and
    choosing the device again connects anew. */
class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    JackDeviceType();
    ~JackDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** What the MIDI port received, for the processor to play; it outlives every device. */
    LiveMidiQueue& midiReceived() noexcept { return midi; }

    /** Why the server closed the last device, untranslated; empty once a device opens again.
        Message thread. */
    const juce::String& serverLost() const noexcept { return lostReason; }

    static constexpr const char* kClientName = "KVARNEL";

private:
    class Device;

    LiveMidiQueue midi;
    juce::StringArray outputNames;
    juce::String lostReason;

    void deviceOpened() { lostReason.clear(); }
    void serverWentAway (const juce::String& reason);

    JUCE_DECLARE_WEAK_REFERENCEABLE (JackDeviceType)
    JUCE_DECLARE_NON_COPYABLE (JackDeviceType)
};

/** Adds JACK to a device manager's types, after the framework's own, and lets the processor
    play what its MIDI port receives. The manager owns the type and must outlive the
    processor's playing. */
JackDeviceType& offerJack (juce::AudioDeviceManager& manager, std::atomic<LiveMidiQueue*>& portMidi);
} // namespace tb
