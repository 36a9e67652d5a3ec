// The pool operations the dispatcher's commands, events and tasks reach. The
// exception list's changes re-evaluate the process table; the system-state
// event reaches the pool's policies and its state monitor; the two installer
// tasks, handed back by the task manager on a host thread, end what the
// installer handling began.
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

void CPoolPort::SetPoolModeFlags(uint32_t busyStateMask)
{
    if (HasPool())
        m_basePolicies.SetPoolModeFlags(busyStateMask);
}

void CPoolPort::OnScheduleCheckState(uint32_t version, uint32_t busyStateMask)
{
    if (!HasPool())
        return;
    const uint32_t words[2] = {version, busyStateMask};
    Impl().StateMonitor().OnScheduleCheckState(words);
}

void CPoolPort::NotifyIdInstallAppRemoveKernelException(uint32_t pid, const std::wstring& imagePath)
{
    m_basePolicies.Installers().NotifyIdInstallAppRemoveKernelException(pid, imagePath.c_str());
}

void CPoolPort::OnOpenDocAppExitBusyState(const std::wstring& application)
{
    m_basePolicies.Installers().OnOpenDocAppExitBusyState(application.c_str());
}

VESKSTATUS CPoolPort::OnExceptionItemsAdded()
{
    return m_processes.Exclusions().OnExceptionItemsAdded();
}

VESKSTATUS CPoolPort::OnExceptionItemsRemoved()
{
    return m_processes.Exclusions().OnExceptionItemsRemoved();
}

VESKSTATUS CPoolPort::OnExceptionPatternReloaded()
{
    return m_processes.Exclusions().OnExceptionPatternReloaded();
}
