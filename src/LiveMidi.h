#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tb
{
/** Short MIDI messages from one thread to the audio thread: a fixed ring that neither
    allocates nor locks. When it is full a message is refused rather than overwriting one
    the audio thread has not read, so a note-off is never lost silently. A message may carry
    the sample of the coming block it belongs on, for a writer that runs in step with the
    blocks (a JACK port's process callback). */
class LiveMidiQueue
{
public:
    static constexpr uint32_t kCapacity = 256; // a power of two

    /** From the one writing thread. False when the ring is full. */
    bool push (uint8_t status, uint8_t data1, uint8_t data2, uint32_t sample = 0) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        if (write - readIndex.load (std::memory_order_acquire) >= kCapacity)
            return false;
        messages[write & (kCapacity - 1)] = { { status, data1, data2 }, sample };
        writeIndex.store (write + 1, std::memory_order_release);
        return true;
    }

    /** From the writing thread, and never refused: every note this queue has started ends at
        the audio thread's next drain, after the messages waiting before it. For a note-off the
        ring refused, and for a keyboard that goes away. */
    void endAllNotes() noexcept { endAll.store (true, std::memory_order_release); }

    /** On the audio thread: hands the waiting messages stamped before sample end, oldest
        first, to handle (bytes, 3, sample), and leaves the rest for a later call. */
    template <typename Handle>
    void drainBefore (uint32_t end, Handle&& handle) noexcept
    {
        auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);
        for (; read != write && messages[read & (kCapacity - 1)].sample < end; ++read)
        {
            const auto& message = messages[read & (kCapacity - 1)];
            follow (message.bytes);
            handle (message.bytes.data(), 3, message.sample);
        }
        readIndex.store (read, std::memory_order_release);
    }

    /** On the audio thread: hands every waiting message, oldest first, to handle (bytes, 3),
        then a note-off for each note still sounding when all notes were asked to end. */
    template <typename Handle>
    void drain (Handle&& handle) noexcept
    {
        auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);
        for (; read != write; ++read)
        {
            const auto& message = messages[read & (kCapacity - 1)];
            follow (message.bytes);
            handle (message.bytes.data(), 3);
        }
        readIndex.store (read, std::memory_order_release);

        if (endAll.exchange (false, std::memory_order_acq_rel))
            for (uint8_t channel = 0; channel < 16; ++channel)
                for (uint8_t note = 0; note < 128; ++note)
                    if (sounding[channel][note])
                    {
                        sounding[channel][note] = false;
                        const uint8_t noteOff[3] { static_cast<uint8_t> (0x80 | channel), note, 0 };
                        handle (noteOff, 3);
                    }
    }

private:
    struct Message
    {
        std::array<uint8_t, 3> bytes;
        uint32_t sample;
    };

    std::array<Message, kCapacity> messages {};
    std::atomic<uint32_t> writeIndex { 0 }, readIndex { 0 };
    std::atomic<bool> endAll { false };
    bool sounding[16][128] {}; // the audio thread's own: notes this queue started and has not ended

    void follow (const std::array<uint8_t, 3>& message) noexcept
    {
        const auto kind = message[0] & 0xf0;
        const auto channel = message[0] & 0x0f;
        if ((kind == 0x90 || kind == 0x80) && message[1] < 128)
            sounding[channel][message[1]] = kind == 0x90 && message[2] > 0;
    }
};
} // namespace tb
