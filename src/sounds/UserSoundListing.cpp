#include "sounds/UserSoundListing.h"

#include "sounds/UserSounds.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace tb
{
juce::Array<juce::File> userSoundFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    const auto path = folder.getFullPathName().toStdString();
    DIR* directory = ::opendir (path.c_str());
    if (directory == nullptr)
        return files;
    constexpr std::string_view kExtension (".kvarnel");
    while (const auto* item = ::readdir (directory))
    {
        const std::string_view name (item->d_name);
        if (name.size() <= kExtension.size() || name.front() == '.'
            || name.substr (name.size() - kExtension.size()) != kExtension || ! isValidUtf8 (name.data(), name.size()))
            continue;
        // stat follows a link, as opening the file would; only a regular file is a sound.
        struct stat info {};
        const auto full = path + "/" + std::string (name);
        if (::stat (full.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        files.add (folder.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size())));
    }
    ::closedir (directory);
    files.sort();
    return files;
}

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
