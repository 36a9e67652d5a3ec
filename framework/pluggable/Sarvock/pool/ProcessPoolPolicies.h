#pragma once
// The pool's questions about processes, answered by the process bookkeeping:
// the trusted, skipped and service process sets at admission, the image path of
// a process, and the process events of request processing. The hooks are the
// policies that follow each start and end (installers, WSL switch, ...); the
// other questions keep their neutral answers until their owners plug in.
#include "PoolPolicies.h"
#include "ProcessPolicy.h"

class CProcessPoolPolicies : public CNeutralPoolPolicies {
public:
    // Both outlive this object.
    explicit CProcessPoolPolicies(CProcessPolicy& processes, IProcessEventHooks& hooks = NoProcessEventHooks()) noexcept
        : m_processes(processes), m_hooks(hooks)
    {
    }

    bool IsSkippedProcess(uint32_t pid) noexcept override;
    bool IsTrustedProcess(uint32_t pid) noexcept override;
    bool IsServiceProcess(uint32_t pid) noexcept override;
    bool IsTrustedOfficeProcess(uint32_t pid) noexcept override;
    bool QueryImagePath(uint32_t pid, std::wstring& path) override { return m_processes.QueryImagePath(pid, path); }
    void OnEmptyWslImage(uint32_t objectPid) override;
    void NotifyRegisteredProcessTermination(EVENT_REPORT& report) override;
    bool UpdateServicesExclusionList(EVENT_REPORT& report) override;
    bool ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& report) override;

    // What the self-protection checks read of the process table.
    void ForEachProcess(const ProcessVisitor& visit) override;
    bool IsSystemProcess(uint32_t pid) override { return m_processes.IsSystemProcess(pid); }
    ProcessLookup FindProcessImage(uint32_t pid, std::wstring& image, bool wait) override;

    CProcessPolicy& Processes() noexcept { return m_processes; }
    IProcessEventHooks& Hooks() noexcept { return m_hooks; }

private:
    CProcessPolicy& m_processes;
    IProcessEventHooks& m_hooks;
};
