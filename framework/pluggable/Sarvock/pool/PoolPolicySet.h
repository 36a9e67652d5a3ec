#pragma once
// The policies the pool runs on: the process bookkeeping's answers
// (CProcessPoolPolicies), and beside them the copy monitor's verdicts, the busy
// states, the two file-event filters and the installer handling that follows
// each process start and end.
//
// Thread rule: admission threads and workers ask; the configuration and host
// threads set. m_nSystemBusyState and m_bDropWSLEvent are atomics; every other
// member keeps its own lock.
#include <atomic>
#include <cstdint>
#include <string>

#include "CopyBehaviorMonitor.h"
#include "FileEventSkipRules.h"
#include "FileGoodness.h"
#include "InstallerPolicy.h"
#include "PolicyEnvironment.h"
#include "ProcessEventHooks.h"
#include "ProcessPoolPolicies.h"
#include "ProcessPolicy.h"
#include "SystemStateMonitor.h"

// The policies' clock; tests pass their own.
struct PoolPolicyClocks {
    CopyBehaviorMonitor::TickSource tick = ::GetTickCount;
};

// The hooks come first: the process answers keep a reference to them.
class CPoolPolicySet final : private IProcessEventHooks,
                             public CProcessPoolPolicies,
                             private IPolicyEnvironment,
                             private IKnownProcessFacts {
public:
    CPoolPolicySet(PluginInterfaceOrganizer* host, CProcessPolicy& processes)
        : CPoolPolicySet(host, processes, PoolPolicyClocks{})
    {
    }
    CPoolPolicySet(PluginInterfaceOrganizer* host, CProcessPolicy& processes, PoolPolicyClocks clocks);
    CPoolPolicySet(const CPoolPolicySet&) = delete;
    CPoolPolicySet& operator=(const CPoolPolicySet&) = delete;

    // IPoolPolicies: the answers these policies own.
    bool IsCopyBehavior(const EVENT_REPORT& report) noexcept override;
    // Also the hooks' and the installer handling's way into the busy states.
    void EnteringBusyState(uint32_t state) noexcept override;
    void ExitingBusyState(uint32_t state) noexcept override;
    void RecordBusyStateEntry(uint32_t state) noexcept override;
    void MakeBusyStateCalls() noexcept override;
    void ForgetCopyThread(uint32_t threadId) noexcept override;
    bool QueryImagePath(uint32_t pid, std::wstring& path) override { return Processes().QueryImagePath(pid, path); }
    bool PassTrustedMsiFilter(AskEvent& slot, EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) override;
    bool PassOfficeSearchFilter(EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) override;

    // The busy-state mask of a system-state announcement. Without the install
    // bit, the Windows Installer service loses the exclusion an installation gave it.
    void SetPoolModeFlags(uint32_t mask);
    // The configured switch: the events of WSL processes are dropped.
    void SetDropWSLEvent(bool bOn);

    // The pool's one system-state monitor, which the installer and open-document
    // states enter and leave; given once the pool exists (until then, and after
    // a null, nothing is entered).
    void UseStateMonitor(CSystemStateMonitor* monitor) noexcept { m_pStateMonitor.store(monitor); }
    CInstallerPolicy& Installers() noexcept { return m_installers; }
    CopyBehaviorMonitor& Copies() noexcept { return m_copies; }

private:
    // IProcessEventHooks: what follows a process's start and end.
    void HandleMsiOnCreate(AskEvent& slot, uint32_t parentPid, uint32_t pid, const std::wstring& lowerPath,
                           const wchar_t* commandLine) override;
    void HandleNonMsiOnCreate(AskEvent& slot, uint32_t pid, uint32_t parentPid, const std::wstring& path,
                              const wchar_t* commandLine) override;
    void HandleMsiOnTerminate(uint32_t pid) override { m_installers.HandleMsiOnTerminate(pid); }
    void HandleNonMsiOnTerminate(uint32_t pid) override { m_installers.HandleNonMsiOnTerminate(pid); }
    bool HasOpenDocumentApps() override { return !m_installers.OpenDocApps().Empty(); }
    bool IsOpenDocumentApp(std::wstring_view lowerFileName, uint32_t& intervalSec) override;
    bool IsDropWSLEventOn() override { return m_bDropWSLEvent.load(); }

    // IPolicyEnvironment, for the installer handling and the skip rules.
    void AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) override
    {
        Processes().Exclusions()._AddRemoveExcludedProc(bAdd, pid, bIncludeSubprocess);
    }
    bool IsMsiProcess(uint32_t pid) override { return Processes().SkippedProcesses().IsMsiExecProcess(pid); }
    bool IsExceptionProcess(uint32_t pid) override { return Processes().ProcessTable().IsExceptionProcess(pid); }
    uint32_t MsiServicePid() override { return Processes().SkippedProcesses().MsiServicePid(); }
    uint32_t SystemBusyState() override { return m_nSystemBusyState.load(); }

    // IKnownProcessFacts: the trusted-process table's known programs and the skip extensions.
    bool IsMsiExecProcess(uint32_t pid) override { return Processes().TrustedProcesses().IsMsiExecProcess(pid); }
    bool IsOfficeProcess(uint32_t pid) override { return Processes().TrustedProcesses().IsOfficeProcess(pid); }
    bool IsWindowsSearchProcess(uint32_t pid) override
    {
        return Processes().TrustedProcesses().IsWinSearchProcess(pid);
    }
    bool IsMsiSkipExtension(std::wstring_view extension) override;
    bool IsGclFirst() override { return Processes().GclFirst(); }
    bool IsOfficeTempFileName(const wchar_t* path) override;

    std::atomic<uint32_t> m_nSystemBusyState{0};
    std::atomic<bool> m_bDropWSLEvent{false};
    std::atomic<CSystemStateMonitor*> m_pStateMonitor{nullptr};  // the pool's, outlives this set's use
    CFileGoodness m_goodness;
    CInstallerPolicy m_installers;
    CFileEventSkipRules m_skipRules;
    // Enters and leaves the copy state itself, from its burst callback.
    CopyBehaviorMonitor m_copies;
};
