#include "PoolPort.h"

#include <windows.h>

#include "CommonPluginInterface.h"
#include "LogLine.h"
#include "SelfProtectionChecks.h"

namespace {

// The platform's watch-dog is the host's child of that image.
uint32_t FindOwnWatchDogPid()
{
    const uint32_t pid = FindWatchDogPid(GetCurrentProcessId());
    LOG_INFO << L"WatchDogPid = " << pid;
    return pid;
}

ProcessPolicyArgs MakeProcessPolicyArgs(PluginInterfaceOrganizer* host, ICommonPluginInterface* pInterface,
                                        uint32_t watchDogPid)
{
    ProcessPolicyArgs args;
    args.pHost = host;
    args.dwOwnPid = GetCurrentProcessId();
    args.dwWatchDogPid = watchDogPid;
    if (pInterface)
        args.kernelCall = [pInterface](uint32_t functionId, uint32_t pid, uint32_t& eventTypes) {
            // The command takes the pid as the input value itself.
            return pInterface->CallFunc(functionId, reinterpret_cast<void*>(static_cast<uintptr_t>(pid)), &eventTypes);
        };
    return args;
}

// The queries the facade answers from the process bookkeeping and the installer handling.
PoolHooks WithProcessQueries(PoolHooks hooks, CInstallerPolicy& installers)
{
    hooks.kernelProcessExclusionCount = KernelProcessExclusionCount;
    hooks.isNonMsiInstallerCandidate = [&installers](uint32_t pid, const wchar_t* imagePath) {
        return installers.IsNonMsiInstallerCandidate(pid, imagePath);
    };
    return hooks;
}

}  // namespace

CPoolPort::CPoolPort(CBraskSysEvtHelper& helper, PluginInterfaceOrganizer* host, const CAMSIHelper* amsi,
                     PoolHooks hooks, ICommonPluginInterface* pInterface, const PoolBounds& bounds)
    : m_dwWatchDogPid(FindOwnWatchDogPid()),
      m_driver(helper),
      m_processes(MakeProcessPolicyArgs(host, pInterface, m_dwWatchDogPid)),
      m_basePolicies(host, m_processes),
      m_policies(m_basePolicies, helper, host, SelfProtectSetup::Query(amsi, m_dwWatchDogPid)),
      m_pool(&m_asConstructStatus, m_driver, m_policies, host,
             WithProcessQueries(std::move(hooks), m_basePolicies.Installers()), bounds)
{
    if (HasPool())
        m_basePolicies.UseStateMonitor(&Impl().StateMonitor());
}

CPoolPort::~CPoolPort()
{
    m_basePolicies.UseStateMonitor(nullptr);
}

uint32_t CPoolPort::AddNewEvent(AskEvent& envelope) noexcept
{
    return HasPool() && Impl().AddNewEvent(envelope) ? 1 : 0;
}

bool CPoolPort::IsCrashing() const noexcept
{
    return HasPool() && Impl().IsCrashing();
}

void CPoolPort::WithdrawWhileCrashing()
{
    if (HasPool())
        Impl().WithdrawOwnRegistrations();
    m_policies.DeleteIFEORegistryWhenOn();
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

// The process table is filled first; then its processes of protected images
// are protected by id.
void CPoolPort::SetupProcessInfoTable()
{
    m_processes.SetupProcessInfoTable(m_basePolicies.Hooks());
    m_policies.ReapplyProcessProtection();
}

VESKSTATUS CPoolPort::AddRegisteredPid(uint32_t pid)
{
    return m_processes.RegisteredPids().AddRegisteredPid(pid);
}

VESKSTATUS CPoolPort::RemoveRegisteredPid(uint32_t pid)
{
    return m_processes.RegisteredPids().RemoveRegisteredPid(pid);
}

VESKSTATUS CPoolPort::AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess)
{
    m_processes.Exclusions()._AddRemoveExcludedProc(bAdd, pid, bIncludeSubprocess);
    return VESK_OK;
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
