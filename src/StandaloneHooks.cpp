// Built into the standalone application only: tells the editor about the audio device, opens
// the framework's audio and MIDI settings from it, and adds JACK to the devices.
#include "ProcessorFace.h"
#include "devices/JackAudio.h"
#include "StandaloneEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

namespace
{
/** Xft.dpi from the display's X resources as a scale (192 → 2), 1 when none is set; at most 4. */
double xResourcesScale()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1.0;
    double dpi = 0.0;
    if (const char* text = XGetDefault (display, "Xft", "dpi"))
        dpi = std::strtod (text, nullptr);
    XCloseDisplay (display);
    return dpi > 96.0 && dpi <= 4 * 96.0 ? dpi / 96.0 : 1.0;
}

juce::WeakReference<tb::JackDeviceType> jackType;

/** Adds JACK once the application's device manager exists, and opens the JACK device an earlier
    run chose: the framework could not, before JACK was among its types. */
void offerJack (tb::ProcessorFace& face)
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr || jackType != nullptr)
        return;
    jackType = &tb::offerJack (holder->deviceManager, face.portMidi);
    const auto saved = holder->settings != nullptr ? holder->settings->getXmlValue ("audioSetup") : nullptr;
    if (saved != nullptr && saved->getStringAttribute ("deviceType") == jackType->getTypeName())
        holder->deviceManager.initialise (0, 2, saved.get(), true);
}

const bool hooked = [] {
    auto& host = standaloneHost();
    host.hasAudioDevice = [] {
        auto* holder = juce::StandalonePluginHolder::getInstance();
        return holder == nullptr || holder->deviceManager.getCurrentAudioDevice() != nullptr;
    };
    host.audioDeviceLost = [] { return jackType != nullptr ? jackType->serverLost() : juce::String(); };
    host.showAudioSettings = [] {
        auto* holder = juce::StandalonePluginHolder::getInstance();
        if (holder == nullptr)
            return;
        // A server started since the last scan shows its devices in the dialog.
        if (jackType != nullptr && holder->deviceManager.getCurrentAudioDevice() == nullptr)
            jackType->scanForDevices();
        holder->showAudioSettingsDialog();
    };
    host.offerDevices = offerJack;
    host.desktopScale = xResourcesScale;
    return true;
}();
} // namespace
