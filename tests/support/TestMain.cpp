// The main of every test program, and its counting allocator.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<DWORD> g_dwFailingThread{0};  // 0: none
}  // namespace

uint64_t HeapAllocationCount() noexcept
{
    return g_allocations.load(std::memory_order_relaxed);
}

void FailHeapAllocationsOnThisThread(bool bOn) noexcept
{
    g_dwFailingThread.store(bOn ? GetCurrentThreadId() : 0);
}

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (g_dwFailingThread.load(std::memory_order_relaxed) == GetCurrentThreadId())
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
