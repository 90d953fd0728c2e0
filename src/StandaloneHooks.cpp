// Built into the standalone application only: tells the editor about the audio device and
// opens the framework's audio and MIDI settings from it.
#include "ui/StandaloneEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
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
    return true;
}();
} // namespace
