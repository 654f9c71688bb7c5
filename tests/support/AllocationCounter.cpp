/*
 * Replaces the global operator new and new[], in throwing and nothrow forms, so that each call
 * adds one to a process-wide relaxed atomic counter and to a per-thread counter before taking
 * memory from malloc. The matching delete forms return memory to free, so new and delete stay on
 * the same heap. AllocationCounter only reads the two counters, and a test compares readings taken
 * before and after the code it checks.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> allocations{0};
// Constant-initialised, so reading it from inside operator new needs no allocation itself.
thread_local long allocationsOnThisThread = 0;

// The counters rise before malloc is tried, so a failed request that throws bad_alloc is still
// counted.
void* allocate(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++allocationsOnThisThread;
    // A zero-byte request asks malloc for one byte, so a successful new still gets its own
    // pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

long AllocationCounter::count() noexcept
{
    return allocations.load(std::memory_order_relaxed);
}

long AllocationCounter::countOnThisThread() noexcept
{
    return allocationsOnThisThread;
}

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++allocationsOnThisThread;
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++allocationsOnThisThread;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
