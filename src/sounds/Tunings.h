#pragma once

#include "engine/KeyTuning.h"

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>
#include <vector>

namespace tb
{
/** The largest Scala file read, and its longest line. */
inline constexpr juce::int64 kLargestTuningFile = 1 << 20;
inline constexpr int kLongestTuningLine = 4096;
inline constexpr int kMostScaleDegrees = 1024;

/** A scale from a Scala .scl file: its degrees in cents above the first, the last being the
    period (an octave, or whatever the scale repeats at). */
struct Scale
{
    juce::String description;
    std::vector<double> cents;
};

/** A keyboard mapping from a Scala .kbm file. A size of 0 maps the keys one degree apart. */
struct KeyboardMapping
{
    int size = 0;
    int first = 0, last = 127;
    int middle = 60;         // the key that plays the scale's first degree
    int reference = 69;      // the key that plays frequency
    double frequency = 440.0;
    int octaveDegree = 0;    // the degree a repeat of the mapping moves by; 0: the scale's period
    std::vector<int> degrees; // one a key of the map; −1 leaves the key silent ("x")

    /** The mapping a scale has without a .kbm: middle note 60 on the first degree, 440 Hz on
        note 69. */
    static KeyboardMapping standard() { return {}; }
};

/** A tuning as a project keeps it: the files' texts and names, so that it sounds the same on a
    machine without them. No scale at all, neither name nor text: equal temperament. */
struct Tuning
{
    juce::String scaleName, scaleText, mappingName, mappingText;

    bool isEqualTemperament() const noexcept { return scaleName.isEmpty() && scaleText.isEmpty(); }
    bool operator== (const Tuning& other) const noexcept
    {
        return scaleName == other.scaleName && scaleText == other.scaleText && mappingName == other.mappingName
               && mappingText == other.mappingText;
    }
};

/** Reads a .scl text. Returns why it is no scale, translated, or an empty text. */
juce::String parseScale (const juce::String& text, Scale& scale);

/** Reads a .kbm text. Returns why it is no mapping, translated, or an empty text. */
juce::String parseKeyboardMapping (const juce::String& text, KeyboardMapping& mapping);

/** What each key plays under a scale and a mapping. Returns why they do not fit together (a
    mapping that points past the scale), translated, or an empty text. */
juce::String keyTuningOf (const Scale& scale, const KeyboardMapping& mapping, KeyTuning& keys);

/** The keys of a whole tuning: both texts read and put together; equal temperament for an
    empty one. Returns the first problem, translated, or an empty text. */
juce::String keyTuningOf (const Tuning& tuning, KeyTuning& keys);

/** The tuning of one instance, kept with its project: what the editor and the command line set,
    handed to the engine as the key table it plays. Any thread but the audio thread. */
class ProjectTuning
{
public:
    explicit ProjectTuning (LatestValue<KeyTuning>& engineKeys) : keys (engineKeys) {}

    /** Makes a tuning current. One that cannot be read changes nothing; returns why, translated,
        or an empty text. */
    juce::String set (const Tuning& tuning);

    Tuning current() const;

    /** The tuning as a project stores it: a "PROJEKT" element with del="stamning", or an
        invalid tree for equal temperament, which a project leaves out. */
    juce::ValueTree stored() const;

    /** Whether an element of a project is the one stored writes. */
    static bool isStoredTuning (const juce::ValueTree& element);

    /** Takes up a project's tuning: its element, or equal temperament for none (an invalid
        tree). A damaged element changes nothing. */
    void restore (const juce::ValueTree& element);

private:
    LatestValue<KeyTuning>& keys;
    mutable std::mutex guard; // one writer for keys, and the tuning itself
    Tuning tuning;
};

/** A Scala file's bytes as text: UTF-8, or Latin-1 as older files are written. Returns why they
    are no text, translated, or an empty text. */
juce::String tuningTextOf (const void* data, size_t size, juce::String& text);

/** A Scala file's text: a regular file of at most 1 MB. Returns why it cannot be read,
    translated, or an empty text. */
juce::String readTuningFile (const juce::File& file, juce::String& text);
} // namespace tb
