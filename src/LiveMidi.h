#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tb
{
/** Short MIDI messages from one thread to the audio thread: a fixed ring that neither
    allocates nor locks. When it is full a message is refused rather than overwriting one
    the audio thread has not read, so a note-off is never lost silently. */
class LiveMidiQueue
{
public:
    static constexpr uint32_t kCapacity = 256; // a power of two

    /** From the one writing thread. False when the ring is full. */
    bool push (uint8_t status, uint8_t data1, uint8_t data2) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        if (write - readIndex.load (std::memory_order_acquire) >= kCapacity)
            return false;
        messages[write & (kCapacity - 1)] = { status, data1, data2 };
        writeIndex.store (write + 1, std::memory_order_release);
        return true;
    }

    /** On the audio thread: hands every waiting message, oldest first, to handle (bytes, 3). */
    template <typename Handle>
    void drain (Handle&& handle) noexcept
    {
        auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);
        for (; read != write; ++read)
            handle (messages[read & (kCapacity - 1)].data(), 3);
        readIndex.store (read, std::memory_order_release);
    }

private:
    std::array<std::array<uint8_t, 3>, kCapacity> messages {};
    std::atomic<uint32_t> writeIndex { 0 }, readIndex { 0 };
};
} // namespace tb
