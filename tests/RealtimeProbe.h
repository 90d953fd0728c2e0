#pragma once

#include <atomic>

// Counts every allocation, free and mutex lock made on a thread while it is probed. A test
// binary that links RealtimeProbe.cpp has its global allocation functions and
// pthread_mutex_lock replaced by counting ones.

namespace realtime
{
/** Whether the calling thread is being probed. A function rather than a shared thread-local
    variable: the sanitizers' build reads another file's thread-locals through a wrapper that
    UndefinedBehaviorSanitizer takes for a null pointer. */
bool& probing() noexcept;
extern std::atomic<int> allocations, frees, locks;

inline void resetCounts()
{
    allocations = frees = locks = 0;
}

/** Probes the calling thread while it lives, counting from zero. */
struct Probe
{
    Probe()
    {
        resetCounts();
        probing() = true;
    }
    ~Probe() { probing() = false; }
};
} // namespace realtime
