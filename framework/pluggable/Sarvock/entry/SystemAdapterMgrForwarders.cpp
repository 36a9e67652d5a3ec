#include "SystemAdapterMgr.h"

VESKSTATUS CSystemAdapterMgr::OnExceptionItemsAdded()
{
    IEventPoolPort* pool = ReadyPool();
    return pool ? pool->OnExceptionItemsAdded() : VESK_E_NOT_INITIALIZED;
}

VESKSTATUS CSystemAdapterMgr::OnExceptionItemsRemoved()
{
    IEventPoolPort* pool = ReadyPool();
    return pool ? pool->OnExceptionItemsRemoved() : VESK_E_NOT_INITIALIZED;
}

VESKSTATUS CSystemAdapterMgr::OnExceptionPatternReloaded()
{
    IEventPoolPort* pool = ReadyPool();
    return pool ? pool->OnExceptionPatternReloaded() : VESK_E_NOT_INITIALIZED;
}

void CSystemAdapterMgr::OnScheduleCheckState(uint32_t version, uint32_t busyStateMask)
{
    if (IEventPoolPort* pool = ReadyPool())
        pool->OnScheduleCheckState(version, busyStateMask);
}

void CSystemAdapterMgr::NotifyIdInstallAppRemoveKernelException(uint32_t pid, const std::wstring& imagePath)
{
    if (IEventPoolPort* pool = ReadyPool())
        pool->NotifyIdInstallAppRemoveKernelException(pid, imagePath);
}

void CSystemAdapterMgr::OnOpenDocAppExitBusyState(const std::wstring& application)
{
    if (IEventPoolPort* pool = ReadyPool())
        pool->OnOpenDocAppExitBusyState(application);
}

void CSystemAdapterMgr::RefreshBLPDriversStatus(IBlpPort* blp)
{
    if (!blp || !ReadyPool())
        return;
    std::wstring document;
    blp->RetriveDriversStatus(document, false);  // the reset below runs whatever it answered
    blp->ResetFailureCountForRunningModules();
}
