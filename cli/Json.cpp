/*
 * Turns floats and text into JSON literals for the tool's machine-readable output.
 */
#include "Json.h"

#include <cstdio>
#include <cstdlib>

/** The shortest decimal text that reads back as the same float. */
std::string jsonNumber (float v)
{
    if (v == 0.0f)
        return "0";
    char text[32];
    // Nine significant digits always read back as the same float, so the loop finds a match by
    // then; 0.1f stops at precision 1 as "0.1".
    for (int precision = 1; precision <= 9; ++precision)
    {
        std::snprintf (text, sizeof (text), "%.*g", precision, static_cast<double> (v));
        if (std::strtof (text, nullptr) == v)
            break;
    }
    return text;
}

std::string jsonString (const juce::String& s)
{
    std::string out = "\"";
    for (const char* p = s.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char> (c);
        }
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
            out += escaped;
        }
        else
        {
            out += static_cast<char> (c);
        }
    }
    return out + "\"";
}
