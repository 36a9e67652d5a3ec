#include "RegisteredPidArray.h"

#include <algorithm>

#include <boost/thread/locks.hpp>

#include "LogLine.h"

namespace {

// Stores `value` into the first slot holding `match`; false when none does.
bool ReplaceFirst(std::array<uint32_t, CRegisteredPidArray::kSlotCount>& slots, boost::shared_mutex& lock,
                  uint32_t match, uint32_t value)
{
    boost::upgrade_lock<boost::shared_mutex> scan(lock);
    const auto it = std::find(slots.begin(), slots.end(), match);
    if (it == slots.end())
        return false;
    boost::upgrade_to_unique_lock<boost::shared_mutex> store(scan);
    *it = value;
    return true;
}

}  // namespace

VESKSTATUS CRegisteredPidArray::AddRegisteredPid(uint32_t pid)
{
    if (pid == 0)
        return VESK_E_INVALID_ARG;  // 0 marks a free slot
    if (ReplaceFirst(m_arrayRegPid, m_lockRegPid, 0, pid))
        return VESK_OK;
    LOG_INFO << L"PID array is full.";
    return VESK_E_NOT_INITIALIZED;
}

VESKSTATUS CRegisteredPidArray::RemoveRegisteredPid(uint32_t pid)
{
    if (pid == 0 || !ReplaceFirst(m_arrayRegPid, m_lockRegPid, pid, 0))
        LOG_INFO << L"Cannot find process (" << pid << L") in m_arrayRegPid.";
    return VESK_OK;
}

bool CRegisteredPidArray::Contains(uint32_t pid) const
{
    if (pid == 0)
        return false;
    boost::shared_lock<boost::shared_mutex> lock(m_lockRegPid);
    return std::find(m_arrayRegPid.begin(), m_arrayRegPid.end(), pid) != m_arrayRegPid.end();
}
