#include "BusyProcMetrics.h"

#include <algorithm>

#include "LogLine.h"
#include "VeskEventIds.h"

namespace {
constexpr uint64_t kFnvOffsetBasis = 0xCBF29CE484222325;
constexpr uint64_t kFnvPrime = 0x100000001B3;
}  // namespace

uint64_t HashProcessPath(std::wstring_view path) noexcept
{
    uint64_t hash = kFnvOffsetBasis;
    for (const wchar_t unit : path) {
        const auto code = static_cast<uint16_t>(unit);
        for (const uint8_t byte : {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)}) {
            hash ^= byte;
            hash *= kFnvPrime;
        }
    }
    return hash;
}

bool BusyProcMetrics::UpdateBusyProcInfo(const std::wstring& lowerCasePath, uint32_t eventBit)
{
    const uint64_t key = HashProcessPath(lowerCasePath);
    return m_lruBusyProc.Record(
        key, [&](CBusyProcInfo& held) { held.Count(lowerCasePath, eventBit); },
        [&]() { return CBusyProcInfo(lowerCasePath, eventBit); });
}

uint32_t BusyProcMetrics::GetTopBusyProcesses(std::vector<TopBusyProcInfo>& out) const
{
    std::vector<CBusyProcInfo> copies;
    m_lruBusyProc.ForEach(
        [&copies](const CLRUCache<uint64_t, CBusyProcInfo>::Node& node) { copies.push_back(node.m_value); });
    if (copies.empty())
        return 0;

    // Most events first; equal counts by path, so that a dump reads the same each time.
    std::sort(copies.begin(), copies.end(), [](const CBusyProcInfo& a, const CBusyProcInfo& b) {
        if (a.EventCount() != b.EventCount())
            return a.EventCount() > b.EventCount();
        return a.Path() < b.Path();
    });
    const auto k = static_cast<uint32_t>(std::min<size_t>(copies.size(), m_uiTopN));
    for (uint32_t i = 0; i < k; ++i) {
        TopBusyProcInfo info{copies[i].Path(), copies[i].EventCount(), {}};
        for (const auto& [bit, count] : copies[i].EventTypeCounts())
            info.vecEventTypeCounts.push_back({EventIdToName(bit), bit, count});
        out.push_back(std::move(info));
    }
    return k;
}

void BusyProcMetrics::DumpTopBusyProcesses() const
{
    if (m_lruBusyProc.Size() == 0)
        return;
    std::vector<TopBusyProcInfo> top;
    const uint32_t k = GetTopBusyProcesses(top);

    LOG_INFO << L"Dump Top " << k << L" busy processes:";
    uint32_t i = 0;
    for (const TopBusyProcInfo& info : top) {
        ++i;
        LOG_INFO << L"Top " << k << L" Busy Proc [" << i << L"]: ";
        LOG_INFO << L" Name                  = " << info.wstrProcessPath;
        LOG_INFO << L" Event count           = " << info.ullEventCount;
        for (const BusyEventTypeCount& type : info.vecEventTypeCounts)
            LOG_INFO << L"   " << type.wstrEventTypeName << L" = " << type.ullCount;
    }
}
