#pragma once

// Counts every call of the global operator new in this test program (the replacement operators
// live in AllocationCounter.cpp), so a test can prove that a stretch of code allocates nothing.
class AllocationCounter
{
public:
    static long count() noexcept;
    // Only the calling thread's allocations: for a stretch of code that must not allocate while
    // other threads (the framework's timer thread, say) may.
    static long countOnThisThread() noexcept;
};
