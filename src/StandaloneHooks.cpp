// Built into the standalone application only: tells the editor about the audio device and
// opens the framework's audio and MIDI settings from it.
#include "ui/StandaloneEditor.h"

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

const bool hooked = [] {
    auto& host = standaloneHost();
    host.hasAudioDevice = [] {
        auto* holder = juce::StandalonePluginHolder::getInstance();
        return holder == nullptr || holder->deviceManager.getCurrentAudioDevice() != nullptr;
    };
    host.showAudioSettings = [] {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->showAudioSettingsDialog();
    };
    host.desktopScale = xResourcesScale;
    return true;
}();
} // namespace
