#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tb
{
/** What each MIDI key plays: its pitch in semitones (69 is A at 440 Hz, fractions allowed), or
    nothing. Equal temperament gives each key its own number. */
struct KeyTuning
{
    std::array<float, 128> pitch {};
    std::array<bool, 128> sounds {};

    static KeyTuning equalTemperament() noexcept
    {
        KeyTuning tuning;
        for (int key = 0; key < 128; ++key)
        {
            tuning.pitch[(std::size_t) key] = static_cast<float> (key);
            tuning.sounds[(std::size_t) key] = true;
        }
        return tuning;
    }
};

/** The latest of a value one thread writes and the audio thread reads: three slots traded
    through one atomic, so that neither side ever waits, allocates or sees a half-written
    value. One writer at a time; the owner serialises writers. */
template <typename Value>
class LatestValue
{
public:
    explicit LatestValue (const Value& initial) noexcept : slots { initial, initial, initial } {}

    /** Writer: publishes a new value; the reader sees it at its next take. */
    void publish (const Value& value) noexcept
    {
        slots[(std::size_t) back] = value;
        back = middle.exchange (back | kFresh, std::memory_order_acq_rel) & kIndex;
    }

    /** Reader: takes the latest published value, if there is one it has not seen. */
    bool take() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & kFresh) == 0)
            return false;
        front = middle.exchange (front, std::memory_order_acq_rel) & kIndex;
        return true;
    }

    /** Reader: the value taken last. */
    const Value& current() const noexcept { return slots[(std::size_t) front]; }

private:
    static constexpr int kIndex = 3, kFresh = 4;
    std::array<Value, 3> slots;
    int front = 0, back = 2;          // the reader's and the writer's own slots
    std::atomic<int> middle { 1 };    // the slot between them, and whether it holds news
};
} // namespace tb
