#pragma once

#include "engine/OwnTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tb
{
/** The largest WAV file a table is read from; a larger one is refused before it is read. */
inline constexpr juce::int64 kLargestTableFile = 64 << 20;

/** A wavetable as a file gives it: mono frames of frameSize samples, before band-limiting. */
struct TableFrames
{
    juce::String name; // the file's name
    int frameSize = 0;
    int frames = 0;
    std::vector<float> samples; // frames · frameSize
};

/** A file's frames, or why it holds none (a translated message). */
struct TableReading
{
    TableFrames frames;
    juce::String problem;
};

/** Reads a WAV wavetable: 16- or 24-bit PCM or 32-bit float, mono or stereo (mixed to mono),
    at any rate. The frame size comes from a "clm " chunk, else a "srge" chunk, else 2048 when the
    length is a whole number of such frames, else one frame when the file is a single cycle of
    256 … 4096 samples (a power of two). At most 256 frames, every sample finite. */
TableReading readWavetable (const void* data, size_t size, const juce::String& name);

/** The same from a file: only a regular file of at most 64 MB is read. */
TableReading readWavetable (const juce::File& file);

/** A table's frames in the form a stored sound keeps them: 32-bit floats, zlib-compressed, in
    base64. Made from the frames the first time a sound is stored, not when the table loads. */
class StoredFrames
{
public:
    explicit StoredFrames (std::vector<float> frameSamples) : samples (std::move (frameSamples)) {}
    explicit StoredFrames (juce::String storedText) : text (std::move (storedText)) { made = true; }

    /** The stored form; any thread. */
    juce::String stored() const;

private:
    std::vector<float> samples;
    mutable std::mutex making;
    mutable bool made = false; // guarded by making, once the text exists
    mutable juce::String text;
};

/** An own table as a sound holds it: its name, its frames and the band-limited table the engine
    reads. */
struct OwnTableRecord
{
    juce::String name;
    int frameSize = 0;
    int frames = 0;
    std::shared_ptr<const StoredFrames> data;
    std::shared_ptr<const OwnTable> table;

    bool holdsTable() const noexcept { return table != nullptr; }
};

/** Band-limits the frames and puts them in stored form; an empty record for frames the
    band-limiting refuses. Any thread but the audio thread. */
OwnTableRecord makeOwnTable (const TableFrames& frames);

/** The child element of a stored sound that holds chamber 0's (A) or 1's (B) own table. */
juce::ValueTree storedOwnTable (int chamber, const OwnTableRecord& record);

/** Whether a stored sound's child is an own table's element. */
bool isStoredOwnTable (const juce::ValueTree& child);

/** The chamber (0 or 1) an own table's element is for, −1 for none. */
int storedChamber (const juce::ValueTree& child);

/** Whether an own table's element stores the table of a record, which then need not be built
    again. */
bool holdsSameTable (const juce::ValueTree& element, const OwnTableRecord& record);

/** The table an own table's element holds, rebuilt; an empty record when anything in it is
    damaged (a size out of bounds, data that does not decode to exactly its frames, samples
    that are not finite). */
OwnTableRecord readStoredOwnTable (const juce::ValueTree& child);
} // namespace tb
