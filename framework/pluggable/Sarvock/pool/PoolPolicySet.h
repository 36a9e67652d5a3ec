#pragma once
// The policies the pool runs on: the answers of IPoolPolicies from the policy
// objects, each with its own lock, and the busy states they enter and leave.
// What the process table and the exclusion list answer comes through
// IProcessTablePort, owned by the pool's owner.
//
// Thread rule: admission threads and workers ask; the configuration and host
// threads set. m_nSystemBusyState is an atomic; every other member keeps its own lock.
#include <atomic>
#include <cstdint>
#include <string>

#include "CopyBehaviorMonitor.h"
#include "FileEventSkipRules.h"
#include "FileGoodness.h"
#include "InstallerPolicy.h"
#include "PolicyEnvironment.h"
#include "PoolPolicies.h"
#include "SystemStateMonitor.h"

// The process table's and the exclusion list's part of what the policies ask.
class IProcessTablePort : public IKnownProcessFacts {
public:
    virtual void AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) = 0;
    virtual bool IsMsiProcess(uint32_t pid) = 0;
    virtual bool IsExceptionProcess(uint32_t pid) = 0;
    virtual uint32_t MsiServicePid() = 0;
    virtual bool QueryImagePath(uint32_t pid, std::wstring& path) = 0;

protected:
    ~IProcessTablePort() = default;
};

// Until the process table is there: no process is known, none can be excluded,
// so every event stays inspected.
class CNoProcessTable final : public IProcessTablePort {
public:
    void AddRemoveExcludedProc(bool, uint32_t, bool) override {}
    bool IsMsiProcess(uint32_t) override { return false; }
    bool IsExceptionProcess(uint32_t) override { return false; }
    uint32_t MsiServicePid() override { return 0; }
    bool QueryImagePath(uint32_t, std::wstring&) override { return false; }
    bool IsMsiExecProcess(uint32_t) override { return false; }
    bool IsOfficeProcess(uint32_t) override { return false; }
    bool IsWindowsSearchProcess(uint32_t) override { return false; }
    bool IsMsiSkipExtension(std::wstring_view) override { return false; }
    bool IsGclFirst() override { return false; }
    bool IsOfficeTempFileName(const wchar_t*) override { return false; }
};

// Time and system samples of the policies; tests pass their own.
struct PoolPolicyClocks {
    CopyBehaviorMonitor::TickSource tick = ::GetTickCount;
    CSystemStateMonitor::Environment state{};
};

class CPoolPolicySet final : public CNeutralPoolPolicies, private IPolicyEnvironment {
    // Both bases ask for the busy states: one pair of members answers them.
public:
    CPoolPolicySet(PluginInterfaceOrganizer* host, IProcessTablePort& processes)
        : CPoolPolicySet(host, processes, PoolPolicyClocks{})
    {
    }
    CPoolPolicySet(PluginInterfaceOrganizer* host, IProcessTablePort& processes, PoolPolicyClocks clocks);
    CPoolPolicySet(const CPoolPolicySet&) = delete;
    CPoolPolicySet& operator=(const CPoolPolicySet&) = delete;

    // IPoolPolicies: the answers these policies own; the others stay neutral.
    bool IsCopyBehavior(const EVENT_REPORT& report, bool& burstBegan, bool& burstEnded) noexcept override;
    void EnteringBusyState(uint32_t state) noexcept override;
    void ExitingBusyState(uint32_t state) noexcept override;
    void ForgetCopyThread(uint32_t threadId) noexcept override;
    bool QueryImagePath(uint32_t pid, std::wstring& path) override { return m_processes.QueryImagePath(pid, path); }
    bool PassTrustedMsiFilter(AskEvent& slot, EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) override;
    bool PassOfficeSearchFilter(EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) override;
    bool ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& report) override;

    // The busy-state mask of a system-state announcement. Without the install
    // bit, the Windows Installer service loses the exclusion an installation gave it.
    void SetPoolModeFlags(uint32_t mask);
    // The configured switch: the events of WSL processes are dropped.
    void SetDropWSLEvent(bool bOn);
    bool IsDropWSLEventOn() const noexcept { return m_bDropWSLEvent.load(); }

    CSystemStateMonitor& StateMonitor() noexcept { return m_stateMonitor; }
    CInstallerPolicy& Installers() noexcept { return m_installers; }
    CopyBehaviorMonitor& Copies() noexcept { return m_copies; }
    const CFileGoodness& Goodness() const noexcept { return m_goodness; }

private:
    // IPolicyEnvironment, for the policy objects.
    void AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) override
    {
        m_processes.AddRemoveExcludedProc(bAdd, pid, bIncludeSubprocess);
    }
    bool IsMsiProcess(uint32_t pid) override { return m_processes.IsMsiProcess(pid); }
    bool IsExceptionProcess(uint32_t pid) override { return m_processes.IsExceptionProcess(pid); }
    uint32_t MsiServicePid() override { return m_processes.MsiServicePid(); }
    uint32_t SystemBusyState() override { return m_nSystemBusyState.load(); }

    IProcessTablePort& m_processes;
    std::atomic<uint32_t> m_nSystemBusyState{0};
    std::atomic<bool> m_bDropWSLEvent{false};  // written by a host thread, read by workers
    CSystemStateMonitor m_stateMonitor;        // before the policies that enter its states
    CFileGoodness m_goodness;
    CInstallerPolicy m_installers;
    CFileEventSkipRules m_skipRules;
    // The pool enters and leaves the copy state from the burst reports of IsCopyBehavior.
    CopyBehaviorMonitor m_copies;
};
