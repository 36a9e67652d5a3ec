#pragma once
// Exports of the bench's own build of Sarvock.dll, which counts the heap
// allocations that the plug-in's code makes through operator new. The product
// DLL has none of them and keeps the library's operator new.
#include <cstdint>

inline constexpr uint32_t ALLOCATION_STACK_DEPTH = 8;

struct AllocationSite {
    uint64_t ullCount;
    uint64_t ullBytes;
    uint32_t uiDepth;
    uint32_t reserved;
    uint64_t ullFrames[ALLOCATION_STACK_DEPTH];  // offsets into Sarvock.dll; 0 outside it
};
static_assert(sizeof(AllocationSite) == 24 + 8 * ALLOCATION_STACK_DEPTH);

using PFN_SarvockBench_AllocationCount = uint64_t (*)();
using PFN_SarvockBench_LiveBytes = int64_t (*)();
// While on, each allocation's call stack is kept, counted by site.
using PFN_SarvockBench_SetSiteRecording = void (*)(int on);
// Copies up to `capacity` sites, most frequent first; answers how many there are.
using PFN_SarvockBench_Sites = uint32_t (*)(AllocationSite* sites, uint32_t capacity);
// Arms the failure of one allocation: the nth from now (1 the next one) fails
// as the heap would (throwing new throws std::bad_alloc, nothrow new answers
// null); 0 disarms. Answers the allocations made since the last mark.
using PFN_SarvockBench_FailAllocationAfter = uint64_t (*)(uint64_t n);
// How many allocations the switch has failed since it was last armed.
using PFN_SarvockBench_FailedAllocations = uint64_t (*)();
