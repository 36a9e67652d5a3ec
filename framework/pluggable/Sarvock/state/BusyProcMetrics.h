#pragma once
// Per-process event counts of the worker threads and the busiest processes.
//
// Thread rule: UpdateBusyProcInfo is called by every worker for every event it
// takes; the key is formed outside the cache's lock, the update holds it
// exclusively. The top-N copy holds it shared; sorting works on the copy.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BusyProcInfo.h"
#include "LRUCache.h"

struct BusyEventTypeCount {
    std::wstring wstrEventTypeName;  // EventIdToName of the bit
    uint32_t uiEventBit;
    uint64_t ullCount;
};

struct TopBusyProcInfo {
    std::wstring wstrProcessPath;
    uint64_t ullEventCount;
    std::vector<BusyEventTypeCount> vecEventTypeCounts;
};

// The key of a process: FNV-1a over the path's UTF-16 code units, low byte first.
uint64_t HashProcessPath(std::wstring_view path) noexcept;

class BusyProcMetrics {
public:
    static constexpr uint32_t kTopN = 10;
    static constexpr uint32_t kCacheCapacity = 1000;

    BusyProcMetrics() : m_lruBusyProc(kCacheCapacity) {}
    ~BusyProcMetrics() { m_lruBusyProc.Clear(); }
    BusyProcMetrics(const BusyProcMetrics&) = delete;
    BusyProcMetrics& operator=(const BusyProcMetrics&) = delete;

    // One event of the process (path lower-cased by the caller) and event bit.
    // False when the count could not be kept.
    bool UpdateBusyProcInfo(const std::wstring& lowerCasePath, uint32_t eventBit);

    // Appends the busiest processes, most events first; returns how many.
    uint32_t GetTopBusyProcesses(std::vector<TopBusyProcInfo>& out) const;
    void DumpTopBusyProcesses() const;

    CLRUCache<uint64_t, CBusyProcInfo>& Cache() noexcept { return m_lruBusyProc; }
    const CLRUCache<uint64_t, CBusyProcInfo>& Cache() const noexcept { return m_lruBusyProc; }

private:
    uint32_t m_uiTopN = kTopN;
    CLRUCache<uint64_t, CBusyProcInfo> m_lruBusyProc;
};
