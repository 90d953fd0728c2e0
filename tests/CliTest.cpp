#include "Commands.h"
#include "engine/TableBank.h"
#include "sounds/Presets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <sstream>

namespace
{
struct Output
{
    int exitCode;
    std::string out, err;
};

Output params (juce::StringArray args)
{
    std::ostringstream out, err;
    const int code = runParamsCommand (args, out, err);
    return { code, out.str(), err.str() };
}
} // namespace

TEST (Cli, ParamsJsonListsEveryParameterInHostOrder)
{
    const auto result = params ({ "--json" });
    ASSERT_EQ (result.exitCode, 0);

    const auto json = juce::JSON::parse (juce::String::fromUTF8 (result.out.c_str()));
    ASSERT_TRUE (json.isArray());
    ASSERT_EQ (json.size(), 156);

    for (int i = 0; i < json.size(); ++i)
        EXPECT_EQ (static_cast<int> (json[i]["index"]), i);

    const auto& first = json[0];
    EXPECT_EQ (first["id"].toString(), "a_tab");
    EXPECT_EQ (first["kind"].toString(), "choice");
    EXPECT_EQ (static_cast<int> (first["default"]), 1);
    EXPECT_EQ (first["choices"].size(), 24);
    EXPECT_EQ (first["choices"][1].toString(), juce::String::fromUTF8 ("SÅGBLAD"));
    EXPECT_FALSE (first.hasProperty ("defaultText"));

    const auto& master = json[155];
    EXPECT_EQ (master["id"].toString(), "master");
    EXPECT_EQ (master["kind"].toString(), "float");
    EXPECT_DOUBLE_EQ (static_cast<double> (master["default"]), -3.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (master["min"]), -24.0);
    EXPECT_NEAR (static_cast<double> (master["interval"]), 0.1, 1e-7);
    EXPECT_EQ (master["defaultText"].toString(), "-3.0 dB");

    const auto& release = json[52]; // e3_r: a skewed range whose default is 0.6 s
    EXPECT_EQ (release["id"].toString(), "e3_r");
    EXPECT_DOUBLE_EQ (static_cast<double> (release["default"]), 0.6);
    EXPECT_NEAR (static_cast<double> (release["skew"]), 0.2744345, 1e-7);

    const auto& pingPong = json[150];
    EXPECT_EQ (pingPong["kind"].toString(), "bool");
    EXPECT_EQ (static_cast<int> (pingPong["default"]), 1);

    EXPECT_EQ (json[23]["name"].toString(), juce::String::fromUTF8 ("Nav → A"));
}

TEST (Cli, ParamsTextShowsTheParametersOwnText)
{
    const auto result =
        params ({ "--text", "master=-3", "--text", "bredd=2", "--text", "f1_frek=0.5664", "--text", "rutt=1" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "-3.0 dB\n200 %\n1.0 kHz\nPARALLELL\n");
}

TEST (Cli, ParamsRejectsBadArguments)
{
    const juce::StringArray bad[] = {
        {},
        { "--text" },
        { "--text", "nosuch=1" },
        { "--text", "master" },
        { "--text", "master=loud" },
        { "--frobnicate", "x" },
    };
    for (const auto& args : bad)
    {
        const auto result = params (args);
        EXPECT_EQ (result.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (result.out.empty());
        EXPECT_FALSE (result.err.empty());
    }
}

TEST (Cli, TablesWritesImportableWavetables)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    std::ostringstream out, err;
    ASSERT_EQ (runTablesCommand ({ "--out", dir.getChildFile ("narrow").getFullPathName(), "--level", "9" }, out, err),
               0)
        << err.str();
    ASSERT_EQ (runTablesCommand ({ "--out", dir.getFullPathName() }, out, err), 0) << err.str();

    const auto bank = tb::TableBank::get();
    juce::WavAudioFormat wav;
    for (int t : { 0, 1, 15, 23 })
    {
        const auto file = dir.getChildFile (juce::String (t).paddedLeft ('0', 2) + " "
                                            + juce::String::fromUTF8 (tb::tableName (t)) + ".wav");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        ASSERT_EQ (reader->lengthInSamples, 64 * 2048);

        juce::AudioBuffer<float> samples (1, 64 * 2048);
        reader->read (&samples, 0, 64 * 2048, 0, true, false);
        for (int f : { 0, 31, 63 })
            for (int i = 0; i < 2048; i += 97)
                ASSERT_EQ (samples.getSample (0, f * 2048 + i), bank->tables[(size_t) t].level (f, 0)[i]);

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
        EXPECT_NE (raw.find ("clm "), std::string::npos);
        EXPECT_NE (raw.find ("<!>2048 "), std::string::npos);
    }

    const auto narrow = dir.getChildFile ("narrow").getChildFile ("09 FM 3.wav");
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (narrow.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 64 * 64);
    juce::MemoryBlock bytes;
    narrow.loadFileAsData (bytes);
    const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_NE (raw.find ("<!>64 "), std::string::npos);

    dir.deleteRecursively();
}

TEST (Cli, TablesRejectsBadArguments)
{
    std::ostringstream out, err;
    EXPECT_EQ (runTablesCommand ({}, out, err), 2);
    EXPECT_EQ (runTablesCommand ({ "--out" }, out, err), 2);
    EXPECT_EQ (runTablesCommand ({ "--out", "/tmp/x", "--level", "10" }, out, err), 2);
    EXPECT_EQ (runTablesCommand ({ "--out", "/tmp/x", "--level", "-1" }, out, err), 2);
}

TEST (Cli, PresetsJsonListsEverySoundExactly)
{
    std::ostringstream out, err;
    ASSERT_EQ (runPresetsCommand ({ "--json" }, out, err), 0);
    const auto json = juce::JSON::parse (juce::String::fromUTF8 (out.str().c_str()));
    ASSERT_TRUE (json.isArray());
    ASSERT_EQ (json.size(), 297);

    const auto& bass = json[1];
    EXPECT_EQ (static_cast<int> (bass["index"]), 1);
    EXPECT_EQ (bass["category"].toString(), "BAS");
    EXPECT_EQ (bass["name"].toString(), "Sjuk Puls");
    EXPECT_EQ (bass["macroNames"].size(), 8);
    EXPECT_EQ (bass["macroNames"][0].toString(), "FILTER");
    EXPECT_EQ (bass["values"][1][0].toString(), "glid");
    EXPECT_EQ (json[285]["category"].toString(), juce::String::fromUTF8 ("RÖST"));

    // Every printed value reads back as the identical float.
    const auto& catalogue = tb::presets();
    for (int i = 0; i < json.size(); ++i)
    {
        const auto& values = json[i]["values"];
        ASSERT_EQ (values.size(), static_cast<int> (catalogue[(size_t) i].values.size()));
        for (int v = 0; v < values.size(); ++v)
            ASSERT_EQ (static_cast<float> (static_cast<double> (values[v][1])),
                       catalogue[(size_t) i].values[(size_t) v].second)
                << i << " " << v;
    }

    EXPECT_EQ (runPresetsCommand ({ "--yaml" }, out, err), 2);
}
