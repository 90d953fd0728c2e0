#pragma once

#include "engine/Choices.h"

#include "engine/Random.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tb
{
inline constexpr int kNumTables = tableCloud + 1;
inline constexpr int kFramesPerTable = 64;
inline constexpr int kLevelsPerFrame = 10;
inline constexpr int kCycleLength = 2048; // samples of level 0
inline constexpr int kMaxHarmonic = 512;
inline constexpr int kSamplesPerFrame = 4288;
inline constexpr int kSamplesPerTable = kFramesPerTable * kSamplesPerFrame;

/** Samples in one cycle of level i: 2048, 1024, … down to 64. */
constexpr int levelLength (int level) noexcept { return (kCycleLength >> level) > 64 ? (kCycleLength >> level) : 64; }

/** Highest harmonic level i holds, so that every level stays free of aliasing. */
constexpr int levelHarmonics (int level) noexcept
{
    return (kMaxHarmonic >> level) < levelLength (level) / 2 - 1 ? (kMaxHarmonic >> level)
                                                                 : levelLength (level) / 2 - 1;
}

/** Display name of wavetable 0 … 23 (UTF-8); also the choice list of the chambers' table. */
const char* tableName (int index);

/** One wavetable: 64 frames, each a single cycle at 10 band-limited levels. */
struct Table
{
    const char* name = "";
    float* samples = nullptr; // kSamplesPerTable in the bank's memory: frame after frame, level after level
    int32_t levelStart[kFramesPerTable][kLevelsPerFrame] {}; // index of a level's first sample

    const float* level (int frame, int levelIndex) const noexcept
    {
        return samples + levelStart[frame][levelIndex];
    }
};

/** Work record of the frame generator, indexed by harmonic number (entry 0 unused). */
struct Harmonics
{
    float amplitude[kMaxHarmonic + 1];
    float phase[kMaxHarmonic + 1];
};

/** The three formant frequencies (Hz) at a position 0 … 1 through the five vowels. */
void vowelFormants (float position, double* formants);

/** Whether table t's recipe writes a waveform (true) or a spectrum (false). */
bool isWaveformRecipe (int table) noexcept;

/** Runs table t's recipe at frame position p (0 … 1): a spectrum recipe fills harmonics, a
    waveform recipe writes one 2048-sample cycle into wave. */
void genFrame (int table, float p, float* wave, Harmonics& harmonics, rg::Rng& rng);

/** The 24 computed wavetables, shared and immutable. About 26 MB, in one block of huge pages
    where the system offers them: in ordinary pages, first writing it costs thousands of page
    faults. */
class TableBank
{
public:
    TableBank();
    ~TableBank();
    TableBank (const TableBank&) = delete;
    TableBank& operator= (const TableBank&) = delete;

    /** The living bank, or a newly built one. Blocks for the whole build; any thread but the
        audio thread. */
    static std::shared_ptr<const TableBank> get();

    /** Builds a bank without sharing it (what get() does the first time). */
    static std::unique_ptr<TableBank> build();

    std::array<Table, kNumTables> tables;
};

/** The levels as the high quality reads them: each holds the same harmonics as the bank's but
    at twice the samples per cycle, so that its content stays below an eighth of its sample
    count, and carries copies of its ends around it, so that the eight samples about any place
    lie side by side. */
inline constexpr int kFinePadBefore = 3;
inline constexpr int kFinePadAfter = 5;
constexpr int fineLevelLength (int level) noexcept { return 2 * levelLength (level); }
/** Where level i's first sample lies in a fine frame. */
constexpr int fineLevelStart (int level) noexcept
{
    int start = kFinePadBefore;
    for (int i = 0; i < level; ++i)
        start += fineLevelLength (i) + kFinePadBefore + kFinePadAfter;
    return start;
}
inline constexpr int kFineSamplesPerFrame = fineLevelStart (kLevelsPerFrame) - kFinePadBefore;

/** Fine levels of a number of frames laid out as the bank's or an own table's are. */
class FineFrames
{
public:
    /** From frames of kSamplesPerFrame samples each, level after level as the bank keeps them. */
    FineFrames (const float* frameSamples, int frameCount);
    ~FineFrames();
    FineFrames (const FineFrames&) = delete;
    FineFrames& operator= (const FineFrames&) = delete;

    const float* level (int frame, int levelIndex) const noexcept
    {
        return samples + (size_t) frame * kFineSamplesPerFrame + fineLevelStart (levelIndex);
    }

private:
    float* samples;
};

/** The fine levels of every table of the bank: about 53 MB, built only for the high quality,
    shared and immutable as the bank is. */
class FineBank
{
public:
    explicit FineBank (const TableBank& bank);

    /** The living fine bank, or a newly built one. Blocks for the whole build; any thread but
        the audio thread. */
    static std::shared_ptr<const FineBank> get();

    std::vector<std::unique_ptr<FineFrames>> tables;
};
} // namespace tb
