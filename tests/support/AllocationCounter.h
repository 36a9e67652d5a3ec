#pragma once
// Every test program replaces the global allocator with a counting one (in
// TestMain.cpp), so that a test can show that a path allocates nothing, or
// that a path survives an allocation that fails.
#include <cstdint>

uint64_t HeapAllocationCount() noexcept;
// While on, every operator new on the calling thread throws std::bad_alloc.
void FailHeapAllocationsOnThisThread(bool bOn) noexcept;

template <typename F>
uint64_t AllocationsOf(F&& body)
{
    const uint64_t before = HeapAllocationCount();
    body();
    return HeapAllocationCount() - before;
}
