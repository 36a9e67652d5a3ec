#pragma once
// CProductProtectionManager keeps the driver's process protection in step with
// the running processes of the platform: a process whose image matches a
// protected-process pattern is protected by id while it runs.
//
// Lock rule: the pattern lock of CProtectionInfoHelper guards the switch and
// the trie; m_pidLock guards m_setProtectedPids and is held across the whole
// remove-all loop. The pid lock is never taken while the pattern lock is held.
#include <boost/thread/shared_mutex.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "EventReport.h"
#include "ProcessTableView.h"
#include "ProtectionInfoHelper.h"
#include "VeskStatus.h"

class CBraskSysEvtHelper;

class CProductProtectionManager : public CProtectionInfoHelper {
public:
    // The pid is recorded on add and forgotten on remove whatever the driver answers.
    VESKSTATUS ApplyPidToProcessProtection(uint32_t pid, CBraskSysEvtHelper& driver);
    VESKSTATUS RemovePidFromProcessProtection(uint32_t pid, CBraskSysEvtHelper& driver);
    // The last driver status, VESK_OK when nothing was protected.
    VESKSTATUS RemoveAllFromProcessProtection(CBraskSysEvtHelper& driver);

    // A process start or end of a protected image; false when the driver call failed.
    bool UpdateProcessProtection(const EVENT_REPORT* event, CBraskSysEvtHelper& driver);
    VESKSTATUS ApplyIfProtectedProcess(uint32_t pid, const std::wstring& imagePath, CBraskSysEvtHelper& driver);
    void ReapplyProcessProtection(IProcessTableView& table, CBraskSysEvtHelper& driver);

    // The patterns, or nothing while the feature is off.
    void GetProtectedProcessPaths(std::vector<std::wstring>& paths) const;
    std::set<uint32_t> ProtectedPids() const;

private:
    mutable boost::shared_mutex m_pidLock;
    std::set<uint32_t> m_setProtectedPids;  // m_pidLock
};
