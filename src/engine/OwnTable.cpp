#include "engine/OwnTable.h"

#include <algorithm>

namespace tb
{
namespace
{
/** What an offer slot holds while nothing new waits in it; never read as a table. */
const OwnTable* nothingNew()
{
    static const OwnTable marker (1);
    return &marker;
}
} // namespace

OwnTableHandover::OwnTableHandover()
{
    for (auto& slot : offered)
        slot.store (nothingNew());
}

OwnTableHandover::~OwnTableHandover() = default;

void OwnTableHandover::offer (int chamber, std::shared_ptr<const OwnTable> table)
{
    const std::lock_guard<std::mutex> guard (keeping);
    releaseReturned();
    if (table != nullptr)
        kept.push_back (table);
    const auto* waiting = offered[(size_t) chamber].exchange (table.get(), std::memory_order_acq_rel);
    // One the audio thread never took up is no longer wanted.
    if (waiting != nothingNew())
        forget (waiting);
}

void OwnTableHandover::takeUp() noexcept
{
    for (size_t chamber = 0; chamber < offered.size(); ++chamber)
    {
        if (offered[chamber].load (std::memory_order_relaxed) == nothingNew())
            continue;
        const auto written = returnsWritten.load (std::memory_order_relaxed);
        // With no room to hand the old table back, the new one waits for a later block.
        if (inUse[chamber] != nullptr && written - returnsRead.load (std::memory_order_acquire) >= kReturns)
            continue;
        const auto* fresh = offered[chamber].exchange (nothingNew(), std::memory_order_acq_rel);
        if (fresh == nothingNew())
            continue;
        if (inUse[chamber] != nullptr)
        {
            returned[written % kReturns].store (inUse[chamber], std::memory_order_relaxed);
            returnsWritten.store (written + 1, std::memory_order_release);
        }
        inUse[chamber] = fresh;
    }
}

void OwnTableHandover::releaseReturned()
{
    auto read = returnsRead.load (std::memory_order_relaxed);
    const auto written = returnsWritten.load (std::memory_order_acquire);
    for (; read != written; ++read)
        forget (returned[read % kReturns].load (std::memory_order_relaxed));
    returnsRead.store (read, std::memory_order_release);
}

void OwnTableHandover::forget (const OwnTable* table)
{
    if (table == nullptr)
        return;
    const auto found = std::find_if (kept.begin(), kept.end(), [table] (const auto& k) { return k.get() == table; });
    if (found != kept.end())
        kept.erase (found);
}
} // namespace tb
