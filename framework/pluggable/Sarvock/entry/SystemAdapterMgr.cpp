#include "SystemAdapterMgr.h"

#include "LogLine.h"
#include "VeskMsgItems.h"

CSystemAdapterMgr::~CSystemAdapterMgr() = default;

IEventPoolPort* CSystemAdapterMgr::ReadyPool() const noexcept
{
    return m_pImpl && m_pImpl->PoolReady() ? m_pImpl->Pool() : nullptr;
}

VESKSTATUS CSystemAdapterMgr::EnableOnAccess()
{
    return m_pImpl ? m_pImpl->EnableOnAccess() : VESK_E_MANAGER_NOT_INITIALIZED;
}

VESKSTATUS CSystemAdapterMgr::DisableOnAccess(bool bShutdown, bool bKeepRTSCache)
{
    return m_pImpl ? m_pImpl->DisableOnAccess(bShutdown, bKeepRTSCache) : VESK_E_MANAGER_NOT_INITIALIZED;
}

VESKSTATUS CSystemAdapterMgr::DeInitialize(bool bForced)
{
    LOG_INFO << L"CSystemAdapterMgr::DeInitialize()";
    if (!m_pImpl)
        return VESK_E_MANAGER_NOT_INITIALIZED;
    LOG_INFO << L"CSystemAdapterMgrImpl::DeInitialize()";
    IEventPoolPort* pool = m_pImpl->Pool();
    if (!pool)
        return 0;

    CLockEventGuard guard(m_lockDeInitialize);
    if (m_bDeInitialized)
        return 0;
    m_bDeInitialized = true;
    m_pImpl->ResumeThreadsOfMonitoredProcesses();
    if (!pool->HasPool())
        return 0;
    pool->EndWorkerThreads();
    pool->StopMonitorThread(bForced);
    pool->StopWorkerThreads(bForced);
    pool->DumpAndClearBusyProcesses();
    return 0;
}

VESKSTATUS CSystemAdapterMgr::RegisterEventsFromMessage(const VESK_DataHandleWrapper& message)
{
    if (!m_pImpl)
        return VESK_E_MANAGER_NOT_INITIALIZED;
    return ApplyRawEventRequest(ReadRawEventRequest(message, true), true);
}

VESKSTATUS CSystemAdapterMgr::UnregisterEventsFromMessage(const VESK_DataHandleWrapper& message)
{
    if (!m_pImpl)
        return VESK_E_MANAGER_NOT_INITIALIZED;
    return ApplyRawEventRequest(ReadRawEventRequest(message, false), false);
}

VESKSTATUS CSystemAdapterMgr::ApplyRawEventRequest(const RawEventRequest& request, bool bRegister)
{
    using Kind = RawEventRequest::Kind;
    if (request.kind == Kind::BadFormat)
        return VESK_E_INVALID_ARG;
    if (request.kind == Kind::BadIntegration) {
        LOG_ERROR << L"Invalid VESK_SysEventInfoEx! " << request.uiEventId << L", nModuleID: "
                  << request.handler.uiModuleId << L", nInterfaceID: " << request.handler.uiInterfaceId;
        return VESK_E_INVALID_ARG;
    }
    IEventPoolPort* pool = m_pImpl->Pool();
    if (!pool)
        return VESK_E_NO_POOL_FACADE;
    if (!pool->HasPool())
        return VESK_E_POOL_IMPL_MISSING;

    if (request.kind == Kind::Integration) {
        const auto count = static_cast<uint32_t>(request.vecIntegration.size());
        return bRegister ? pool->RegRawEventsEx(request.vecIntegration.data(), count, request.handler)
                         : pool->UnregRawEventsEx(request.vecIntegration.data(), count, request.handler);
    }
    const auto count = static_cast<uint32_t>(request.vecRecords.size());
    return bRegister ? pool->RegRawEvents(request.uiEventId, request.vecRecords.data(), count, request.handler)
                     : pool->UnregRawEvents(request.uiEventId, request.vecRecords.data(), count, request.handler);
}

void CSystemAdapterMgr::SetupProcessInfoTable()
{
    if (IEventPoolPort* pool = ReadyPool())
        pool->SetupProcessInfoTable();
}

VESKSTATUS CSystemAdapterMgr::ExportRawEventRegistrations(VESK_DataHandleWrapper& reply)
{
    IEventPoolPort* pool = ReadyPool();
    return pool ? pool->ExportRawEventRegistrations(reply) : VESK_E_NOT_INITIALIZED;
}

VESKSTATUS CSystemAdapterMgr::ImportRawEventRegistrations(VESK_DataHandleWrapper& message)
{
    IEventPoolPort* pool = ReadyPool();
    return pool ? pool->ImportRawEventRegistrations(message) : VESK_E_NOT_INITIALIZED;
}

VESKSTATUS CSystemAdapterMgr::QueryThreadPoolStarted(VESK_DataHandleWrapper& reply)
{
    IEventPoolPort* pool = ReadyPool();
    if (!pool)
        return VESK_E_NOT_INITIALIZED;
    reply.PutInt32(MSG_ITEM_STATUS, pool->WorkerThreadsStarted() ? 1 : 0);
    return VESK_OK;
}
