#pragma once

#include <juce_core/juce_core.h>

namespace tb
{
enum class FileReading
{
    read,
    missing,    // or unreadable
    notRegular, // a directory, a FIFO, a device
    tooLarge,
};

/** A regular file's bytes, when it holds at most largest of them. Opened so that nothing else
    (a FIFO put there under the same name in the meantime) can block the caller, and checked
    before a byte is read. */
FileReading readRegularFile (const juce::File& file, juce::int64 largest, juce::MemoryBlock& bytes);
} // namespace tb
