#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tb
{
/** How far a parameter may go when a sound is spun or randomised: the part of its range that
    sounds good (no 8-second attacks, no silent levels, no filters closed to nothing). */
struct SafeRange
{
    juce::String id;
    float lo, hi;            // for a continuous parameter
    std::vector<int> values; // for a choice or whole-number parameter: the values it may take
};

/** Every parameter that spinning and randomising may change; the voice mode, glide, bend
    range, polyphony, width, master and the macros are never among them. */
const std::vector<SafeRange>& safeRanges();

/** Whether a parameter belongs to a dice group ("a", "b", "nav", "brus", "driv", "f1", "f2",
    "amp", "e2", "e3", "lfo1", "lfo2", "steg", "sladdar", "chorus", "delay", "reverb", or "allt"
    for every group). */
bool inGroup (const juce::String& id, const juce::String& group);

/** The group words of the dice buttons, "allt" last. */
const juce::StringArray& groupWords();

/** What a spun and a randomised sound's name ends with, after a space; stored in Swedish,
    shown in the current language. */
inline constexpr const char* kSpunSuffix = "(snurrad)";
inline constexpr const char* kRandomSuffix = "(slump)";
} // namespace tb
