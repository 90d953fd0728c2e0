#include "sounds/UserSoundListing.h"

#include "sounds/UserSounds.h"

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace tb
{
UserSoundListing::UserSoundListing (juce::File listed) : juce::Thread ("KVARNEL sounds"), folder (std::move (listed))
{
    startThread();
}

UserSoundListing::~UserSoundListing() { stopThread (4000); }

std::vector<SoundEntry> UserSoundListing::takeArrived()
{
    const std::lock_guard<std::mutex> guard (arriving);
    return std::exchange (arrived, {});
}

void UserSoundListing::run()
{
#if JUCE_LINUX
    // A nicer thread (Linux keeps the nice value per thread): where it shares a core with the
    // message thread, the editor gets nine tenths of it and stays smooth while a folder of
    // thousands is read.
    setpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid)), 10);
#endif
    constexpr size_t kBatch = 64;
    std::vector<SoundEntry> batch;
    const auto handOver = [&] {
        const std::lock_guard<std::mutex> guard (arriving);
        for (auto& entry : batch)
            arrived.push_back (std::move (entry));
        batch.clear();
    };
    for (const auto& file : userSoundFiles (folder))
    {
        if (threadShouldExit())
            return;
        if (auto entry = userEntry (file); entry.name.isNotEmpty())
            batch.push_back (std::move (entry));
        if (batch.size() >= kBatch)
            handOver();
    }
    handOver();
    done = true;
}
} // namespace tb
