#pragma once

#include "engine/TableBank.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tb
{
inline constexpr int kMostOwnFrames = 256;
inline constexpr int kShortestOwnFrame = 256;
inline constexpr int kLongestOwnFrame = 4096;

/** A wavetable of the user's own: up to 256 frames, each laid out as a frame of the bank (ten
    band-limited levels), and immutable once built. */
struct OwnTable
{
    explicit OwnTable (int frameCount);
    ~OwnTable();
    OwnTable (const OwnTable&) = delete;
    OwnTable& operator= (const OwnTable&) = delete;

    const float* level (int frame, int levelIndex) const noexcept
    {
        return samples + kSamplesPerFrame * frame + levelOffset (levelIndex);
    }

    /** Index of level i's first sample within a frame. */
    static constexpr int levelOffset (int levelIndex) noexcept
    {
        int start = 0;
        for (int i = 0; i < levelIndex; ++i)
            start += levelLength (i);
        return start;
    }

    const int frames;
    float* const samples; // frames · kSamplesPerFrame, and one readable sample past them
    /** The same levels as the high quality reads them. */
    std::unique_ptr<const FineFrames> fine;
};

/** Band-limits frames of frameSize samples (a power of two, 256 … 4096) as the bank does its
    own: each frame's spectrum without DC, its harmonics 1 … K at each of the ten levels, and one
    gain for the whole table that brings its loudest frame to a peak of 0.9. A frame of another
    length than 2048 keeps the harmonics it can hold. The fine levels are built beside them.
    Null for sizes out of those bounds. Any thread but the audio thread. */
std::shared_ptr<const OwnTable> bandLimit (const float* frameSamples, int frameSize, int frameCount);

/** Hands own tables from the threads that load them to the audio thread, which takes them up
    only where no voice reads the old one, and hands the old one back to be released off the
    audio thread. */
class OwnTableHandover
{
public:
    OwnTableHandover();
    ~OwnTableHandover();
    OwnTableHandover (const OwnTableHandover&) = delete;
    OwnTableHandover& operator= (const OwnTableHandover&) = delete;

    /** Any thread but the audio thread: chamber 0 (A) or 1 (B) is to read table, or its factory
        table when null. Also releases what the audio thread let go of since the last call. */
    void offer (int chamber, std::shared_ptr<const OwnTable> table);

    /** Audio thread, where no voice holds a read of the current tables: takes up what was
        offered. Never waits, allocates or frees. */
    void takeUp() noexcept;

    /** Audio thread: what chamber reads, null for its factory table. */
    const OwnTable* current (int chamber) const noexcept { return inUse[(size_t) chamber]; }

private:
    /** What the audio thread let go of, from it to the offering side (one writer, one reader). */
    static constexpr size_t kReturns = 16;
    std::array<std::atomic<const OwnTable*>, kReturns> returned {};
    std::atomic<size_t> returnsWritten { 0 }, returnsRead { 0 };

    std::array<std::atomic<const OwnTable*>, 2> offered;
    std::array<const OwnTable*, 2> inUse {};

    std::mutex keeping;                             // the offering side's alone
    std::vector<std::shared_ptr<const OwnTable>> kept; // every table offered and not yet handed back

    void releaseReturned();
    void forget (const OwnTable* table);
};
} // namespace tb
