#pragma once

#include "sounds/SoundSearch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace tb
{
/** Lists a folder's user sounds on a thread of its own, reading each file for its name and
    macro names, so that a folder of thousands never holds up the editor: the entries arrive in
    batches, in file-name order, and the owner takes them when it likes. */
class UserSoundListing : private juce::Thread
{
public:
    /** Starts listing at once. */
    explicit UserSoundListing (juce::File folder);
    /** Stops the listing where it is. */
    ~UserSoundListing() override;

    /** The entries read since the last call; any thread. */
    std::vector<SoundEntry> takeArrived();

    /** Whether every file has been read (and every entry has arrived). */
    bool finished() const noexcept { return done.load(); }

private:
    void run() override;

    const juce::File folder;
    std::mutex arriving;
    std::vector<SoundEntry> arrived; // guarded by arriving
    std::atomic<bool> done { false };
};
} // namespace tb
