#pragma once
// The event counters of one process image in the busy-process cache.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class CBusyProcInfo {
public:
    CBusyProcInfo() = default;
    // One event of the given VESK event id bit.
    CBusyProcInfo(std::wstring_view path, uint32_t eventBit);

    // Counts events for this entry; the path becomes the latest one seen. Needs
    // no allocation when the path fits and the bit was counted before.
    void Count(std::wstring_view path, uint32_t eventBit, uint64_t events = 1);
    // Adds another entry's counters to these; its path becomes the path.
    void Merge(const CBusyProcInfo& other);

    const std::wstring& Path() const noexcept { return m_wstrProcessPath; }
    uint64_t EventCount() const noexcept { return m_ullEventCount; }
    const std::unordered_map<uint32_t, uint64_t>& EventTypeCounts() const noexcept { return m_mapEventTypeCount; }

private:
    std::wstring m_wstrProcessPath;  // lower-cased by the caller
    uint64_t m_ullEventCount = 0;
    std::unordered_map<uint32_t, uint64_t> m_mapEventTypeCount;  // VESK event id bit -> events
};
