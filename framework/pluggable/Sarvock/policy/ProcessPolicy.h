#pragma once
// The process bookkeeping of the pool and the answers it gives: the trusted and
// skipped process sets, the MSI skip extensions, the registered pids, the
// process information table with its exclusions, and the service and system
// process sets. It keeps them current on process events and rebuilds them when
// the configuration or the platform asks.
//
// Thread rule: each table has its own lock (see its header); this class adds
// only atomics. Workers ask and change the tables concurrently with the host
// threads that replace the lists and rebuild the tables.
#include <atomic>
#include <cstdint>
#include <string>

#include "AskEvent.h"
#include "EventReport.h"
#include "FileExtensionSet.h"
#include "PluginHost.h"
#include "ProcessEventHooks.h"
#include "ProcessExclusions.h"
#include "ProcessImageTable.h"
#include "ProcessInfoTable.h"
#include "RegisteredPidArray.h"
#include "SystemProcessSets.h"

struct ProcessPolicyArgs {
    PluginInterfaceOrganizer* pHost = nullptr;
    KernelExclusionCall kernelCall;
    uint32_t dwOwnPid = 0;
    uint32_t dwWatchDogPid = 0;  // 0: no watch-dog
};

class CProcessPolicy {
public:
    explicit CProcessPolicy(ProcessPolicyArgs args);
    CProcessPolicy(const CProcessPolicy&) = delete;
    CProcessPolicy& operator=(const CProcessPolicy&) = delete;

    // The three configured lists, in the configuration's order.
    void ApplyProcessLists(const std::wstring& trusted, const std::wstring& skipped, const std::wstring& msiSkipExt);
    // Empties the excluded pids of both sets and offers them every running process.
    VESKSTATUS BuildTrustedAndSkippedProcesses();
    // Fills the process table from every running process; false (and the old
    // table kept) when the process list could not be had.
    bool SetupProcessInfoTable(IProcessEventHooks& hooks = NoProcessEventHooks());

    // Request processing of process events; false results are only logged.
    bool NotifyRegisteredProcessTermination(const EVENT_REPORT* event);
    bool UpdateServicesExclusionList(const EVENT_REPORT* event);
    bool ExcludeFriendProcess(AskEvent& slot, const EVENT_REPORT* event,
                              IProcessEventHooks& hooks = NoProcessEventHooks());

    // Admission.
    bool IsSkippedProcess(uint32_t pid) const { return m_predefinedSkippedProcs.IsExcludedProcess(pid); }
    bool IsTrustedProcess(uint32_t pid) const { return m_predefinedTrustedProcs.IsExcludedProcess(pid); }
    bool IsServiceProcess(uint32_t pid) const { return m_systemProcesses.IsServiceProcess(pid); }
    bool IsSystemProcess(uint32_t pid) const { return m_systemProcesses.IsSystemProcess(pid); }
    // The image path of a process, through the system-information utility.
    bool QueryImagePath(uint32_t pid, std::wstring& path) const;

    bool GclFirst() const noexcept { return m_bGclFirst.load(); }

    ProcessImageTable& TrustedProcesses() noexcept { return m_predefinedTrustedProcs; }
    ProcessImageTable& SkippedProcesses() noexcept { return m_predefinedSkippedProcs; }
    CFileExtensionSet& MsiSkipExtensions() noexcept { return m_msiSkipExtensions; }
    CRegisteredPidArray& RegisteredPids() noexcept { return m_registeredPids; }
    CProcessInfoTable& ProcessTable() noexcept { return m_processTable; }
    CProcessExclusions& Exclusions() noexcept { return m_exclusions; }

private:
    bool OnProcessCreated(AskEvent& slot, const EVENT_REPORT& event, IProcessEventHooks& hooks);
    void OnProcessTerminated(const EVENT_REPORT& event, IProcessEventHooks& hooks);
    ProcessExceptionInfo DecideException(const EVENT_REPORT& event, const std::wstring& expandedPath,
                                         const std::wstring& lowerPath, bool bDropWSLEvent) const;
    ProcessInfoEntry DescribeRunningProcess(uint32_t pid, const std::wstring& path, bool bExceptionListReady,
                                            const std::wstring& logServerPath, const std::wstring& csrssPath);

    PluginInterfaceOrganizer* const m_pPluginOrg;
    ProcessImageTable m_predefinedTrustedProcs;
    ProcessImageTable m_predefinedSkippedProcs;
    CFileExtensionSet m_msiSkipExtensions;
    std::atomic<bool> m_bGclFirst{false};  // set once "gcl_first" is configured; never cleared
    CRegisteredPidArray m_registeredPids;
    CProcessInfoTable m_processTable;
    CSystemProcessSets m_systemProcesses;
    CProcessExclusions m_exclusions;
};
