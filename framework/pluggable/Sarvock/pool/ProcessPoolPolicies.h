#pragma once
// The pool's questions about processes, answered by the process bookkeeping:
// the trusted, skipped and service process sets at admission, the image path
// before translation, and the process events around dispatch. The other
// questions keep their neutral answers until their owners plug in.
#include "PoolPolicies.h"
#include "ProcessPolicy.h"

class CProcessPoolPolicies : public CNeutralPoolPolicies {
public:
    explicit CProcessPoolPolicies(CProcessPolicy& processes) noexcept : m_processes(processes) {}

    bool IsSkippedProcess(uint32_t pid) noexcept override;
    bool IsTrustedProcess(uint32_t pid) noexcept override;
    bool IsServiceProcess(uint32_t pid) noexcept override;
    bool QueryImagePath(uint32_t pid, std::wstring& path) override { return m_processes.QueryImagePath(pid, path); }
    void BeforeDispatch(EVENT_REPORT& report) override;
    void AfterDispatch(AskEvent& slot, EVENT_REPORT& report) override;

protected:
    CProcessPolicy& Processes() noexcept { return m_processes; }

private:
    CProcessPolicy& m_processes;
};
