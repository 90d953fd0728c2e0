/*
 * Turns Scala scale and keyboard-mapping texts into a pitch for each of the 128 keys, and keeps
 * the tuning a project uses. File bytes become text through readTuningFile and tuningTextOf, as
 * UTF-8 or else Latin-1. linesOf splits that text into lines, and parseScale and
 * parseKeyboardMapping read the lines with strict number readers. keyTuningOf then combines the
 * scale and mapping into a KeyTuning of pitches and sounding flags. ProjectTuning::set builds that
 * table first, and only on success stores the tuning and publishes the table under its mutex;
 * stored and restore carry the tuning in and out of a ValueTree element.
 */
#include "sounds/Tunings.h"

#include "sounds/RegularFile.h"
#include "sounds/UserSounds.h"
#include "sprak/Sprak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace tb
{
namespace
{
/** The lines that carry something, comments ("!") aside; the first line of a scale is its
    description even when empty, so empty lines are kept here and skipped by the readers. */
struct ScalaLines
{
    // Lines in file order, each trimmed, with comment lines dropped and empty lines kept.
    juce::StringArray lines;
    // Set when a line is too long; lines then holds only what came before it and must not be used.
    juce::String problem;
};

// Splits on line ends and stops at the first line over kLongestTuningLine UTF-8 bytes, measured
// before trimming. The '!' test also runs before trimming, so a line with spaces before '!' is
// kept as content.
ScalaLines linesOf (const juce::String& text)
{
    ScalaLines result;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.getNumBytesAsUTF8() > (size_t) kLongestTuningLine)
        {
            result.problem = sprak::tr ("En rad i filen är längre än 4 kB.");
            return result;
        }
        if (! line.startsWithChar ('!'))
            result.lines.add (line.trim());
    }
    return result;
}

/** The first word of a line. */
juce::String firstWord (const juce::String& line)
{
    // Cuts at the first space, then at the first tab, so either separator ends the word; a line
    // with neither is returned whole.
    return line.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
}

/** A whole number written as digits, with a sign; nothing when the word is anything else. */
std::optional<juce::int64> wholeNumber (const juce::String& word)
{
    // Only one leading sign is stripped, so '+-5' or a bare '-' fails the digit check. At most 15
    // digits keeps the value below 10^15, far inside int64, so reading and negating it cannot
    // overflow. Example: '-042' gives digits '042', value 42, result -42.
    const auto digits = word.startsWithChar ('-') || word.startsWithChar ('+') ? word.substring (1) : word;
    if (digits.isEmpty() || digits.length() > 15 || ! digits.containsOnly ("0123456789"))
        return std::nullopt;
    const auto value = digits.getLargeIntValue();
    return word.startsWithChar ('-') ? -value : value;
}

/** A decimal number: digits with at most one point and a sign; nothing otherwise. */
std::optional<double> decimalNumber (const juce::String& word)
{
    // Accepts '.5', '5.' and '-3.25' but not '.' alone, which has no digit, or '1.2.3', whose
    // first and last points differ. No exponent form passes the character check.
    const auto digits = word.startsWithChar ('-') || word.startsWithChar ('+') ? word.substring (1) : word;
    if (digits.isEmpty() || digits.length() > 40 || ! digits.containsOnly ("0123456789.")
        || digits.indexOfChar ('.') != digits.lastIndexOfChar ('.') || ! digits.containsAnyOf ("0123456789"))
        return std::nullopt;
    const double value = digits.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return word.startsWithChar ('-') ? -value : value;
}

/** A degree of a scale in cents: a decimal number is cents, anything else a ratio "a/b" or a
    whole number "a". */
juce::String degreeCents (const juce::String& line, double& cents)
{
    // A point anywhere in the first word selects cents, so '701.955' is cents while '3/2' and '2'
    // are ratios; '3/2.0' takes the cents path and fails on the '/'. Example: '3/2' gives
    // 1200·log2(1.5) ≈ 701.955 cents, and '2' takes denominator 1 and gives 1200 cents.
    const auto word = firstWord (line);
    if (word.containsChar ('.'))
    {
        const auto value = decimalNumber (word);
        if (! value.has_value())
            return sprak::tr ("Ett steg i skalan är inget tal i cent.");
        cents = *value;
        return {};
    }
    const auto numerator = wholeNumber (word.upToFirstOccurrenceOf ("/", false, false));
    const auto denominator = word.containsChar ('/') ? wholeNumber (word.fromFirstOccurrenceOf ("/", false, false))
                                                     : std::optional<juce::int64> (1);
    if (! numerator.has_value() || ! denominator.has_value())
        return sprak::tr ("Ett steg i skalan är varken ett tal i cent eller ett förhållande.");
    // Zero and negative ratios are refused before log2, which would give minus infinity or NaN for
    // them.
    if (*numerator == 0 || *denominator == 0)
        return sprak::tr ("Ett förhållande i skalan är noll.");
    if (*numerator < 0 || *denominator < 0)
        return sprak::tr ("Ett förhållande i skalan är negativt.");
    cents = 1200.0 * std::log2 (static_cast<double> (*numerator) / static_cast<double> (*denominator));
    if (! std::isfinite (cents))
        return sprak::tr ("Ett förhållande i skalan är inget ändligt tal.");
    return {};
}

// Rounds toward minus infinity, where C++ division truncates toward zero: floorDivide(-1, 12) is
// -1 while -1/12 is 0, so keys and degrees below zero land in the period below. b must not be 0.
juce::int64 floorDivide (juce::int64 a, juce::int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
} // namespace

// The first kept line is the description, even if empty; the count is the first word of the next
// non-empty line. Example: lines 'desc', '2', '3/2', '2/1' give cents {701.955, 1200}, the last
// being the period.
juce::String parseScale (const juce::String& text, Scale& scale)
{
    auto [lines, problem] = linesOf (text);
    if (problem.isNotEmpty())
        return problem;
    if (lines.isEmpty())
        return sprak::tr ("Filen är ingen skala: beskrivningen och antalet steg saknas.");

    Scale read;
    read.description = lines[0];
    int at = 1;
    while (at < lines.size() && lines[at].isEmpty())
        ++at;
    const auto count = at < lines.size() ? wholeNumber (firstWord (lines[at])) : std::nullopt;
    if (! count.has_value())
        return sprak::tr ("Filen är ingen skala: antalet steg saknas.");
    // The count must lie in 1 … kMostScaleDegrees.
    if (*count <= 0)
        return sprak::tr ("Skalan har inga steg.");
    if (*count > kMostScaleDegrees)
        return sprak::tr ("Skalan har fler än 1024 steg.");

    // Stops as soon as count degrees are read, so any later lines, readable or not, are never
    // looked at.
    for (++at; at < lines.size() && static_cast<juce::int64> (read.cents.size()) < *count; ++at)
    {
        if (lines[at].isEmpty())
            continue;
        double cents = 0.0;
        if (auto why = degreeCents (lines[at], cents); why.isNotEmpty())
            return why;
        read.cents.push_back (cents);
    }
    // A file that declares more degrees than it lists is refused rather than read as a shorter
    // scale.
    if (static_cast<juce::int64> (read.cents.size()) < *count)
        return sprak::tr ("Skalan har färre steg än den säger.");
    // The caller's scale changes only once every check has passed.
    scale = std::move (read);
    return {};
}

// Empty lines are dropped here, since a mapping has no description line. The first seven lines are
// size, first key, last key, middle key, reference key, reference frequency and the degree a
// repeat moves by; the degree lines follow.
juce::String parseKeyboardMapping (const juce::String& text, KeyboardMapping& mapping)
{
    auto [lines, problem] = linesOf (text);
    if (problem.isNotEmpty())
        return problem;
    lines.removeEmptyStrings();

    const auto notNumber = sprak::tr ("Ett värde i tangentmappningen är inget tal.");
    const auto missing = sprak::tr ("Tangentmappningen slutar före sina sju värden.");
    if (lines.size() < 7)
        return missing;
    std::array<juce::int64, 7> values {};
    for (int i = 0; i < 7; ++i)
    {
        // Position 5 is read as a decimal below, so values[5] stays zero and is never used.
        if (i == 5)
            continue; // the frequency, a decimal number
        const auto value = wholeNumber (firstWord (lines[i]));
        if (! value.has_value())
            return notNumber;
        values[(size_t) i] = *value;
    }
    const auto frequency = decimalNumber (firstWord (lines[5]));
    if (! frequency.has_value())
        return notNumber;
    // A positive frequency gives the log2 in keyTuningOf a positive argument.
    if (*frequency <= 0.0)
        return sprak::tr ("Referensfrekvensen måste vara större än 0 Hz.");
    if (values[0] < 0 || values[0] > kMostScaleDegrees * 4)
        return sprak::tr ("Tangentmappningens storlek är utanför 0 … 4096.");
    for (const int i : { 1, 2, 3, 4 })
        if (values[(size_t) i] < 0 || values[(size_t) i] > 127)
            return sprak::tr ("En tangent i tangentmappningen är utanför 0 … 127.");
    // Bounded only by the largest possible scale here; keyTuningOf checks it against the actual
    // scale.
    if (values[6] < 0 || values[6] > kMostScaleDegrees)
        return sprak::tr ("Tangentmappningen pekar på steg som skalan inte har.");

    KeyboardMapping read;
    read.size = static_cast<int> (values[0]);
    read.first = static_cast<int> (values[1]);
    read.last = static_cast<int> (values[2]);
    read.middle = static_cast<int> (values[3]);
    read.reference = static_cast<int> (values[4]);
    read.frequency = *frequency;
    read.octaveDegree = static_cast<int> (values[6]);
    // Reads degree lines until size entries are collected and ignores the rest; 'x' or 'X' stores
    // -1 for a silent key.
    for (int i = 7; i < lines.size() && static_cast<int> (read.degrees.size()) < read.size; ++i)
    {
        const auto word = firstWord (lines[i]);
        if (word == "x" || word == "X")
        {
            read.degrees.push_back (-1);
            continue;
        }
        const auto degree = wholeNumber (word);
        if (! degree.has_value())
            return notNumber;
        if (*degree < 0 || *degree > kMostScaleDegrees)
            return sprak::tr ("Tangentmappningen pekar på steg som skalan inte har.");
        read.degrees.push_back (static_cast<int> (*degree));
    }
    // Keys the file leaves out are silent.
    read.degrees.resize ((size_t) read.size, -1);
    mapping = std::move (read);
    return {};
}

// Every mapped degree must exist in this scale before anything is computed; a degree equal to the
// scale's count is allowed, since it names the period. Each key then gets a pitch as a fractional
// MIDI note number and a flag for whether it sounds.
juce::String keyTuningOf (const Scale& scale, const KeyboardMapping& mapping, KeyTuning& keys)
{
    const auto degrees = static_cast<juce::int64> (scale.cents.size());
    if (degrees == 0)
        return sprak::tr ("Skalan har inga steg.");
    const auto pastTheScale = sprak::tr ("Tangentmappningen pekar på steg som skalan inte har.");
    if (mapping.octaveDegree > degrees)
        return pastTheScale;
    for (const int degree : mapping.degrees)
        if (degree > degrees)
            return pastTheScale;

    // The last degree is the period; cents is non-empty, as checked above.
    const double period = scale.cents.back();
    // Any degree, the scale repeating at its period above and below.
    const auto centsOf = [&] (juce::int64 degree) {
        // Example with 12 degrees 100 cents apart and period 1200: degree -1 gives periods -1 and
        // step 11, so -1200 + 1100 = -100; degree 12 gives periods 1 and step 0, so 1200. Step 0
        // is the unlisted first degree at 0 cents.
        const auto periods = floorDivide (degree, degrees);
        const auto step = degree - periods * degrees;
        return static_cast<double> (periods) * period + (step == 0 ? 0.0 : scale.cents[(size_t) (step - 1)]);
    };
    // With octaveDegree 0 each repeat of the mapping moves by the scale's period, otherwise by the
    // cents of that degree.
    const double mappingPeriod = mapping.octaveDegree == 0 ? period : centsOf (mapping.octaveDegree);
    // A key's cents above the middle key, or nothing for a key the mapping leaves silent.
    const auto keyCents = [&] (int key) -> std::optional<double> {
        // With size 0 the keys are one degree apart from the middle key. Otherwise the offset
        // splits into whole repeats and a position; example, size 12, middle 60, key 47: offset
        // -13, repeats -2, position 11. degrees must hold size entries, which
        // parseKeyboardMapping's resize ensures.
        const juce::int64 offset = key - mapping.middle;
        if (mapping.size == 0)
            return centsOf (offset);
        const auto repeats = floorDivide (offset, mapping.size);
        const auto degree = mapping.degrees[(size_t) (offset - repeats * mapping.size)];
        if (degree < 0)
            return std::nullopt;
        return static_cast<double> (repeats) * mappingPeriod + centsOf (degree);
    };

    // The reference key sets the frequency even when it sounds nothing itself.
    const double referenceCents = keyCents (mapping.reference).value_or (centsOf (mapping.reference - mapping.middle));
    // The reference frequency as a MIDI note number: 440 Hz gives 69, 880 Hz gives 81.
    const double referencePitch = 69.0 + 12.0 * std::log2 (mapping.frequency / 440.0);
    KeyTuning tuned;
    for (int key = 0; key < 128; ++key)
    {
        const auto cents = keyCents (key);
        // A key sounds only if the mapping gives it a degree and it lies in first … last; a silent
        // key still gets a pitch, that of the reference.
        tuned.sounds[(size_t) key] = cents.has_value() && key >= mapping.first && key <= mapping.last;
        // Example: a key 700 cents above the reference, with 440 Hz on the reference, gets 69 + 7
        // = 76.
        const double pitch = referencePitch + (cents.value_or (referenceCents) - referenceCents) / 100.0;
        // Far beyond hearing either way, and never anything but a number.
        tuned.pitch[(size_t) key] = static_cast<float> (std::isfinite (pitch) ? std::clamp (pitch, -60.0, 200.0) : 69.0);
    }
    // The caller's table is written only once all 128 keys are computed.
    keys = tuned;
    return {};
}

// Equal temperament skips all reading. Without a mapping text the standard mapping applies: size
// 0, middle key 60, 440 Hz on key 69. A scale problem is reported before any mapping problem.
juce::String keyTuningOf (const Tuning& tuning, KeyTuning& keys)
{
    if (tuning.isEqualTemperament())
    {
        keys = KeyTuning::equalTemperament();
        return {};
    }
    Scale scale;
    if (auto why = parseScale (tuning.scaleText, scale); why.isNotEmpty())
        return why;
    auto mapping = KeyboardMapping::standard();
    if (tuning.mappingText.isNotEmpty())
        if (auto why = parseKeyboardMapping (tuning.mappingText, mapping); why.isNotEmpty())
            return why;
    return keyTuningOf (scale, mapping, keys);
}

// Each failed read maps to its own problem text; only a successful read reaches tuningTextOf.
juce::String readTuningFile (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock bytes;
    switch (readRegularFile (file, kLargestTuningFile, bytes))
    {
        case FileReading::read:
            break;
        case FileReading::notRegular:
            return sprak::tr ("Det är ingen vanlig fil.");
        case FileReading::tooLarge:
            return sprak::tr ("Filen är större än 1 MB.");
        case FileReading::missing:
            return sprak::tr ("Filen kunde inte läsas.");
    }
    return tuningTextOf (bytes.getData(), bytes.getSize(), text);
}

// Any NUL byte refuses the bytes as text. Valid UTF-8 is taken as such; otherwise each byte
// becomes the character with the same code, so nothing after the NUL check fails. Example: a lone
// byte 0xE9 is not valid UTF-8 and becomes U+00E9.
juce::String tuningTextOf (const void* bytes, size_t size, juce::String& text)
{
    const auto* data = static_cast<const char*> (bytes);
    if (size > 0 && std::memchr (data, 0, size) != nullptr)
        return sprak::tr ("Filen är ingen text.");
    if (isValidUtf8 (data, size))
    {
        text = juce::String::fromUTF8 (data, static_cast<int> (size));
        return {};
    }
    // Older Scala files are in Latin-1, where every byte is a character.
    juce::String latin1;
    // Characters below 256 take at most two UTF-8 bytes each, so size * 2 bytes hold the whole
    // text.
    latin1.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        latin1 += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (data[i])));
    text = latin1;
    return {};
}
namespace
{
// The element and property names a project stores; restore and isStoredTuning read by these same
// names.
const juce::Identifier kProjectTag ("PROJEKT"), kPart ("del"), kScaleName ("skalnamn"), kScale ("skala"),
    kMappingName ("mappnamn"), kMapping ("mappning");
const juce::String kTuningPart ("stamning");
} // namespace

// The table is built before the lock, so a tuning that fails leaves both the stored tuning and the
// engine's table as they were. Under the lock, the tuning and the published table change together
// between concurrent set calls.
juce::String ProjectTuning::set (const Tuning& wanted)
{
    KeyTuning tuned;
    if (auto why = keyTuningOf (wanted, tuned); why.isNotEmpty())
        return why;
    const std::lock_guard<std::mutex> lock (guard);
    tuning = wanted;
    keys.publish (tuned);
    return {};
}

// Returns a copy taken under the lock.
Tuning ProjectTuning::current() const
{
    const std::lock_guard<std::mutex> lock (guard);
    return tuning;
}

// Reads through current, which takes the lock once; mapping name and text are written only when
// there is a mapping text.
juce::ValueTree ProjectTuning::stored() const
{
    const auto now = current();
    if (now.isEqualTemperament())
        return {};
    juce::ValueTree element (kProjectTag);
    element.setProperty (kPart, kTuningPart, nullptr);
    element.setProperty (kScaleName, now.scaleName, nullptr);
    element.setProperty (kScale, now.scaleText, nullptr);
    if (now.mappingText.isNotEmpty())
    {
        element.setProperty (kMappingName, now.mappingName, nullptr);
        element.setProperty (kMapping, now.mappingText, nullptr);
    }
    return element;
}

// Both the tag and the del property must match.
bool ProjectTuning::isStoredTuning (const juce::ValueTree& element)
{
    return element.hasType (kProjectTag) && element[kPart].toString() == kTuningPart;
}

// A missing property reads as an empty string, so an element without a scale sets equal
// temperament. Texts that fail to read leave the current tuning, since set refuses them, and set's
// problem text is dropped.
void ProjectTuning::restore (const juce::ValueTree& element)
{
    if (! element.isValid())
    {
        set ({});
        return;
    }
    Tuning read;
    read.scaleName = element[kScaleName].toString();
    read.scaleText = element[kScale].toString();
    read.mappingName = element[kMappingName].toString();
    read.mappingText = element[kMapping].toString();
    set (read);
}
} // namespace tb
