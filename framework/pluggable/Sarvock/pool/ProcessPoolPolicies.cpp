#include "ProcessPoolPolicies.h"

#include "ExceptionBoundary.h"
#include "LogLine.h"

// Admission runs on the helper library's thread: a set that cannot be asked
// counts as not holding the process, so the event is inspected.
bool CProcessPoolPolicies::IsSkippedProcess(uint32_t pid) noexcept
{
    return GuardedCall(L"IsSkippedProcess", false, [&] { return m_processes.IsSkippedProcess(pid); });
}

bool CProcessPoolPolicies::IsTrustedProcess(uint32_t pid) noexcept
{
    return GuardedCall(L"IsTrustedProcess", false, [&] { return m_processes.IsTrustedProcess(pid); });
}

bool CProcessPoolPolicies::IsServiceProcess(uint32_t pid) noexcept
{
    return GuardedCall(L"IsServiceProcess", false, [&] { return m_processes.IsServiceProcess(pid); });
}

void CProcessPoolPolicies::BeforeDispatch(EVENT_REPORT& report)
{
    m_processes.NotifyRegisteredProcessTermination(&report);
    if (!m_processes.UpdateServicesExclusionList(&report))
        LOG_INFO << L"UpdateServicesExclusionList() failed!!";
}

void CProcessPoolPolicies::AfterDispatch(AskEvent& slot, EVENT_REPORT& report)
{
    if (!m_processes.ExcludeFriendProcess(slot, &report))
        LOG_INFO << L"ExcludeFriendProcess() failed!!";
}
