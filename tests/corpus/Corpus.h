#pragma once

#include "OfflineRender.h"
#include "PluginProcessor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

/** The compatibility corpus: plug-in states and user sound files written by earlier builds,
    each played with a short MIDI phrase, and a fingerprint of how each sounded when it was
    added. A build that renders them differently changes how users' projects sound. */
namespace corpus
{
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 256;
inline constexpr double kSeconds = 2.0;
/** Energy is summed over windows of 10 ms. */
inline constexpr int kWindow = 480;
/** How far a window's energy may move on a machine whose floating-point path differs. */
inline constexpr double kTolerance = 1e-6;

/** What is kept of a render: a hash of the exact samples and each channel's energy per window. */
struct Fingerprint
{
    std::uint64_t hash = 0;
    std::array<std::vector<double>, 2> energy;
};

/** One sound of the corpus: its name, which phrase plays it, and the files it comes as. */
struct Entry
{
    juce::String name;
    juce::String phrase;
    juce::File state;     // "states/NAME.state", when there is one
    juce::File soundFile; // "sounds/NAME.kvarnel", when there is one
    juce::File reference; // "references/NAME.txt"
};

/** The entries listed in the folder's "phrases.txt", in its order. */
std::vector<Entry> entries (const juce::File& folder);

/** How the references are rendered: 48 kHz in blocks of 256. */
OfflineRender::Settings referenceSettings();

/** Renders the processor as it is with the phrase "phrases/PHRASE.mid"; nothing when the
    phrase cannot be read. */
std::optional<Fingerprint> render (KvarnelProcessor& processor,
                                   const juce::File& folder,
                                   const juce::String& phrase,
                                   const OfflineRender::Settings& settings = referenceSettings());

/** A fresh processor with the entry's state, or its sound file, loaded and rendered. */
std::optional<Fingerprint> renderState (const juce::File& folder,
                                        const Entry& entry,
                                        const OfflineRender::Settings& settings = referenceSettings());
std::optional<Fingerprint> renderSoundFile (const juce::File& folder, const Entry& entry);

juce::String toText (const Fingerprint& print);
std::optional<Fingerprint> fromText (const juce::String& text);

/** How a render compares with its reference. */
struct Comparison
{
    bool identical = false; // the hash matches: the same samples, to the bit
    bool close = false;     // every window's energy within the tolerance
    double largestRelative = 0.0;
    juce::String firstDifference; // where and by how much, when not close
};

Comparison compare (const Fingerprint& reference, const Fingerprint& now);

/** What decides the exact samples besides our code: the processor's architecture, the compiler
    and the C library's mathematics. Where it is the references' own, every hash must match. */
juce::String floatingPointPath();

/** "references/floating-point-path.txt": the path the references were rendered on. */
juce::File referencePathFile (const juce::File& folder);
} // namespace corpus
