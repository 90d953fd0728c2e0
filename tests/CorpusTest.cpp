#include "HostBlocks.h"
#include "corpus/Corpus.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
const juce::File kFolder (KVARNEL_CORPUS_DIR);

/** Every corpus input that the entries list, as (entry, which file, how it renders). */
struct Render
{
    corpus::Entry entry;
    juce::String kind;
    std::optional<corpus::Fingerprint> (*render) (const juce::File&, const corpus::Entry&);
};

std::vector<Render> allRenders()
{
    std::vector<Render> renders;
    for (const auto& entry : corpus::entries (kFolder))
    {
        if (entry.state.existsAsFile())
            renders.push_back ({ entry, "state", [] (const juce::File& folder, const corpus::Entry& e) { return corpus::renderState (folder, e); } });
        if (entry.soundFile.existsAsFile())
            renders.push_back ({ entry, "sound file", corpus::renderSoundFile });
    }
    return renders;
}
} // namespace

// Projects and sound files saved by earlier builds must sound as they did. When a change is
// meant to alter the sound, tests/corpus/update-references.sh writes new references, committed
// on their own with the reason.
TEST (Corpus, EverySavedSoundRendersAsItDidWhenItWasSaved)
{
    const auto renders = allRenders();
    ASSERT_GE (corpus::entries (kFolder).size(), 30u) << kFolder.getFullPathName();

    // Where the floating-point path is the one the references were rendered on, the samples
    // must be the same to the bit; elsewhere the energies within the tolerance.
    const auto path = corpus::floatingPointPath();
    const bool samePath = corpus::referencePathFile (kFolder).loadFileAsString().trim() == path;

    int identical = 0, close = 0;
    double largest = 0.0;
    for (const auto& [entry, kind, render] : renders)
    {
        SCOPED_TRACE ((entry.name + " as " + kind).toStdString());
        const auto reference = corpus::fromText (entry.reference.loadFileAsString());
        ASSERT_TRUE (reference.has_value()) << "no reference: " << entry.reference.getFullPathName();
        const auto now = render (kFolder, entry);
        ASSERT_TRUE (now.has_value()) << "does not load or render";

        const auto comparison = corpus::compare (*reference, *now);
        EXPECT_TRUE (comparison.close) << comparison.firstDifference;
        if (samePath)
        {
            EXPECT_TRUE (comparison.identical) << "the samples differ on the references' own floating-point path ("
                                               << path << "); largest relative difference in energy "
                                               << comparison.largestRelative;
        }
        identical += comparison.identical ? 1 : 0;
        close += comparison.close && ! comparison.identical ? 1 : 0;
        largest = std::max (largest, comparison.largestRelative);
    }
    // Which promise held: the exact samples where the floating-point path is the reference
    // machine's, the energies within the tolerance anywhere.
    std::cout << "corpus: " << renders.size() << " renders on " << (samePath ? "the references' own" : "another")
              << " floating-point path (" << path << "); " << identical << " identical to the bit, " << close
              << " within " << corpus::kTolerance << " in energy (largest relative difference " << largest << ")\n";
    RecordProperty ("identical", identical);
    RecordProperty ("withinTolerance", close);
}

TEST (Corpus, TheComparisonTellsIdenticalFromCloseFromDifferent)
{
    // The comparison itself: one window moved by two parts in a million fails, one part in ten
    // million passes, and a different hash alone is reported as not identical.
    corpus::Fingerprint reference;
    reference.hash = 1;
    reference.energy = { std::vector<double> { 0.5, 0.25, 0.0 }, std::vector<double> { 0.5, 0.25, 1e-30 } };
    auto moved = reference;
    moved.energy[1][1] *= 1.0 + 2e-6;
    EXPECT_FALSE (corpus::compare (reference, moved).close);
    moved.energy[1][1] = reference.energy[1][1] * (1.0 + 1e-7);
    EXPECT_TRUE (corpus::compare (reference, moved).close);
    moved.hash = 2;
    EXPECT_FALSE (corpus::compare (reference, moved).identical);
    EXPECT_TRUE (corpus::compare (reference, reference).identical);

    const auto text = corpus::fromText (corpus::toText (reference));
    ASSERT_TRUE (text.has_value());
    EXPECT_TRUE (corpus::compare (reference, *text).identical);
    EXPECT_TRUE (corpus::compare (reference, *text).close);
}

TEST (Corpus, AStateWrittenAfterReadingOneReadsBackToTheSameBlock)
{
    auto written = [] (const juce::MemoryBlock& state) {
        KvarnelProcessor processor;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    };
    std::vector<juce::File> states { juce::File (KVARNEL_FUZZ_SEEDS_DIR).getChildFile ("StateFuzzer/newer-state.bin") };
    for (const auto& entry : corpus::entries (kFolder))
        if (entry.state.existsAsFile())
            states.push_back (entry.state);
    for (const auto& file : states)
    {
        juce::MemoryBlock original;
        ASSERT_TRUE (file.loadFileAsData (original)) << file.getFullPathName();
        const auto once = written (original);
        EXPECT_EQ (written (once), once) << file.getFileName();
    }
}

// The engine's control grid counts samples, not the host's blocks: saved sounds render the same
// to the bit however a host cuts its buffer.
TEST (Corpus, SoundsRenderTheSameWhateverBlocksTheHostCuts)
{
    int checked = 0;
    for (const auto& entry : corpus::entries (kFolder))
    {
        if (! juce::StringArray { "takt-och-steg", "makron-och-kopplingar", "effekter", "legato-glid", "filter-kam" }.contains (entry.name))
            continue;
        ++checked;
        const auto reference = corpus::renderState (kFolder, entry);
        ASSERT_TRUE (reference.has_value()) << entry.name;
        for (const auto& partition : hostBlockPartitions (corpus::kBlockSize))
        {
            auto settings = corpus::referenceSettings();
            settings.blockSize = partition.blockSize;
            settings.blockCycle = partition.cycle;
            const auto other = corpus::renderState (kFolder, entry, settings);
            ASSERT_TRUE (other.has_value());
            EXPECT_TRUE (corpus::compare (*reference, *other).identical) << entry.name << " in blocks of " << partition.name;
        }
    }
    EXPECT_EQ (checked, 5);
}
