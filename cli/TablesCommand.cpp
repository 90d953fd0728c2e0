/*
 * Exports the wavetables of tb::TableBank as WAV files, one file per table, at a single
 * band-limited level. For each table, runTablesCommand joins every frame's samples at that level
 * end to end. writeWavetable then wraps them in a RIFF file: a 32-bit float mono fmt chunk, a clm
 * chunk carrying the frame length, and the data. Files go into the output directory, named with a
 * two-digit table index. Exit codes are 2 for usage, 1 for an I/O failure, and 0 after printing
 * each written path.
 */
#include "Commands.h"

#include "engine/TableBank.h"

namespace
{
/** Writes one mono 32-bit float WAV file with a "clm " chunk that tells wavetable importers the
    frame length ("<!>2048" for level 0). */
bool writeWavetable (const juce::File& file, const std::vector<float>& samples, int frameLength)
{
    const juce::String marker = "<!>" + juce::String (frameLength) + " 10000000 wavetable (KVARNEL)";
    juce::MemoryBlock clm (marker.toRawUTF8(), marker.getNumBytesAsUTF8());
    // An odd-length marker gets one zero byte, but the clm size field written below stays the
    // unpadded length, as RIFF expects.
    if (clm.getSize() % 2 != 0)
        clm.append ("", 1); // chunks are padded to an even size

    const auto dataBytes = static_cast<juce::uint32> (samples.size() * sizeof (float));
    // Only written into the header; the samples are not resampled.
    const juce::uint32 sampleRate = 44100;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts "WAVE" (4) plus each chunk's 8-byte header and body: fmt 16, the padded
    // clm, and the data. Two frames of 4 samples give dataBytes 32.
    out.writeInt (static_cast<int> (4 + (8 + 16) + (8 + clm.getSize()) + (8 + dataBytes)));
    out.write ("WAVE", 4);

    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort (1); // mono
    out.writeInt (static_cast<int> (sampleRate));
    // The byte rate is the sample rate times 4 bytes per mono float sample; the block align below
    // is likewise 4.
    out.writeInt (static_cast<int> (sampleRate * 4));
    out.writeShort (4);
    out.writeShort (32);

    out.write ("clm ", 4);
    out.writeInt (static_cast<int> (marker.getNumBytesAsUTF8()));
    out << clm;

    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
    for (float sample : samples)
        out.writeFloat (sample);

    // The whole file is built in memory first, so a failure leaves no half-written header.
    return file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

int runTablesCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    juce::String outDir;
    int level = 0;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--out" && i + 1 < args.size())
            outDir = args[++i];
        else if (args[i] == "--level" && i + 1 < args.size() && args[i + 1].containsOnly ("0123456789"))
            level = args[++i].getIntValue();
        else
        {
            err << "usage: kvarnel-cli tables --out DIR [--level 0-9]\n";
            return 2;
        }
    }
    // Digits-only parsing already rules out negatives, so the level must lie in 0 …
    // kLevelsPerFrame - 1.
    if (outDir.isEmpty() || level < 0 || level >= tb::kLevelsPerFrame)
    {
        err << "usage: kvarnel-cli tables --out DIR [--level 0-9]\n";
        return 2;
    }

    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (outDir);
    // createDirectory also succeeds when the directory already exists.
    if (! dir.createDirectory())
    {
        err << "kvarnel-cli: cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    const auto bank = tb::TableBank::get();
    // Each frame contributes this many samples at the chosen level, and the reserve below covers
    // every frame of one table.
    const int frameLength = tb::levelLength (level);
    for (int t = 0; t < tb::kNumTables; ++t)
    {
        const auto& table = bank->tables[(size_t) t];
        std::vector<float> samples;
        samples.reserve ((size_t) (frameLength * tb::kFramesPerTable));
        for (int f = 0; f < tb::kFramesPerTable; ++f)
            samples.insert (samples.end(), table.level (f, level), table.level (f, level) + frameLength);

        // The index counts from 0, so table 3 becomes "03 " followed by its UTF-8 name and ".wav".
        const auto name = juce::String (t).paddedLeft ('0', 2) + " " + juce::String::fromUTF8 (table.name) + ".wav";
        const auto file = dir.getChildFile (name);
        // The command stops at the first file it cannot write; files already written stay.
        if (! writeWavetable (file, samples, frameLength))
        {
            err << "kvarnel-cli: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        out << file.getFullPathName() << "\n";
    }
    return 0;
}
