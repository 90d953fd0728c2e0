#include "Commands.h"
#include "Json.h"

#include "ParameterTable.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
/** The shortest decimal text of the real value a host reaches with this normalised value.
    Reading the real value back through a skewed range adds float noise (0.60000014 for 0.6).
    A shorter text outside the range may clamp back to the same normalised value (20 for a
    1 … 16 range's 16); it is not the value, so only texts inside the range count. */
std::string realValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    char text[32];
    for (int precision = 1; precision <= 9; ++precision)
    {
        std::snprintf (
            text, sizeof (text), "%.*g", precision, static_cast<double> (parameter.convertFrom0to1 (normalised)));
        const float candidate = std::strtof (text, nullptr);
        if (candidate >= range.start && candidate <= range.end && parameter.convertTo0to1 (candidate) == normalised)
            return jsonNumber (candidate);
    }
    return jsonNumber (parameter.convertFrom0to1 (normalised));
}

const char* kindOf (tb::ParameterKind kind)
{
    switch (kind)
    {
        case tb::ParameterKind::choice: return "choice";
        case tb::ParameterKind::toggle: return "bool";
        case tb::ParameterKind::number: break;
    }
    return "float";
}

void writeJson (KvarnelProcessor& processor, std::ostream& out)
{
    // The table says what each parameter is; the framework's parameter object, what a host
    // reads of it.
    out << "[\n";
    const auto& table = tb::parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto* parameter = processor.face().parameters.getParameter (table[i].id);
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        const std::string kind = kindOf (table[i].kind);

        out << "  {\"index\": " << i << ", \"id\": " << jsonString (parameter->paramID)
            << ", \"name\": " << jsonString (parameter->getName (1024)) << ", \"kind\": \"" << kind
            << "\", \"min\": " << jsonNumber (range.start) << ", \"max\": " << jsonNumber (range.end)
            << ", \"interval\": " << jsonNumber (range.interval) << ", \"skew\": " << jsonNumber (range.skew)
            << ", \"default\": " << realValue (*parameter, parameter->getDefaultValue());
        if (kind == "float")
            out << ", \"defaultText\": " << jsonString (parameter->getText (parameter->getDefaultValue(), 1024));
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            out << ", \"choices\": [";
            for (int c = 0; c < choice->choices.size(); ++c)
                out << (c > 0 ? ", " : "") << jsonString (choice->choices[c]);
            out << "]";
        }
        out << "}" << (i + 1 < table.size() ? "," : "") << "\n";
    }
    out << "]\n";
}

/** The parameter's own text for a real value, as a host would show it. */
bool writeText (KvarnelProcessor& processor, const juce::String& assignment, std::ostream& out, std::ostream& err)
{
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = processor.face().parameters.getParameter (id);
    if (parameter == nullptr || ! assignment.containsChar ('=') || ! valueText.containsOnly ("0123456789.-+eE"))
    {
        err << "kvarnel-cli: expected ID=VALUE with a known parameter id, got '" << assignment << "'\n";
        return false;
    }
    const float value = valueText.getFloatValue();
    out << parameter->getText (tb::normalisedForTyped (*parameter, value), 1024) << "\n";
    return true;
}
} // namespace

int runParamsCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    KvarnelProcessor processor;

    if (args.size() == 1 && args[0] == "--json")
    {
        writeJson (processor, out);
        return 0;
    }

    if (args.isEmpty() || args.size() % 2 != 0)
    {
        err << "usage: kvarnel-cli params --json | --text ID=VALUE [--text ID=VALUE …]\n";
        return 2;
    }
    for (int i = 0; i < args.size(); i += 2)
    {
        if (args[i] != "--text")
        {
            err << "kvarnel-cli: unknown option '" << args[i] << "'\n";
            return 2;
        }
        if (! writeText (processor, args[i + 1], out, err))
            return 2;
    }
    return 0;
}
