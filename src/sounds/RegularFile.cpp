/*
 * Reads a whole file into memory only when it is a regular file no larger than a limit, and
 * reports which check failed. The checks use fstat on the opened descriptor, so they describe the
 * very file that is then read.
 */
#include "sounds/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tb
{
FileReading readRegularFile (const juce::File& file, juce::int64 largest, juce::MemoryBlock& bytes)
{
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileReading::missing;
    struct stat info {};
    auto result = FileReading::read;
    if (::fstat (fd, &info) != 0)
        result = FileReading::missing;
    else if (! S_ISREG (info.st_mode))
        result = FileReading::notRegular;
    else if (info.st_size > largest)
        result = FileReading::tooLarge;
    if (result == FileReading::read)
    {
        bytes.setSize (static_cast<size_t> (info.st_size));
        size_t done = 0;
        while (result == FileReading::read && done < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + done, bytes.getSize() - done);
            // A read error, or end of file before the size fstat gave, ends the loop as missing.
            if (n <= 0)
                result = FileReading::missing;
            else
                done += static_cast<size_t> (n);
        }
    }
    ::close (fd);
    return result;
}
} // namespace tb
