#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
    juce::String identifier; // a VST3 bundle's path; an LV2 plug-in's URI
};

std::unique_ptr<juce::AudioPluginFormat> lv2Format()
{
    // An LV2 host scans folders of bundles, then names plug-ins by URI.
    auto format = std::make_unique<juce::LV2PluginFormat>();
    const auto found = format->searchPathsForPlugins (
        juce::FileSearchPath (juce::File (KVARNEL_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);
    EXPECT_TRUE (found.contains (KVARNEL_LV2_URI)) << found.joinIntoString (", ");
    return format;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    EXPECT_EQ (found.size(), 1) << identifier;
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

class PluginHosting : public ::testing::TestWithParam<Format>
{};
} // namespace

TEST_P (PluginHosting, BundleLoadsPlaysAndKeepsItsState)
{
    const auto& param = GetParam();
    auto format = param.create();
    auto plugin = load (*format, param.identifier);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "KVARNEL");

    // Every one of our parameters, with its texts. A VST3 host sees them first, in our order,
    // followed by the wrapper's MIDI controller parameters (VST3 delivers controllers that way)
    // and a bypass; an LV2 host sees them as unordered properties beside a bypass.
    const auto& parameters = plugin->getParameters();
    auto named = [&] (const juce::String& name) -> juce::AudioProcessorParameter* {
        for (auto* parameter : parameters)
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    };
    const juce::String firstAndLast[] = { "A tabell", juce::String::fromUTF8 ("Röstläge"), "Master" };
    for (const auto& name : firstAndLast)
        EXPECT_NE (named (name), nullptr) << name;
    ASSERT_NE (named ("Master"), nullptr);
    if (juce::String (param.name) == "VST3")
    {
        EXPECT_EQ (parameters[0]->getName (64), "A tabell");
        EXPECT_EQ (parameters[155]->getName (64), "Master");
        EXPECT_EQ (named ("Master")->getText (named ("Master")->getDefaultValue(), 64),
                   "-3.0 dB"); // LV2 hosts format values themselves
    }
    else
    {
        EXPECT_EQ (parameters.size(), 157);
    }

    // Programs are the 297 factory sounds: in order for VST3; LV2 lists them as presets of
    // its own order.
    ASSERT_EQ (plugin->getNumPrograms(), 297);
    juce::StringArray programs;
    for (int program = 0; program < plugin->getNumPrograms(); ++program)
        programs.add (plugin->getProgramName (program));
    EXPECT_TRUE (programs.contains ("Ren Kvarnel"));
    EXPECT_TRUE (programs.contains ("Tung Tunnel 2"));
    if (juce::String (param.name) == "VST3")
    {
        EXPECT_EQ (programs[0], "Ren Kvarnel");
        EXPECT_EQ (programs[1], "Sjuk Puls");
    }
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 0.01f) << "a chord sounds";
    EXPECT_LE (peak, 0.966050863f);

    // The host saves the project and loads it into a fresh instance.
    // A host's parameter change reaches the plug-in with the next block (LV2 sends it as a
    // message then).
    named ("Brus")->setValueNotifyingHost (0.37f);
    buffer.clear();
    plugin->processBlock (buffer, midi);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->releaseResources();

    auto restored = load (*format, param.identifier);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // An LV2 plug-in reports restored values to its host while it runs.
    restored->prepareToPlay (48000.0, 512);
    buffer.clear();
    restored->processBlock (buffer, midi);
    bool checked = false;
    for (auto* parameter : restored->getParameters())
    {
        if (parameter->getName (64) == "Brus")
        {
            EXPECT_NEAR (parameter->getValue(), 0.37f, 1e-4f);
            checked = true;
        }
    }
    EXPECT_TRUE (checked);
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (again, state);
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          PluginHosting,
                          ::testing::Values (Format { "VST3",
                                                      [] { return std::make_unique<juce::VST3PluginFormat>(); },
                                                      juce::File (KVARNEL_VST3_BUNDLE).getFullPathName() },
                                             Format { "LV2", lv2Format, KVARNEL_LV2_URI }),
                          [] (const ::testing::TestParamInfo<Format>& test) { return std::string (test.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
