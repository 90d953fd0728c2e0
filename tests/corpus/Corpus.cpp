/*
 * Renders each corpus phrase's MIDI through a processor and boils the output down to a
 * fingerprint: a 64-bit FNV-1a hash over the bytes of every sample, plus each channel's energy per
 * window of kWindow frames. `entries` reads phrases.txt into entries that pair a name with a
 * phrase and, where the files exist, a saved state or a sound file. `renderState` and
 * `renderSoundFile` set up a fresh processor from one of these and hand it to `render`. `toText`
 * and `fromText` store fingerprints as reference text, and `compare` checks an exact hash match
 * and energy closeness separately. `floatingPointPath` names what a bit-exact hash depends on.
 */
#include "Corpus.h"

#include "MidiPlan.h"
#include "OfflineRender.h"
#include "sounds/UserSounds.h"

#include <gnu/libc-version.h>

#include <cmath>
#include <cstring>

namespace corpus
{
namespace
{
// The 64-bit FNV offset basis and prime; `render` XORs in each byte and then multiplies, which is
// FNV-1a.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

/** Windows so small that their relative difference means nothing: under −150 dBFS. */
constexpr double kSilentWindow = 1e-15 * kWindow;
} // namespace

// Each line, once anything after a # is removed, must hold exactly two words, a name and a phrase;
// other lines are skipped without notice. The reference path is always set, while the state and
// sound files are filled in only when they exist.
std::vector<Entry> entries (const juce::File& folder)
{
    std::vector<Entry> list;
    juce::StringArray lines;
    lines.addLines (folder.getChildFile ("phrases.txt").loadFileAsString());
    for (const auto& line : lines)
    {
        const auto text = line.upToFirstOccurrenceOf ("#", false, false).trim();
        if (text.isEmpty())
            continue;
        const auto words = juce::StringArray::fromTokens (text, " \t", "");
        if (words.size() != 2)
            continue;
        Entry entry { words[0], words[1], {}, {}, folder.getChildFile ("references/" + words[0] + ".txt") };
        if (const auto state = folder.getChildFile ("states/" + entry.name + ".state"); state.existsAsFile())
            entry.state = state;
        if (const auto sound = folder.getChildFile ("sounds/" + entry.name + ".kvarnel"); sound.existsAsFile())
            entry.soundFile = sound;
        list.push_back (entry);
    }
    return list;
}

// Only the sample rate and block size are set to the corpus's own values; every other setting
// keeps its default.
OfflineRender::Settings referenceSettings()
{
    OfflineRender::Settings settings;
    settings.sampleRate = kSampleRate;
    settings.blockSize = kBlockSize;
    return settings;
}

// Gives nullopt when the phrase's MIDI file cannot be loaded or parsed. Otherwise each event is
// scheduled at its time in seconds and the render runs for kSeconds, reading n samples from each
// block.
std::optional<Fingerprint> render (KvarnelProcessor& processor,
                                   const juce::File& folder,
                                   const juce::String& phrase,
                                   const OfflineRender::Settings& settings)
{
    juce::MemoryBlock bytes;
    if (! folder.getChildFile ("phrases/" + phrase + ".mid").loadFileAsData (bytes))
        return std::nullopt;
    MidiPlan plan;
    juce::String problem;
    if (! readMidiPlan (bytes.getData(), bytes.getSize(), plan, problem))
        return std::nullopt;

    OfflineRender renderer (processor, settings);
    for (const auto& event : plan.events)
        renderer.addEvent (event.seconds, event.message);

    Fingerprint print;
    print.hash = kFnvOffset;
    int inWindow = 0;
    std::array<double, 2> sums {};
    renderer.run (kSeconds, [&] (const juce::AudioBuffer<float>& block, int n) {
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const float sample = block.getReadPointer (ch)[i];
                std::uint32_t bits = 0;
                // The raw bits are hashed rather than the value, so any change of even one bit (a
                // sign on zero included) changes the hash. Bytes go in low byte first, left then
                // right for each frame.
                std::memcpy (&bits, &sample, sizeof bits);
                for (int byte = 0; byte < 4; ++byte)
                    print.hash = (print.hash ^ ((bits >> (8 * byte)) & 0xffu)) * kFnvPrime;
                sums[(size_t) ch] += static_cast<double> (sample) * sample;
            }
            if (++inWindow == kWindow)
            {
                // A window's sum of squares is stored and reset in the same step. A partial window
                // left at the end of the render is never stored.
                for (size_t ch = 0; ch < 2; ++ch)
                    print.energy[ch].push_back (std::exchange (sums[ch], 0.0));
                inWindow = 0;
            }
        }
        return true;
    });
    return print;
}

// Gives nullopt only when the state file cannot be read; the result of restoring the state is not
// checked.
std::optional<Fingerprint> renderState (const juce::File& folder, const Entry& entry, const OfflineRender::Settings& settings)
{
    juce::MemoryBlock block;
    if (! entry.state.loadFileAsData (block))
        return std::nullopt;
    KvarnelProcessor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return render (processor, folder, entry.phrase, settings);
}

// Uses render's default settings, not those passed to `renderState`.
std::optional<Fingerprint> renderSoundFile (const juce::File& folder, const Entry& entry)
{
    KvarnelProcessor processor;
    if (! tb::loadUserSound (processor.face().sound, entry.soundFile))
        return std::nullopt;
    return render (processor, folder, entry.phrase);
}

// Output is a "hash" line with 16 zero-padded hex digits, then a "left" and a "right" line of
// energies printed with %.9e, which keeps ten significant digits.
juce::String toText (const Fingerprint& print)
{
    juce::String text;
    text << "hash " << juce::String::toHexString ((juce::int64) print.hash).paddedLeft ('0', 16) << "\n";
    const char* names[] = { "left", "right" };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        text << names[ch];
        for (const double e : print.energy[ch])
        {
            char number[32];
            std::snprintf (number, sizeof number, " %.9e", e);
            text << number;
        }
        text << "\n";
    }
    return text;
}

// Blank lines and lines starting with # are skipped, and any other first word fails the parse. A
// hash line with extra words falls through to that failure, and repeated left or right lines
// append to the same channel.
std::optional<Fingerprint> fromText (const juce::String& text)
{
    Fingerprint print;
    bool hasHash = false;
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        const auto words = juce::StringArray::fromTokens (line.trim(), " ", "");
        if (words.isEmpty() || words[0].startsWith ("#"))
            continue;
        if (words[0] == "hash" && words.size() == 2)
        {
            // The signed 64-bit hex value is cast back to unsigned, which restores hashes whose
            // top bit is set.
            print.hash = static_cast<std::uint64_t> (words[1].getHexValue64());
            hasHash = true;
            continue;
        }
        const size_t ch = words[0] == "left" ? 0 : words[0] == "right" ? 1 : 2;
        if (ch > 1)
            return std::nullopt;
        for (int i = 1; i < words.size(); ++i)
            print.energy[ch].push_back (words[i].getDoubleValue());
    }
    if (! hasHash || print.energy[0].empty() || print.energy[0].size() != print.energy[1].size())
        return std::nullopt;
    return print;
}

// "identical" means the hashes are equal. "close" requires equal window counts in both channels
// and every relative difference within kTolerance; a count mismatch returns at once. Only the
// first difference is described, but largestRelative covers every window.
Comparison compare (const Fingerprint& reference, const Fingerprint& now)
{
    Comparison result;
    result.identical = reference.hash == now.hash;
    result.close = true;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        if (reference.energy[ch].size() != now.energy[ch].size())
        {
            result.close = false;
            result.firstDifference = "the render has " + juce::String ((int) now.energy[ch].size()) + " windows, the reference "
                                     + juce::String ((int) reference.energy[ch].size());
            return result;
        }
        for (size_t w = 0; w < now.energy[ch].size(); ++w)
        {
            const double a = reference.energy[ch][w], b = now.energy[ch][w];
            // Relative difference is |a−b| over the larger magnitude, e.g. 1.0 against 1.01 gives
            // about 0.0099. The kSilentWindow floor keeps near-silent windows from dividing by
            // almost nothing.
            const double scale = std::max ({ std::abs (a), std::abs (b), kSilentWindow });
            const double relative = std::abs (a - b) / scale;
            result.largestRelative = std::max (result.largestRelative, relative);
            if (relative > kTolerance && result.close)
            {
                result.close = false;
                // The window's start time in seconds is w × kWindow / kSampleRate.
                result.firstDifference = juce::String (ch == 0 ? "left" : "right") + " at "
                                         + juce::String (static_cast<double> (w) * kWindow / kSampleRate, 2)
                                         + " s: energy " + juce::String (b, 9) + " against " + juce::String (a, 9)
                                         + " (relative " + juce::String (relative, 9) + ")";
            }
        }
    }
    return result;
}
// Gives architecture, compiler and its version, glibc version and build configuration as one line,
// since an exact hash only holds on the same path.
juce::String floatingPointPath()
{
#if defined(__x86_64__)
    const juce::String architecture ("x86-64");
#elif defined(__aarch64__)
    const juce::String architecture ("arm64");
#else
    const juce::String architecture ("other");
#endif
#if defined(__clang__)
    const juce::String compiler ("clang ");
#else
    const juce::String compiler ("gcc ");
#endif
    // The build's configuration too: other optimisations may order the arithmetic otherwise.
    return architecture + ", " + compiler + __VERSION__ + ", glibc " + gnu_get_libc_version() + ", "
           + KVARNEL_BUILD_CONFIGURATION;
}

juce::File referencePathFile (const juce::File& folder) { return folder.getChildFile ("references/floating-point-path.txt"); }
} // namespace corpus
