#include "SystemStateMonitor.h"

#include <process.h>

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <string>

#include "DiskUsageMonitorLoop.h"
#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "SystemStateMessages.h"
#include "UngatedLog.h"
#include "VeskEventIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {
using ExclusiveLock = boost::unique_lock<boost::shared_mutex>;

uint32_t SecondsToMs(uint32_t seconds) noexcept
{
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{seconds} * 1000, UINT32_MAX));
}

// Posts the state mask through the host table given.
bool PostStateMask(PluginInterfaceOrganizer* host, uint32_t mask)
{
    CWideStream text;
    text << L"[DUMon] " << L"_sendNotification(): nState = " << mask;
    LOG_UNGATED_AND_AT(LOG_LEVEL_DETAIL, text.View());
    if (!host) {
        LOG_ERROR << L"_sendNotification: m_pPluginOrg is null";
        return false;
    }
    PluginInterfaceClass eventProcessor(host, ID_INTERFACE_EVENT_PROCESSOR);
    if (!eventProcessor.IsAvailable()) {
        LOG_ERROR << L"_sendNotification: ID_INTERFACE_EVENT_PROCESSOR is not ready";
        return false;
    }
    VESK_DataHandleWrapper data;
    BuildSystemStateRecord(data, {0, mask});
    VESK_PostedEvent event{};
    event.uiEventId = VESK_EVENT_ID_SYSTEM_STATE_CHANGE;
    event.uiFormat = POSTED_EVENT_FORMAT;
    event.hData = data.Handle();
    if (Failed(eventProcessor.CallFunc(NOTIFY_ID_POST_EVENT, &event, nullptr))) {
        LOG_ERROR << L"_sendNotification: post event VESK_EVENT_ID_SYSTEM_STATE_CHANGE failed.";
        return false;
    }
    return true;
}
}  // namespace

CSystemStateMonitor::CSystemStateMonitor(Environment environment) : m_env(std::move(environment)) {}

CSystemStateMonitor::~CSystemStateMonitor()
{
    if (!m_hMonitorDiskUsageThread)
        return;
    SetEvent(m_hDiskUsageStop.get());
    WaitForSingleObject(m_hMonitorDiskUsageThread.get(), INFINITE);
}

void CSystemStateMonitor::Initialize(PluginInterfaceOrganizer* host, uint32_t checkStateDelaySec,
                                     uint32_t maxBusyStateTimeSec)
{
    if (!host)
        LOG_ERROR << L"CSystemStateMonitor::Initialize(): m_pPluginOrg is NULL!";
    m_pPluginOrg.store(host);
    {
        ExclusiveLock lock(m_lockBusyStates);
        m_uiCheckStateDelaySec = checkStateDelaySec;
        m_uiMaxBusyStateTimeMs = SecondsToMs(maxBusyStateTimeSec);
        m_table.Prepare();
    }
    if (!_registerTaskHandler(true))
        return;
    m_bIsInitialized.store(true);
    InitializeDiskUsageMonitor(host);
}

void CSystemStateMonitor::EnteringBusyState(uint32_t state)
{
    if (!m_bIsInitialized.load())
        return;
    {
        ExclusiveLock lock(m_lockBusyStates);
        if (m_table.Enter(state, m_env.tick()) != BusyEnterResult::Activated)
            return;
        // Unscheduled, the state stays active but unannounced.
        if (!QueueCallLocked({PendingCall::ScheduleThenAnnounce, state, m_table.ActiveMask()}))
            return;
    }
    MakeQueuedCalls();
}

void CSystemStateMonitor::RecordBusyStateEntry(uint32_t state)
{
    if (!m_bIsInitialized.load())
        return;
    ExclusiveLock lock(m_lockBusyStates);
    if (m_table.Enter(state, m_env.tick()) == BusyEnterResult::Activated)
        m_pending.push_back({PendingCall::ScheduleThenAnnounce, state, m_table.ActiveMask()});
}

void CSystemStateMonitor::FlushQueuedCalls()
{
    {
        ExclusiveLock lock(m_lockBusyStates);
        if (m_pending.empty() || m_bCallingOut)
            return;
        m_bCallingOut = true;
    }
    MakeQueuedCalls();
}

void CSystemStateMonitor::ExitingBusyState(uint32_t state)
{
    if (!m_bIsInitialized.load())
        return;
    // Leaving announces nothing: the state's next check does.
    ExclusiveLock lock(m_lockBusyStates);
    m_table.Exit(state);
}

void CSystemStateMonitor::OnScheduleCheckState(const uint32_t* words)
{
    if (!m_bIsInitialized.load() || !words)
        return;
    const uint32_t target = words[1];
    {
        ExclusiveLock lock(m_lockBusyStates);
        const BusyStateCheck check = m_table.Check(target, m_env.tick(), m_uiMaxBusyStateTimeMs);
        if (check.bDiskUsageTimedOut && m_hForceExitEvent) {
            LOG_NOTICE << L"[DUMon] " << L"Signal the Force exit event of Disk Busy mode.";
            SetEvent(m_hForceExitEvent.get());
        }
        LOG_DETAIL << L"[DUMon] " << L"OnScheduleCheckState: bIsTargetOff = " << check.bIsTargetOff
                   << L", nState_stillBusy = " << check.nState_stillBusy;
        const PendingCall call = check.bIsTargetOff ? PendingCall{PendingCall::Announce, 0, check.nState_stillBusy}
                                                    : PendingCall{PendingCall::Schedule, target, 0};
        if (!QueueCallLocked(call))
            return;
    }
    MakeQueuedCalls();
}

bool CSystemStateMonitor::QueueCallLocked(const PendingCall& call)
{
    m_pending.push_back(call);
    if (m_bCallingOut)
        return false;
    m_bCallingOut = true;
    return true;
}

void CSystemStateMonitor::MakeQueuedCalls()
{
    // Should the queue itself throw, the calling out is given up; what is
    // still queued goes out with the next change's calls.
    struct CallingOut {
        CSystemStateMonitor& monitor;
        bool bGivenUp = false;
        ~CallingOut()
        {
            if (bGivenUp)
                return;
            ExclusiveLock lock(monitor.m_lockBusyStates);
            monitor.m_bCallingOut = false;
        }
    } callingOut{*this};
    for (;;) {
        PendingCall call{};
        {
            ExclusiveLock lock(m_lockBusyStates);
            if (m_pending.empty()) {
                m_bCallingOut = false;
                callingOut.bGivenUp = true;
                return;
            }
            call = m_pending.front();
            m_pending.pop_front();
        }
        // A call that throws is logged and the calls behind it still go out.
        GuardedCall(L"CSystemStateMonitor::MakeQueuedCalls", [&] {
            switch (call.kind) {
                case PendingCall::ScheduleThenAnnounce:
                    if (_scheduleTaskCheckSystemState(call.uiState))
                        _sendNotification(call.uiMask);
                    break;
                case PendingCall::Announce:
                    _sendNotification(call.uiMask);
                    break;
                case PendingCall::Schedule:
                    _scheduleTaskCheckSystemState(call.uiState);
                    break;
            }
        });
    }
}

void CSystemStateMonitor::SendResetNotification(PluginInterfaceOrganizer* host)
{
    constexpr const wchar_t* kName = L"CSystemStateMonitor::SendResetNotification";
    LOG_ENTER(kName);
    // Through the given table for this one call; the table Initialize stored stays.
    const bool bRet = PostStateMask(host, 0);
    LOG_LEAVE(kName) << L"bRet=" << bRet;
}

bool CSystemStateMonitor::TakeForceExit() noexcept
{
    if (!m_hForceExitEvent || WaitForSingleObject(m_hForceExitEvent.get(), 0) != WAIT_OBJECT_0)
        return false;
    ResetEvent(m_hForceExitEvent.get());
    return true;
}

uint32_t CSystemStateMonitor::ActiveStates()
{
    ExclusiveLock lock(m_lockBusyStates);
    return m_table.ActiveMask();
}

bool CSystemStateMonitor::_registerTaskHandler(bool bRegister)
{
    PluginInterfaceOrganizer* host = m_pPluginOrg.load();
    if (!host) {
        LOG_ERROR << L"_registerTaskHandler: m_pPluginOrg is null";
        return false;
    }
    PluginInterfaceClass taskManager(host, ID_INTERFACE_TASK_MANAGER);
    if (!taskManager.IsAvailable()) {
        LOG_ERROR << L"_registerTaskHandler: ID_INTERFACE_TASK_MANAGER is not ready";
        return false;
    }
    VESK_DataHandleWrapper message;
    BuildTaskHandlerRegistration(message, NOTIFY_ID_TASK_CHECK_SYSTEM_STATE);
    const uint32_t function = bRegister ? NOTIFY_ID_REGISTER_TASK_HANDLER : NOTIFY_ID_UNREGISTER_TASK_HANDLER;
    if (const VESKSTATUS status = taskManager.CallFunc(function, &message, nullptr); Failed(status)) {
        LOG_ERROR << (bRegister ? L"NOTIFY_ID_REGISTER_TASK_HANDLER failed. nRet"
                                : L"NOTIFY_ID_UNREGISTER_TASK_HANDLER failed. nRet")
                  << status;
        return false;
    }
    return true;
}

bool CSystemStateMonitor::_scheduleTaskCheckSystemState(uint32_t state)
{
    PluginInterfaceOrganizer* host = m_pPluginOrg.load();
    if (!host) {
        LOG_ERROR << L"_scheduleTaskCheckSystemState: m_pPluginOrg is null";
        return false;
    }
    if (!m_bIsInitialized.load())
        return false;
    PluginInterfaceClass taskManager(host, ID_INTERFACE_TASK_MANAGER);
    if (!taskManager.IsAvailable()) {
        LOG_ERROR << L"_scheduleTaskCheckSystemState: ID_INTERFACE_TASK_MANAGER is not ready";
        return false;
    }
    CScheduledTask task(NOTIFY_ID_TASK_CHECK_SYSTEM_STATE, RelativeDueTime(m_uiCheckStateDelaySec.load()));
    BuildSystemStateRecord(task.Data(), {0, state});
    if (const VESKSTATUS status = taskManager.CallFunc(NOTIFY_ID_ADD_SCHEDULED_TASK, task.Request(), nullptr);
        Failed(status)) {
        LOG_ERROR << L"_scheduleTaskCheckSystemState: add task NOTIFY_ID_TASK_CHECK_SYSTEM_STATE failed. nRet"
                  << status;
        return false;
    }
    LOG_DETAIL << L"_scheduleTaskCheckSystemState: NOTIFY_ID_TASK_CHECK_SYSTEM_STATE nState=" << state;
    return true;
}

bool CSystemStateMonitor::_sendNotification(uint32_t mask)
{
    return PostStateMask(m_pPluginOrg.load(), mask);
}

void CSystemStateMonitor::InitializeDiskUsageMonitor(PluginInterfaceOrganizer* host)
{
    CLockEventGuard guard(m_lockDiskUsageStart);
    // The running thread keeps its settings and its event.
    if (m_hMonitorDiskUsageThread) {
        LOG_INFO << L"[DUMon] " << L"CSystemStateMonitor::Initialize(): the disk usage monitor thread is running.";
        return;
    }
    DiskUsageConfigQuery query;
    m_env.readDiskUsageConfig(host, query);
    if (Failed(query.asInit)) {
        LOG_ERROR << L"CSystemStateMonitor::Initialize(): Fail to init config helper! asResult: " << query.asInit;
        return;
    }
    m_diskUsage = ApplyDiskUsageConfig(m_diskUsage, query);
    if (!m_diskUsage.bEnableDiskUsageMonitor)
        return;

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (!GlobalMemoryStatusEx(&memory)) {
        LOG_ERROR << L"CSystemStateMonitor::Initialize(): GlobalMemoryStatusEx() failed. error = " << GetLastError();
        return;
    }
    if (memory.ullTotalPhys < m_diskUsage.ullDiskUsageMonitorMinRequiredRAM) {
        LOG_NOTICE << L"CSystemStateMonitor::Initialize(): Disable Disk Usage Monitor. Total bytes = "
                   << static_cast<uint64_t>(memory.ullTotalPhys);
        return;
    }
    if (!CreateForceExitEvent())
        return;
    if (!m_hDiskUsageStop)
        m_hDiskUsageStop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_hDiskUsageStop) {
        LOG_ERROR << L"CSystemStateMonitor::Initialize(): Fail to create the disk usage stop event. error = "
                  << GetLastError();
        return;
    }
    const uintptr_t thread = _beginthreadex(nullptr, 0, &DiskUsageThreadEntry, this, 0, nullptr);
    if (thread == 0) {
        LOG_ERROR << L"CSystemStateMonitor::Initialize(): Fail to create the Monitor Disk Usage Thread. error = "
                  << GetLastError();
        return;
    }
    m_hMonitorDiskUsageThread.reset(reinterpret_cast<HANDLE>(thread));
}

bool CSystemStateMonitor::CreateForceExitEvent()
{
    // A check reads the event under the lock; the thread only after it was made.
    ExclusiveLock lock(m_lockBusyStates);
    if (m_hForceExitEvent)
        return true;
    m_hForceExitEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_hForceExitEvent) {
        LOG_ERROR << L"CSystemStateMonitor::Initialize(): Fail to create the force exit event. error = "
                  << GetLastError();
        return false;
    }
    return true;
}

unsigned __stdcall CSystemStateMonitor::DiskUsageThreadEntry(void* monitor)
{
    GuardedCall(L"CSystemStateMonitor::_monitorDiskUsageThread",
                [monitor] { static_cast<CSystemStateMonitor*>(monitor)->MonitorDiskUsage(); });
    return 0;
}

void CSystemStateMonitor::MonitorDiskUsage()
{
    const std::unique_ptr<IDiskCounter> counter = m_env.makeDiskCounter();
    if (!counter)
        return;
    DiskUsageLoopHooks hooks;
    hooks.waitForShutdown = [stop = m_hDiskUsageStop.get()](uint32_t ms) {
        return WaitForSingleObject(stop, ms) != WAIT_TIMEOUT;
    };
    hooks.takeForceExit = [this] { return TakeForceExit(); };
    hooks.enterBusy = [this] { EnteringBusyState(VESK_SYSTEM_IO_BUSY_DISK_USAGE); };
    hooks.exitBusy = [this] { ExitingBusyState(VESK_SYSTEM_IO_BUSY_DISK_USAGE); };
    RunDiskUsageMonitor(m_diskUsage, *counter, hooks);
}
