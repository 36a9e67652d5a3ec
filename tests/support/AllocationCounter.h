#pragma once
// Every test program replaces the global allocator with a counting one (in
// TestMain.cpp), so that a test can show that a path allocates nothing.
#include <cstdint>

uint64_t HeapAllocationCount() noexcept;

template <typename F>
uint64_t AllocationsOf(F&& body)
{
    const uint64_t before = HeapAllocationCount();
    body();
    return HeapAllocationCount() - before;
}
