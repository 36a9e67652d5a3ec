#pragma once
// The process's memory as Windows counts it.
#include <windows.h>
#include <psapi.h>

#include <cstdint>

struct ProcessMemory {
    uint64_t ullWorkingSet = 0;
    uint64_t ullPrivate = 0;

    static ProcessMemory Now()
    {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof counters);
        // PagefileUsage is the commit charge: Wine leaves PrivateUsage at 0.
        return {counters.WorkingSetSize, counters.PagefileUsage};
    }
};

inline double MiB(int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}
