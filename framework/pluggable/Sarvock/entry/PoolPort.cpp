#include "PoolPort.h"

CPoolPort::CPoolPort(CBraskSysEvtHelper& helper, PluginInterfaceOrganizer* host, PoolHooks hooks)
    : m_driver(helper), m_pool(&m_asConstructStatus, m_driver, m_policies, host, std::move(hooks))
{
}

uint32_t CPoolPort::AddNewEvent(AskEvent& envelope) noexcept
{
    return HasPool() && Impl().AddNewEvent(envelope) ? 1 : 0;
}

bool CPoolPort::IsCrashing() const noexcept
{
    return HasPool() && Impl().IsCrashing();
}

bool CPoolPort::WorkerThreadsStarted() const noexcept
{
    return HasPool() && Impl().WorkerThreadsStarted();
}

VESKSTATUS CPoolPort::RegRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                                   const InterfaceKey& handler)
{
    return Impl().Registrations().RegRawEvents(eventId, records, count, handler);
}

VESKSTATUS CPoolPort::UnregRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                                     const InterfaceKey& handler)
{
    return Impl().Registrations().UnregRawEvents(eventId, records, count, handler);
}

VESKSTATUS CPoolPort::RegRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                                     const InterfaceKey& handler)
{
    return Impl().Registrations().RegRawEventsEx(records, count, handler);
}

VESKSTATUS CPoolPort::UnregRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                                       const InterfaceKey& handler)
{
    return Impl().Registrations().UnregRawEventsEx(records, count, handler);
}

bool CPoolPort::FindHandlerPriority(uint32_t index, const InterfaceKey& handler, uint32_t& priority)
{
    return Impl().Registrations().FindPriority(index, handler, &priority);
}

void CPoolPort::UpdateThreadContext(uint32_t threadId, uint32_t state, uint32_t startTime)
{
    m_pool.UpdateThreadContext(threadId, state, startTime);
}

void CPoolPort::GetThreadContext(uint32_t threadId, uint32_t* context)
{
    ThreadContextRecord record{};
    if (!HasPool() || !context)
        return;
    record.uiTid = context[0];
    record.uiState = context[1];
    record.uiStartTime = context[2];
    Impl().GetThreadContext(threadId, &record);
    context[0] = record.uiTid;
    context[1] = record.uiState;
    context[2] = record.uiStartTime;
}

VESKSTATUS CPoolPort::AddPemTerminatedQueue(uint32_t pid)
{
    Impl().AddPemTerminatedQueue(pid);
    return VESK_OK;
}

VESKSTATUS CPoolPort::ExportRawEventRegistrations(VESK_DataHandleWrapper& reply)
{
    return Impl().ExportRawEventRegistrations(reply);
}

VESKSTATUS CPoolPort::ImportRawEventRegistrations(VESK_DataHandleWrapper& message)
{
    return Impl().ImportRawEventRegistrations(message);
}

// After the workers stopped: the list as it stands, then an empty cache.
void CPoolPort::DumpAndClearBusyProcesses()
{
    if (!HasPool())
        return;
    BusyProcMetrics& busy = Impl().BusyProcesses();
    busy.DumpTopBusyProcesses();
    busy.Cache().Clear();
}

// The pool keeps no process table, registered-pid array or exclusion handling
// yet: these answer as a pool without them does.

void CPoolPort::SetupProcessInfoTable() {}

VESKSTATUS CPoolPort::AddRegisteredPid(uint32_t)
{
    return VESK_E_NOT_INITIALIZED;
}

VESKSTATUS CPoolPort::RemoveRegisteredPid(uint32_t)
{
    return VESK_E_NOT_INITIALIZED;
}

VESKSTATUS CPoolPort::AddRemoveExcludedProc(bool, uint32_t, bool)
{
    return VESK_E_NOT_INITIALIZED;
}
