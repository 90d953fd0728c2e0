/*
 * Counts heap traffic and mutex locks by replacing the global new and delete operators and
 * pthread_mutex_lock. Each replacement bumps its atomic counter only while the calling thread's
 * flag is set, so other threads go uncounted. It then hands the work on to malloc, to free or to
 * the next pthread_mutex_lock in the link order.
 */
#include "RealtimeProbe.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace realtime
{
namespace
{
thread_local bool probingThisThread = false;
} // namespace

bool& probing() noexcept { return probingThisThread; }

std::atomic<int> allocations { 0 }, frees { 0 }, locks { 0 };
} // namespace realtime

namespace
{
void* countedAllocation (std::size_t size)
{
    if (realtime::probing())
        ++realtime::allocations;
    // Zero bytes are asked of malloc as one, since malloc (0) may return null, which would then be
    // taken for failure.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void countedFree (void* p) noexcept
{
    if (realtime::probing() && p != nullptr)
        ++realtime::frees;
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (realtime::probing())
        ++realtime::allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (realtime::probing())
        ++realtime::locks;
    using Lock = int (*) (pthread_mutex_t*);
    // Looked up once, on the first lock, as the definition after this one, so later calls go
    // straight to it.
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return next (mutex);
}
