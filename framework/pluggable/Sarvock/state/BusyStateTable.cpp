#include "BusyStateTable.h"

#include "LogLine.h"
#include "VeskSystemState.h"

namespace {
constexpr uint32_t kSupportedStates[] = {VESK_SYSTEM_IO_BUSY_FILE_COPY, VESK_SYSTEM_IO_BUSY_INSTALLAPP,
                                         VESK_SYSTEM_IO_BUSY_DISK_USAGE, VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP};
}  // namespace

void CBusyStateTable::Prepare()
{
    for (const uint32_t state : kSupportedStates)
        m_mapBusyStates.try_emplace(state);
}

BusyEnterResult CBusyStateTable::Enter(uint32_t state, uint32_t now)
{
    const auto found = m_mapBusyStates.find(state);
    if (found == m_mapBusyStates.end()) {
        LOG_ERROR << L"EnteringBusyState - unsupported state: " << state;
        return BusyEnterResult::Unsupported;
    }
    BusyStateEntry& entry = found->second;
    if (entry.nStartTime != 0) {
        ++entry.nRefCnt;
        LOG_DETAIL << L"EnteringBusyState - " << state << L" nRefCnt=" << entry.nRefCnt;
        return BusyEnterResult::Counted;
    }
    // A start tick of 0 would read as inactive; the tick after it is taken instead.
    entry.nStartTime = now != 0 ? now : 1;
    entry.nRefCnt = 1;
    LOG_DETAIL << L"EnteringBusyState - " << state;
    return BusyEnterResult::Activated;
}

void CBusyStateTable::Exit(uint32_t state)
{
    const auto found = m_mapBusyStates.find(state);
    if (found == m_mapBusyStates.end()) {
        LOG_ERROR << L"ExitingBusyState - unsupported state: " << state;
        return;
    }
    BusyStateEntry& entry = found->second;
    if (entry.nStartTime == 0)
        return;
    if (entry.nRefCnt <= 0) {
        LOG_ERROR << L"ExitingBusyState - unexpected: nState=" << state << L", nStartTime=" << entry.nStartTime
                  << L", nRefCnt=" << entry.nRefCnt;
        return;
    }
    if (--entry.nRefCnt > 0) {
        LOG_DETAIL << L"ExitingBusyState - " << state << L" nRefCnt=" << entry.nRefCnt;
        return;
    }
    entry.nStartTime = 0;
    LOG_DETAIL << L"ExitingBusyState - " << state;
}

BusyStateCheck CBusyStateTable::Check(uint32_t target, uint32_t now, uint32_t maxBusyMs)
{
    BusyStateCheck result;
    // A target that is no state has no chain of checks to continue.
    result.bIsTargetOff = m_mapBusyStates.find(target) == m_mapBusyStates.end();
    for (auto& [state, entry] : m_mapBusyStates) {
        if (entry.nStartTime != 0) {
            const bool timeUp = now < entry.nStartTime || now - entry.nStartTime > maxBusyMs;
            if (timeUp) {
                if (state == VESK_SYSTEM_IO_BUSY_DISK_USAGE)
                    result.bDiskUsageTimedOut = true;
                entry = {};
            } else {
                result.nState_stillBusy |= state;
            }
        }
        if (state == target)
            result.bIsTargetOff = entry.nStartTime == 0;
    }
    return result;
}

uint32_t CBusyStateTable::ActiveMask() const noexcept
{
    uint32_t mask = 0;
    for (const auto& [state, entry] : m_mapBusyStates)
        if (entry.nStartTime != 0)
            mask |= state;
    return mask;
}

const BusyStateEntry* CBusyStateTable::Find(uint32_t state) const noexcept
{
    const auto found = m_mapBusyStates.find(state);
    return found == m_mapBusyStates.end() ? nullptr : &found->second;
}
