// Replaces operator new and delete inside the bench's build of Sarvock.dll.
// The DLL links its C++ library statically, so these definitions serve every
// allocation of the plug-in's own code and of that library, and no other
// module's. Each allocation is counted; while recording is on, its call stack
// is kept by site for the profile.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "DllAllocationCounter.h"

namespace {

std::atomic<uint64_t> g_count{0};
// Covers the blocks of Allocate and Free alone; the aligned path neither adds nor subtracts here,
// so the two sides stay in step.
std::atomic<int64_t> g_liveBytes{0};
std::atomic<bool> g_recording{false};

// The failure switch: every attempt draws a ticket, and the attempt whose
// ticket is the armed one fails. 0 is never drawn, so it means disarmed.
std::atomic<uint64_t> g_attempts{0};
std::atomic<uint64_t> g_failTicket{0};
std::atomic<uint64_t> g_failed{0};
// The value of g_attempts when the switch was last set, so that a report numbers the failure from
// there: mark 500 and ticket 503 give 3.
std::atomic<uint64_t> g_mark{0};

uintptr_t ModuleBase();

// The failed allocation's call stack, as offsets into this DLL, goes to
// stderr at once: a failure that ends the process still names its place.
void ReportFailedAllocation(uint64_t ticket) noexcept
{
    // The frames sit on the stack because an operator new here would draw a ticket of its own in
    // the middle of a failure.
    void* frames[16] = {};
    const USHORT depth = RtlCaptureStackBackTrace(2, 16, frames, nullptr);
    std::fprintf(stderr, "SarvockBench: allocation %llu failed at", static_cast<unsigned long long>(ticket));
    const uintptr_t base = ModuleBase();
    for (USHORT i = 0; i < depth; ++i) {
        const auto at = reinterpret_cast<uintptr_t>(frames[i]);
        if (at > base && at - base < 0x4000000)
            std::fprintf(stderr, " 0x%llx", static_cast<unsigned long long>(at - base));
    }
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

// Draws one ticket per attempt, whether memory is then found or not, so g_attempts can run ahead
// of g_count. The atomic add gives concurrent threads distinct tickets, so just one of them can
// meet the armed one.
bool FailsNow() noexcept
{
    const uint64_t ticket = g_attempts.fetch_add(1, std::memory_order_relaxed) + 1;
    if (ticket != g_failTicket.load(std::memory_order_relaxed))
        return false;
    g_failed.fetch_add(1, std::memory_order_relaxed);
    ReportFailedAllocation(ticket - g_mark.load(std::memory_order_relaxed));
    return true;
}

constexpr uint32_t kSites = 512;
SRWLOCK g_sitesLock = SRWLOCK_INIT;
AllocationSite g_sites[kSites];  // under g_sitesLock
uint32_t g_siteCount = 0;        // under g_sitesLock

uintptr_t ModuleBase()
{
    // The address of a function in this DLL finds the DLL's own handle, not the program's, and
    // that handle is its load address. The reference count is left alone, so nothing has to be
    // released.
    static const uintptr_t base = [] {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ModuleBase), &self);
        return reinterpret_cast<uintptr_t>(self);
    }();
    return base;
}

// Adds one allocation to the totals of its site, which is identified by its frames alone. Unused
// frames stay 0 from the initialisation, so whole arrays can be compared without a look at the
// depth.
void RecordSite(size_t bytes)
{
    void* frames[ALLOCATION_STACK_DEPTH + 2] = {};
    const USHORT depth = RtlCaptureStackBackTrace(2, ALLOCATION_STACK_DEPTH, frames, nullptr);
    AllocationSite site{};
    site.uiDepth = depth;
    const uintptr_t base = ModuleBase();
    for (USHORT i = 0; i < depth; ++i) {
        const auto at = reinterpret_cast<uintptr_t>(frames[i]);
        // Inside means up to 64 MiB above the base: base 0x10000000 and frame 0x10001234 give
        // 0x1234. Other frames become 0, so stacks that differ just in those share one site.
        site.ullFrames[i] = at > base && at - base < 0x4000000 ? at - base : 0;
    }
    // Nothing may call operator new while this lock is held: with recording on, the same thread
    // would come back for it, and an SRW lock is not recursive.
    AcquireSRWLockExclusive(&g_sitesLock);
    uint32_t i = 0;
    while (i < g_siteCount && std::memcmp(g_sites[i].ullFrames, site.ullFrames, sizeof site.ullFrames) != 0)
        ++i;
    // A full table takes no new site, while the known ones go on counting.
    if (i == g_siteCount && g_siteCount < kSites)
        g_sites[g_siteCount++] = site;
    if (i < g_siteCount) {
        ++g_sites[i].ullCount;
        g_sites[i].ullBytes += bytes;
    }
    ReleaseSRWLockExclusive(&g_sitesLock);
}

void* Allocate(size_t bytes)
{
    if (FailsNow())
        return nullptr;
    // A request for 0 bytes must still get a pointer of its own, so it takes 1 byte.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        return nullptr;
    g_count.fetch_add(1, std::memory_order_relaxed);
    // The block's real size is added, not the requested one, because Free has just the pointer and
    // must subtract the same amount.
    g_liveBytes.fetch_add(static_cast<int64_t>(_msize(p)), std::memory_order_relaxed);
    if (g_recording.load(std::memory_order_relaxed))
        RecordSite(bytes);
    return p;
}

void* AllocateAligned(size_t bytes, size_t alignment)
{
    if (FailsNow())
        return nullptr;
    // Such a block must go back through _aligned_free; the aligned forms of operator delete below
    // see to that, and Free must not be given one.
    void* p = _aligned_malloc(bytes ? bytes : 1, alignment);
    if (!p)
        return nullptr;
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (g_recording.load(std::memory_order_relaxed))
        RecordSite(bytes);
    return p;
}

void Free(void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read before the block is given back.
    g_liveBytes.fetch_sub(static_cast<int64_t>(_msize(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(size_t bytes)
{
    if (void* p = Allocate(bytes))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t bytes)
{
    return operator new(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}
void* operator new(size_t bytes, std::align_val_t alignment)
{
    if (void* p = AllocateAligned(bytes, static_cast<size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t bytes, std::align_val_t alignment)
{
    return operator new(bytes, alignment);
}
void* operator new(size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(bytes, static_cast<size_t>(alignment));
}
void* operator new[](size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(bytes, static_cast<size_t>(alignment));
}
void operator delete(void* p) noexcept
{
    Free(p);
}
void operator delete[](void* p) noexcept
{
    Free(p);
}
void operator delete(void* p, size_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Free(p);
}
// The language calls this form when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    _aligned_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    _aligned_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    _aligned_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    _aligned_free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    _aligned_free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    _aligned_free(p);
}

extern "C" {

__declspec(dllexport) uint64_t SarvockBench_AllocationCount()
{
    return g_count.load();
}

__declspec(dllexport) int64_t SarvockBench_LiveBytes()
{
    return g_liveBytes.load();
}

__declspec(dllexport) void SarvockBench_SetSiteRecording(int on)
{
    AcquireSRWLockExclusive(&g_sitesLock);
    g_siteCount = 0;
    ReleaseSRWLockExclusive(&g_sitesLock);
    g_recording.store(on != 0);
}

__declspec(dllexport) uint32_t SarvockBench_Sites(AllocationSite* sites, uint32_t capacity)
{
    AcquireSRWLockExclusive(&g_sitesLock);
    std::sort(g_sites, g_sites + g_siteCount,
              [](const AllocationSite& a, const AllocationSite& b) { return a.ullCount > b.ullCount; });
    // The full number is answered even when fewer sites fit, so a caller must also bound its loop
    // by its own capacity.
    const uint32_t count = g_siteCount;
    std::copy_n(g_sites, std::min(count, capacity), sites);
    ReleaseSRWLockExclusive(&g_sitesLock);
    return count;
}

// With 500 attempts so far, n = 3 arms ticket 503: 501 and 502 pass and 503 fails. Tickets do not
// repeat, so one arming fails at most one attempt and needs no disarming afterwards.
__declspec(dllexport) uint64_t SarvockBench_FailAllocationAfter(uint64_t n)
{
    const uint64_t now = g_attempts.load();
    const uint64_t since = now - g_mark.exchange(now);
    // Cleared before the new ticket is armed, so that its failure on another thread is not wiped
    // out.
    g_failed.store(0);
    g_failTicket.store(n == 0 ? 0 : now + n);
    return since;
}

__declspec(dllexport) uint64_t SarvockBench_FailedAllocations()
{
    return g_failed.load();
}
}
