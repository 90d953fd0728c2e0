#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A JSON string literal of UTF-8 text. */
std::string jsonString (const juce::String& s);

/** The shortest decimal text that reads back as the same float. */
std::string jsonNumber (float v);
