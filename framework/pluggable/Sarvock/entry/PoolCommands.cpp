// The pool operations the dispatcher's events and tasks reach. The exception
// list's changes re-evaluate the process table. The pool does not yet keep the
// busy-state monitor, the pool mode or the installers' timed kernel
// exceptions: until it does, those answer as a pool with nothing recorded.
#include "PoolPort.h"

void CPoolPort::SetPoolModeFlags(uint32_t) {}

void CPoolPort::OnScheduleCheckState(uint32_t, uint32_t) {}

void CPoolPort::NotifyIdInstallAppRemoveKernelException(uint32_t, const std::wstring&) {}

void CPoolPort::OnOpenDocAppExitBusyState(const std::wstring&) {}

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
