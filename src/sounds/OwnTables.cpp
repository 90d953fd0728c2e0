/*
 * Turns WAV bytes into a wavetable's frames, and moves own tables between their in-memory records
 * and a stored sound's child element. A WAV file is checked in two passes: walkChunks and
 * isTableFormat read the raw RIFF chunks for the layout and the frame-size hints, then JUCE's WAV
 * reader decodes the samples, which are mixed to mono and checked to be finite. For storage,
 * encodeFrames packs samples as little-endian floats, zlib-compresses them and base64-encodes the
 * result; decodeFrames reverses this and refuses any text that does not give exactly the expected
 * count. readStoredOwnTable checks an element before rebuilding its band-limited table, and
 * holdsSameTable lets a caller reuse a record instead of rebuilding it.
 */
#include "sounds/OwnTables.h"

#include "sounds/RegularFile.h"
#include "sprak/Sprak.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace tb
{
namespace
{
const juce::Identifier kTableTag ("EGEN_TABELL");
const juce::Identifier kChamberAttribute ("kammare");
const juce::Identifier kNameAttribute ("namn");
const juce::Identifier kFrameSizeAttribute ("ramstorlek");
const juce::Identifier kFramesAttribute ("ramar");
const juce::Identifier kDataAttribute ("data");

constexpr int kFactoryFrameSize = 2048;
/** zlib's level for stored frames: floats gain little from the slower levels, which take ten
    times as long. */
constexpr int kCompression = 1;

// A power of two within kShortestOwnFrame … kLongestOwnFrame: n & (n - 1) clears the lowest set
// bit, so it is zero only for powers of two; 2048 & 2047 is 0, while 3000 & 2999 is not.
bool isFrameSize (juce::int64 n)
{
    return n >= kShortestOwnFrame && n <= kLongestOwnFrame && (n & (n - 1)) == 0;
}

// Assembles four bytes least significant first, as RIFF stores its sizes, whatever the host's byte
// order.
juce::uint32 readLe32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

juce::uint16 readLe16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }

// What walkChunks found: the fmt body as a pointer into the caller's bytes (valid only while they
// live), whether a data chunk exists, and the clm and srge frame-size hints. A repeated chunk
// overwrites the earlier one, and a srge chunk shorter than 8 bytes gives −1, which isFrameSize
// later refuses.
struct Chunks
{
    const juce::uint8* format = nullptr;
    size_t formatSize = 0;
    bool hasData = false;
    std::optional<std::string> clm;     // the chunk's bytes, never decoded as text
    std::optional<juce::int64> surge;   // its frame length
};

TableReading refused (const char* why) { return { {}, sprak::tr (why) }; }

/** The RIFF chunks the table needs; false when a chunk runs past the file's end. */
bool walkChunks (const juce::uint8* bytes, size_t size, Chunks& chunks)
{
    // The RIFF size field counts everything after the first eight bytes, so the file's claimed end
    // is that value plus 8; a claim beyond the buffer is refused rather than trimmed.
    const size_t end = std::min (size, (size_t) readLe32 (bytes + 4) + 8);
    if ((size_t) readLe32 (bytes + 4) + 8 > size)
        return false;
    // Chunks start after the 12-byte RIFF/WAVE header, and each opens with 8 bytes: an id and a
    // little-endian length.
    for (size_t at = 12; at + 8 <= end;)
    {
        const auto* id = bytes + at;
        const size_t length = readLe32 (bytes + at + 4);
        // Written as end - at - 8 rather than at + 8 + length so that a huge length cannot wrap
        // around; the loop condition keeps end - at at least 8.
        if (length > end - at - 8)
            return false;
        const auto* body = bytes + at + 8;
        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            chunks.format = body;
            chunks.formatSize = length;
        }
        else if (std::memcmp (id, "data", 4) == 0)
            chunks.hasData = true;
        else if (std::memcmp (id, "clm ", 4) == 0)
            chunks.clm = std::string (reinterpret_cast<const char*> (body), std::min<size_t> (length, 16));
        else if (std::memcmp (id, "srge", 4) == 0)
            chunks.surge = length >= 8 ? (juce::int64) (juce::int32) readLe32 (body + 4) : -1;
        // A chunk of odd length is followed by a pad byte, so a 5-byte chunk moves at on by 8 + 5
        // + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return true;
}

/** Whether the format is one a table may be: 16- or 24-bit PCM or 32-bit float, one or two
    channels. */
bool isTableFormat (const Chunks& chunks)
{
    // Sixteen bytes is the smallest fmt body that holds the tag, channel count and bit depth, read
    // at offsets 0, 2 and 14.
    if (chunks.format == nullptr || chunks.formatSize < 16)
        return false;
    auto tag = readLe16 (chunks.format);
    const auto channels = readLe16 (chunks.format + 2);
    const auto bits = readLe16 (chunks.format + 14);
    if (tag == 0xFFFE) // extensible: the format's tag opens its sub-format
        tag = chunks.formatSize >= 40 ? readLe16 (chunks.format + 24) : 0;
    // Any other combination, 8-bit PCM or 64-bit float included, is refused.
    const bool pcm = tag == 1 && (bits == 16 || bits == 24);
    const bool floating = tag == 3 && bits == 32;
    return (pcm || floating) && (channels == 1 || channels == 2);
}

/** "<!>2048 …": the number after the marker, −1 when none is readable. Read as bytes: the
    rest of the chunk need not be text at all. */
juce::int64 clmFrameSize (const std::string& bytes)
{
    if (bytes.compare (0, 3, "<!>") != 0)
        return -1;
    juce::int64 size = 0;
    size_t at = 3;
    // At most five digits are read (positions 3 to 7), so the value stays below 100000 and cannot
    // overflow; "<!>2048" gives 2048, and "<!>x" gives −1.
    for (; at < bytes.size() && at < 8 && bytes[at] >= '0' && bytes[at] <= '9'; ++at)
        size = size * 10 + (bytes[at] - '0');
    return at == 3 ? -1 : size;
}

juce::String encodeFrames (const std::vector<float>& samples)
{
    // Little-endian 32-bit floats, handed to the compressor in one piece: it compresses every
    // write it is given on its own.
    juce::MemoryBlock bytes (samples.size() * sizeof (float));
    auto* out = static_cast<char*> (bytes.getData());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Each float's bits are copied into an integer and swapped only on big-endian hosts, so
        // the stored bytes are the same on every platform.
        juce::uint32 bits = 0;
        std::memcpy (&bits, &samples[i], sizeof bits);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (out + i * sizeof bits, &bits, sizeof bits);
    }
    juce::MemoryOutputStream compressed;
    {
        // The inner scope destroys the compressor before base64 encoding, which flushes its last
        // bytes into compressed; windowBits 0 gives the zlib format that decodeFrames asks for.
        juce::GZIPCompressorOutputStream zlib (compressed, kCompression, 0);
        zlib.write (bytes.getData(), bytes.getSize());
    }
    return juce::Base64::toBase64 (compressed.getData(), compressed.getDataSize());
}

/** The frames a stored text holds, when it decodes to exactly count samples. */
std::optional<std::vector<float>> decodeFrames (const juce::String& text, size_t count)
{
    // Compressed frames are never much larger than the frames themselves.
    if ((size_t) text.length() > count * sizeof (float) * 2 + 1024)
        return std::nullopt;
    // Only text within the bound above reaches decoding: for count 512 (two frames of 256) the
    // bound is 512 · 4 · 2 + 1024 = 5120 characters. Text that is not valid base64 gives nothing.
    juce::MemoryOutputStream compressed;
    if (! juce::Base64::convertFromBase64 (compressed, text))
        return std::nullopt;
    juce::MemoryInputStream source (compressed.getData(), compressed.getDataSize(), false);
    juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    // One byte more than expected is asked for, so a stream holding more than count samples shows
    // up as got exceeding the expected size instead of being cut off quietly.
    std::vector<char> bytes (count * sizeof (float) + 1);
    size_t got = 0;
    while (got < bytes.size())
    {
        // Reads in pieces of at most 64 KiB; a read of zero or less ends the loop, and the size
        // check below decides.
        const int n = zlib.read (bytes.data() + got, (int) std::min<size_t> (bytes.size() - got, 1 << 16));
        if (n <= 0)
            break;
        got += (size_t) n;
    }
    if (got != count * sizeof (float))
        return std::nullopt;
    std::vector<float> samples (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes.data() + i * sizeof (float));
        std::memcpy (&samples[i], &bits, sizeof (float));
        // A single NaN or infinity rejects the whole table, as readWavetable does for a file.
        if (! std::isfinite (samples[i]))
            return std::nullopt;
    }
    return samples;
}
} // namespace

TableReading readWavetable (const void* data, size_t size, const juce::String& name)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // Only RIFF files of form WAVE get past here, and these 12 bytes are also what walkChunks
    // needs before it reads the size at offset 4.
    if (bytes == nullptr || size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return refused ("Filen är ingen WAV-fil.");
    Chunks chunks;
    if (! walkChunks (bytes, size, chunks))
        return refused ("WAV-filen är avkortad: ett block går förbi filens slut.");
    if (! chunks.hasData || ! isTableFormat (chunks))
        return refused ("En tabell är 16 eller 24 bitar PCM eller 32 bitar flyttal, i mono eller stereo.");

    // createReaderFor is told to own the stream, deleting it itself if opening fails; the stream
    // does not copy data, which outlives the reader within this call.
    auto* stream = new juce::MemoryInputStream (data, size, false);
    const std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream, true));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
        return refused ("Filen är ingen WAV-fil.");
    const auto length = reader->lengthInSamples;

    // The frame size is chosen in order: a clm hint, else a srge hint (each refused if not an
    // allowed size), else 2048 when it divides the length, else the whole file as one frame. With
    // no hint, 8192 samples give four frames of 2048, 1024 samples give one frame of 1024, and
    // 3000 samples are refused.
    juce::int64 frameSize = 0;
    if (chunks.clm.has_value())
    {
        frameSize = clmFrameSize (*chunks.clm);
        if (! isFrameSize (frameSize))
            return refused ("clm-blocket anger ingen ramstorlek som går: en tvåpotens från 256 till 4096.");
    }
    else if (chunks.surge.has_value())
    {
        frameSize = *chunks.surge;
        if (! isFrameSize (frameSize))
            return refused ("srge-blocket anger ingen ramstorlek som går: en tvåpotens från 256 till 4096.");
    }
    else if (length > 0 && length % kFactoryFrameSize == 0)
        frameSize = kFactoryFrameSize;
    else if (isFrameSize (length))
        frameSize = length;
    else
        return refused ("ingen ramstorlek: lägg till ett clm-block eller använd ramar på 2048 sampel");

    // An empty file gets here only through a hint; without one it already failed for having no
    // frame size.
    if (length <= 0)
        return refused ("Filen har inga sampel.");
    // A hint can give a size that does not divide the length, such as a clm 2048 on 3000 samples.
    if (length % frameSize != 0)
        return refused ("Filens längd är inte ett helt antal ramar.");
    if (length / frameSize > kMostOwnFrames)
        return refused ("Filen har fler än 256 ramar.");

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) length);
    if (! reader->read (&buffer, 0, (int) length, 0, true, true))
        return refused ("Filen kunde inte läsas.");

    TableFrames frames;
    frames.name = name;
    frames.frameSize = (int) frameSize;
    frames.frames = (int) (length / frameSize);
    frames.samples.resize ((size_t) length);
    for (int i = 0; i < (int) length; ++i)
    {
        // Stereo is mixed as the mean of both channels, so 0.8 and 0.2 give 0.5.
        float sample = buffer.getSample (0, i);
        if (buffer.getNumChannels() == 2)
            sample = 0.5f * (sample + buffer.getSample (1, i));
        if (! std::isfinite (sample))
            return refused ("Filen har sampel som inte är tal (NaN eller oändliga).");
        frames.samples[(size_t) i] = sample;
    }
    return { std::move (frames), {} };
}

TableReading readWavetable (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A missing file shares the general message after the switch.
    switch (readRegularFile (file, kLargestTableFile, bytes))
    {
        case FileReading::read:
            return readWavetable (bytes.getData(), bytes.getSize(), file.getFileName());
        case FileReading::notRegular:
            return refused ("Det är ingen vanlig fil.");
        case FileReading::tooLarge:
            return refused ("Filen är större än 64 MB.");
        case FileReading::missing:
            break;
    }
    return refused ("Filen kunde inte läsas.");
}

// Encodes at most once, on the first call and under the mutex, so callers at the same time wait
// for one encoding and then share its text. A record built from stored text is made from the start
// and never encodes.
juce::String StoredFrames::stored() const
{
    const std::lock_guard<std::mutex> guard (making);
    if (! made)
    {
        text = encodeFrames (samples);
        made = true;
    }
    return text;
}

// A size mismatch, such as 700 samples for 3 frames of 256, gives an empty record before
// band-limiting is tried.
OwnTableRecord makeOwnTable (const TableFrames& frames)
{
    if (frames.samples.size() != (size_t) frames.frameSize * (size_t) frames.frames)
        return {};
    auto table = bandLimit (frames.samples.data(), frames.frameSize, frames.frames);
    if (table == nullptr)
        return {};
    // The raw samples are kept only inside StoredFrames, to be encoded when the sound is first
    // stored.
    return { frames.name, frames.frameSize, frames.frames, std::make_shared<StoredFrames> (frames.samples), std::move (table) };
}

// Chamber 0 is written as A and any other value as B; storedChamber reads only A and B back.
juce::ValueTree storedOwnTable (int chamber, const OwnTableRecord& record)
{
    juce::ValueTree element (kTableTag);
    element.setProperty (kChamberAttribute, chamber == 0 ? "A" : "B", nullptr);
    element.setProperty (kNameAttribute, record.name, nullptr);
    element.setProperty (kFrameSizeAttribute, record.frameSize, nullptr);
    element.setProperty (kFramesAttribute, record.frames, nullptr);
    element.setProperty (kDataAttribute, record.data != nullptr ? record.data->stored() : juce::String(), nullptr);
    return element;
}

bool isStoredOwnTable (const juce::ValueTree& child) { return child.hasType (kTableTag); }

int storedChamber (const juce::ValueTree& child)
{
    const auto chamber = child[kChamberAttribute].toString();
    return chamber == "A" ? 0 : chamber == "B" ? 1 : -1;
}

// Cheap checks come first: name and sizes compared as text, as the element keeps them, then the
// data. Equal character pointers, which JUCE's shared strings give when the element holds the very
// text stored() returned, skip comparing what may be megabytes of base64.
bool holdsSameTable (const juce::ValueTree& element, const OwnTableRecord& record)
{
    if (! record.holdsTable() || record.data == nullptr || ! isStoredOwnTable (element)
        || record.name != element[kNameAttribute].toString()
        || juce::String (record.frameSize) != element[kFrameSizeAttribute].toString()
        || juce::String (record.frames) != element[kFramesAttribute].toString())
        return false;
    const auto text = element[kDataAttribute].toString();
    const auto stored = record.data->stored();
    return text.getCharPointer() == stored.getCharPointer() || text == stored;
}

OwnTableRecord readStoredOwnTable (const juce::ValueTree& child)
{
    const auto frameSize = child[kFrameSizeAttribute].toString();
    const auto frameCount = child[kFramesAttribute].toString();
    // Sizes must be plain digits, at most five of them, before getIntValue sees them, so signs,
    // spaces and numbers too large for int never reach it; "02048" passes and gives 2048.
    if (! isStoredOwnTable (child) || ! frameSize.containsOnly ("0123456789") || ! frameCount.containsOnly ("0123456789")
        || frameSize.length() > 5 || frameCount.length() > 5)
        return {};
    TableFrames frames;
    frames.name = child[kNameAttribute].toString();
    frames.frameSize = frameSize.getIntValue();
    frames.frames = frameCount.getIntValue();
    if (! isFrameSize (frames.frameSize) || frames.frames < 1 || frames.frames > kMostOwnFrames)
        return {};
    const auto text = child[kDataAttribute].toString();
    // The product is taken in size_t; by now frameSize is at most kLongestOwnFrame and frames at
    // most kMostOwnFrames.
    auto samples = decodeFrames (text, (size_t) frames.frameSize * (size_t) frames.frames);
    if (! samples.has_value())
        return {};
    auto table = bandLimit (samples->data(), frames.frameSize, frames.frames);
    if (table == nullptr)
        return {};
    // The stored text is kept as it came, so that the sound is written back as it was read.
    return { frames.name, frames.frameSize, frames.frames, std::make_shared<StoredFrames> (text), std::move (table) };
}
} // namespace tb
