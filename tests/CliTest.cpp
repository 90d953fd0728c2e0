#include "Commands.h"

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
