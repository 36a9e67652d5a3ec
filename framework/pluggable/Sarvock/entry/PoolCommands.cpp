// The pool operations the dispatcher reaches. The pool does not yet keep the
// process protection or the exception-list state some of these act on: until
// it does, those answer as a pool with nothing recorded.
#include "PoolPort.h"

VESKSTATUS CPoolPort::IsNonMsiInstallerCandidate(const NonMsiInstallerCandidateRequest* request, uint8_t* out)
{
    return m_pool.IsNonMsiInstallerCandidate(request, out);
}

void CPoolPort::GetTopBusyProcesses(CommandRecord& reply)
{
    m_pool.GetTopBusyProcesses(&reply);
}

void CPoolPort::GetKernelProcessExclusionCount(CommandRecord& reply)
{
    m_pool.GetKernelProcessExclusionCount(&reply);
}

void CPoolPort::UpdateProtectedProcessList(const std::vector<std::wstring>&, bool) {}

void CPoolPort::RemoveAllFromProcessProtection() {}

void CPoolPort::ReapplyProcessProtection() {}

void CPoolPort::SetPoolModeFlags(uint32_t) {}

void CPoolPort::OnScheduleCheckState(uint32_t version, uint32_t busyStateMask)
{
    if (!HasPool())
        return;
    const uint32_t words[2] = {version, busyStateMask};
    Impl().StateMonitor().OnScheduleCheckState(words);
}

void CPoolPort::NotifyIdInstallAppRemoveKernelException(uint32_t, const std::wstring&) {}

void CPoolPort::OnOpenDocAppExitBusyState(const std::wstring&) {}

VESKSTATUS CPoolPort::OnExceptionItemsAdded()
{
    return VESK_OK;
}

VESKSTATUS CPoolPort::OnExceptionItemsRemoved()
{
    return VESK_OK;
}

VESKSTATUS CPoolPort::OnExceptionPatternReloaded()
{
    return VESK_OK;
}
