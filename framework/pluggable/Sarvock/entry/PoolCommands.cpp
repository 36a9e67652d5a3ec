// The pool operations the dispatcher's events, tasks and protected-item
// commands reach. The pool does not yet keep the process protection, the
// busy-state monitor, the installer exceptions or the exception-list state
// these act on: until it does, each answers as a pool with nothing recorded.
#include "PoolPort.h"

void CPoolPort::UpdateProtectedProcessList(const std::vector<std::wstring>&, bool) {}

void CPoolPort::RemoveAllFromProcessProtection() {}

void CPoolPort::ReapplyProcessProtection() {}

void CPoolPort::SetPoolModeFlags(uint32_t) {}

void CPoolPort::OnScheduleCheckState(uint32_t, uint32_t) {}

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
