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

/** Plays a chord for a fifth of a second and returns the loudest sample. */
float playChord (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    plugin.releaseResources();
    return peak;
}

Format vst3() { return { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, juce::File (KVARNEL_VST3_BUNDLE).getFullPathName() }; }
Format lv2() { return { "LV2", lv2Format, KVARNEL_LV2_URI }; }

/** An LV2 synth of Debian's that has nothing to do with us (the package mda-lv2). */
Format unrelatedLv2()
{
    return { "mda JX10",
             [] {
                 auto format = std::make_unique<juce::LV2PluginFormat>();
                 format->searchPathsForPlugins (juce::FileSearchPath ("/usr/lib/lv2"), true, false);
                 return format;
             },
             "http://drobilla.net/plugins/mda/JX10" };
}

class PluginHosting : public ::testing::TestWithParam<Format>
{};

/** Plug-ins loaded one after the other into one process. */
struct Order
{
    const char* name;
    std::vector<Format> formats;
};

template <typename... Formats>
Order orderOf (const char* name, Formats... formats)
{
    return { name, { formats... } };
}

class SharedProcess : public ::testing::TestWithParam<Order>
{};
} // namespace

TEST_P (SharedProcess, PluginsLoadedTogetherEachPlayAndLoadAgain)
{
    // Hosts load many plug-ins into one process, often both formats of one: nothing a library
    // holds may be taken over by another's.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        for (const auto& format : GetParam().formats)
        {
            formats.push_back (format.create());
            plugins.push_back (load (*formats.back(), format.identifier));
            ASSERT_NE (plugins.back(), nullptr) << format.name;
        }
        for (size_t i = 0; i < plugins.size(); ++i)
            EXPECT_GT (playChord (*plugins[i]), 0.01f) << GetParam().formats[i].name << " in round " << round;
        plugins.clear();
    }
}

INSTANTIATE_TEST_SUITE_P (Orders,
                          SharedProcess,
                          ::testing::Values (orderOf ("Vst3ThenLv2", vst3(), lv2()),
                                             orderOf ("Lv2ThenVst3", lv2(), vst3()),
                                             orderOf ("UnrelatedLv2First", unrelatedLv2(), lv2(), vst3())),
                          [] (const ::testing::TestParamInfo<Order>& test) { return std::string (test.param.name); });

TEST (ProgramsInAHost, SelectingTheCurrentProgramAgainKeepsTheProject)
{
    // A host restores the project's state, then selects the program it remembers again.
    juce::VST3PluginFormat format;
    const auto identifier = vst3().identifier;
    auto named = [] (juce::AudioPluginInstance& plugin, const juce::String& name) {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        return static_cast<juce::AudioProcessorParameter*> (nullptr);
    };

    auto original = load (format, identifier);
    ASSERT_NE (original, nullptr);
    original->setCurrentProgram (12);
    ASSERT_EQ (original->getCurrentProgram(), 12);
    named (*original, "Brus")->setValueNotifyingHost (0.37f);
    juce::MemoryBlock project;
    original->getStateInformation (project);

    auto reopened = load (format, identifier);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    reopened->setCurrentProgram (12);
    // The host's view of the parameters follows later, on its message thread: the state is
    // what the plug-in holds now.
    juce::MemoryBlock again;
    reopened->getStateInformation (again);
    EXPECT_EQ (again, project);

    // Another program applies, as the user asked for it.
    auto other = load (format, identifier);
    ASSERT_NE (other, nullptr);
    other->setCurrentProgram (13);
    juce::MemoryBlock expected;
    other->getStateInformation (expected);
    reopened->setCurrentProgram (13);
    EXPECT_EQ (reopened->getCurrentProgram(), 13);
    reopened->getStateInformation (again);
    EXPECT_EQ (again, expected);
}

// One version everywhere a host reads one: what the VST3 tells its host, and the LV2
// description's release and version numbers (an LV2 host reads the version there).
TEST (Version, EveryFormatTellsTheBuildsVersion)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, vst3().identifier);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->version, KVARNEL_VERSION);

    const auto parts = juce::StringArray::fromTokens (KVARNEL_VERSION, ".", "");
    ASSERT_EQ (parts.size(), 3);
    const auto description = juce::File (KVARNEL_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (description.contains (juce::String ("doap:revision \"") + KVARNEL_VERSION + "\""));
    EXPECT_TRUE (description.contains ("lv2:minorVersion " + parts[1] + " ;"));
    EXPECT_TRUE (description.contains ("lv2:microVersion " + parts[2] + " ;"));
}

TEST (Lv2Description, MenuEntriesSitOnThePlainValuesOfTheirRange)
{
    // Hosts show a parameter's menu from its scale points, in the units of its range: a choice
    // of n entries runs 0 … n − 1, one entry on each.
    const auto ttl = juce::File (KVARNEL_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (ttl.contains ("a lv2:Parameter"));
    auto valueAfter = [] (const juce::String& text, const juce::String& key) {
        return text.fromFirstOccurrenceOf (key, false, false).trimStart().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    };
    int menus = 0;
    for (const auto& block : juce::StringArray::fromTokens (ttl.replace ("\n\n", "\x01"), "\x01", ""))
    {
        if (! block.contains ("a lv2:Parameter") || ! block.contains ("lv2:scalePoint"))
            continue;
        ++menus;
        const auto label = block.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        const double minimum = valueAfter (block, "lv2:minimum");
        const double maximum = valueAfter (block, "lv2:maximum");
        juce::StringArray labels;
        auto points = block.fromFirstOccurrenceOf ("lv2:scalePoint", false, false);
        for (int entry = 0; points.contains ("rdf:value"); ++entry)
        {
            labels.add (points.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false));
            const double value = valueAfter (points, "rdf:value");
            EXPECT_EQ (value, minimum + entry) << label << ": entry " << entry;
            EXPECT_LE (value, maximum) << label;
            points = points.fromFirstOccurrenceOf ("rdf:value", false, false);
        }
        EXPECT_EQ (minimum, 0.0) << label;
        EXPECT_EQ (maximum, labels.size() - 1.0) << label << " has " << labels.size() << " entries";
        labels.removeDuplicates (false);
        EXPECT_EQ (maximum, labels.size() - 1.0) << label << ": every entry has a label of its own";
    }
    EXPECT_EQ (menus, 51);
}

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

    const float peak = playChord (*plugin);
    EXPECT_GT (peak, 0.01f) << "a chord sounds";
    EXPECT_LE (peak, 0.966050863f);

    // The host saves the project and loads it into a fresh instance.
    // A host's parameter change reaches the plug-in with the next block (LV2 sends it as a
    // message then).
    named ("Brus")->setValueNotifyingHost (0.37f);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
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
                          ::testing::Values (vst3(), lv2()),
                          [] (const ::testing::TestParamInfo<Format>& test) { return std::string (test.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
