#pragma once
// The event worker pool. It composes the resource queues, the worker context
// table, the registration table and the answerer, and runs the threads: the
// workers, which take events, translate them and hand them to ProcessRequest,
// and the monitor, which answers for stuck workers and watches for a crash.
//
// Lock order, where the pool's locks nest:
//   m_lockThreads -> m_lockWeights -> the context table's lock -> a context's lock
//   m_lockThreads -> a queue's lock (the stop's close, wake-up and drain)
//   m_lockWeights -> a queue's lock (the wake-up after a change of weights)
// The context table's lock is taken shared over a context's lock by the
// monitor's check, the same-file hand-over, the gentle end's answer of held
// slots and UpdateThreadContext/GetThreadContext; exclusive only to create
// (under both locks above) and to free (under m_lockThreads). A context's lock
// comes last of the pool's: under it go only the driver's answer and release,
// the log, the system-information look-up of a hand-over's process tree and
// the monitor's try-only look-up of the process table. Queue locks and the
// registration table's lock are never held while another lock is taken.
//
// The stop holds m_lockThreads while it waits for the workers: the gentle end
// up to 8 s, the unforced stop without limit, each until its handler returns.
// The worker stop also waits for a monitor that outlasted its own stop's
// 2000 ms; the monitor takes none of the locks held then.
// No other lock is held across those waits, and nothing a handler may call
// takes m_lockThreads (the weights have a lock of their own), so a handler
// that looks workers up or changes the thread-pool setting meanwhile goes on.
// A handler that starts or stops the threads itself, or waits for a thread
// that does, would deadlock the unforced stop.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "BusyProcMetrics.h"
#include "EventAnswerer.h"
#include "IntegrationEventDisable.h"
#include "Locks.h"
#include "PidSet.h"
#include "PluginHost.h"
#include "PoolDriver.h"
#include "PoolPolicies.h"
#include "RegistrationTable.h"
#include "ResourceQueues.h"
#include "SystemStateMonitor.h"
#include "ThreadWeights.h"
#include "UniqueHandle.h"
#include "WorkerContextTable.h"

// What the pool needs of its owner beyond the driver and the policies.
struct PoolHooks {
    // The monitor's terminate notice: switches on-access hooking off.
    std::function<void()> disableOnAccess;
    // The crash handler's signal: stops the system hook and waits for it.
    std::function<void()> shutdownSysHookAndWait;
    // Whether configuration disables a raw event type.
    CRegistrationTable::DisabledTypeQuery isDisabledRawType;
    // The tick count; tests pass their own clock.
    std::function<uint32_t()> tickCount;
    // The busy-state monitor's clock, disk samples and disk settings; tests pass their own.
    CSystemStateMonitor::Environment stateEnvironment{};
    // Answers of other plug-ins' queries that policies outside the pool hold:
    // installer candidates and the processes excluded at the driver. Without
    // one the query answers as for no such process.
    std::function<bool(uint32_t pid, const wchar_t* imagePath)> isNonMsiInstallerCandidate;
    std::function<int32_t()> kernelProcessExclusionCount;
    // The weights' inputs: the installation library's auto-detection mode (1:
    // the weights follow the processors) and the logical processors. Tests pass their own.
    std::function<uint8_t()> autoDetectCPUMode = QueryAutoDetectCPUMode;
    std::function<uint32_t()> logicalProcessors = LogicalProcessorCount;
};

class CAdapterEventWorkerThreadPoolImpl {
public:
    CAdapterEventWorkerThreadPoolImpl(uint64_t queueLimit, uint64_t threadTotal, VESKSTATUS* status,
                                      IPoolDriver& driver, IPoolPolicies& policies, PluginInterfaceOrganizer* host,
                                      PoolHooks hooks);
    // Slot 0. Stops the threads first; while crashing leaves what they can reach
    // (the facade does not delete a crashing pool at all).
    virtual ~CAdapterEventWorkerThreadPoolImpl();
    CAdapterEventWorkerThreadPoolImpl(const CAdapterEventWorkerThreadPoolImpl&) = delete;
    CAdapterEventWorkerThreadPoolImpl& operator=(const CAdapterEventWorkerThreadPoolImpl&) = delete;

    // Slot 1: the request handler of one event in a worker's slot.
    virtual VESKSTATUS ProcessRequest(AskEvent& slot, uint32_t threadIndex) = 0;

    // Admission, on the helper library's thread. True: the pool owns the
    // report now (queued, or answered and released). False: untouched.
    bool AddNewEvent(AskEvent& evt);

    // Threads.
    uint32_t StartWorkerThreads();
    uint32_t StartMonitorThread();
    // The gentle end: no more events, queued ones answered and released,
    // workers waited for, stuck workers' events answered.
    void EndWorkerThreads();
    void mf_SetMonitorThreadTerminate() noexcept;
    void StopMonitorThread(bool forced);
    uint32_t StopWorkerThreads(bool forced);

    // Settings.
    VESKSTATUS ApplyThreadPoolSetting(const std::wstring& setting);
    VESKSTATUS CreateResourceTypeQueue(uint32_t capacity);
    void SetLogEventDescription(bool on) noexcept { m_bLogEventDescription.store(on); }
    void SetEnableCleanTimeoutBlock(bool on) noexcept { m_bEnableCleanTimeoutBlock.store(on); }
    void SetBypassProcessNotificationFromRemote(bool on) noexcept { m_bBypassProcessNotificationFromRemote.store(on); }
    void SetEnableFileCopyMonitor(bool on) noexcept { m_bEnableFileCopyMonitor.store(on); }

    // Admission's question to the copy monitor: a file event of a copy burst.
    bool IsFileCopy(const AskEvent& evt);

    // Processes the engine terminated: their events are refused.
    bool IsInPemTerminatedQueue(uint32_t pid) const noexcept { return m_pemTerminated.Contains(pid); }
    void AddPemTerminatedQueue(uint32_t pid);
    void RemovePemTerminatedQueue(uint32_t pid);
    // The configured integration events to switch off ("id:flags,...").
    VESKSTATUS DisableDornIntegrationEvent(const std::wstring& list)
    {
        return ::DisableDornIntegrationEvent(*m_registrations, list);
    }

    // Other plug-ins' view of a worker.
    void UpdateThreadContext(uint32_t tid, uint32_t state, uint32_t startTime) noexcept;
    void GetThreadContext(uint32_t tid, ThreadContextRecord* out) const noexcept;

    // One monitor cycle at a given tick (the monitor thread passes the clock).
    void CheckWorkerThreadTimes(uint32_t now);

    CRegistrationTable& Registrations() noexcept { return *m_registrations; }
    VESKSTATUS ExportRawEventRegistrations(VESK_DataHandleWrapper& message) const
    {
        return m_registrations->ExportRawEventRegistrations(message);
    }
    VESKSTATUS ImportRawEventRegistrations(VESK_DataHandleWrapper& message);
    CWorkerContextTable& Contexts() noexcept { return *m_contexts; }
    CResourceQueues& Queues() noexcept { return *m_queues; }
    CEventAnswerer& Answerer() noexcept { return m_answerer; }
    BusyProcMetrics& BusyProcesses() noexcept { return m_busyProcMetrics; }
    CSystemStateMonitor& StateMonitor() noexcept { return m_systemStateMonitor; }
    // The configuration load's start of the busy states, through the pool's host table.
    void InitializeSystemStateMonitor(uint32_t checkStateDelaySec, uint32_t maxBusyStateTimeSec)
    {
        m_systemStateMonitor.Initialize(m_pPluginOrg, checkStateDelaySec, maxBusyStateTimeSec);
    }
    const ThreadWeights& Weights() const noexcept { return m_uiRQTThreadWeight; }
    uint64_t TotalThreadCount() const noexcept { return m_ullTotalThreadCount; }
    bool AutoDetectCPUMode() const noexcept { return m_bAutoDetectCPUMode == 1; }
    bool WorkerThreadsStarted() const noexcept { return m_bWorkerThreadsStarted.load(); }
    bool IsCrashing() const noexcept { return m_bIsCrashing.load(); }
    // The pool's own registrations leave the table (its destruction does this too).
    void WithdrawOwnRegistrations() { UnregisterOwnEvents(); }
    uint32_t Now() const { return m_hooks.tickCount ? m_hooks.tickCount() : GetTickCount(); }
    const PoolHooks& Hooks() const noexcept { return m_hooks; }

protected:
    IPoolPolicies& Policies() noexcept { return m_policies; }
    PluginInterfaceOrganizer* Host() noexcept { return m_pPluginOrg; }

private:
    static unsigned __stdcall WorkerThreadStart(void* context);
    static unsigned __stdcall MonitorThreadStart(void* pool);
    uint32_t WorkerThreadRoutine(WorkerThreadContext& context);
    uint32_t MonitorThreadRoutine();
    void InitThreadWeights();
    bool DequeueEvent(WorkerThreadContext& context);
    bool TakeEvent(WorkerThreadContext& context, AskEvent& evt);
    void DropTakenEvent(WorkerThreadContext& context, AskEvent& evt) noexcept;
    bool HandOverSameFileEvent(AskEvent& evt, WorkerThreadContext& own);
    void DumpProcessTree(uint32_t pid);
    void ProcessSlots(WorkerThreadContext& context);
    void ProcessSlot(WorkerThreadContext& context, AskEvent& slot);
    void AbandonSlot(WorkerThreadContext& context, AskEvent& slot) noexcept;
    void AnswerHeldSlots(WorkerThreadContext& context) noexcept;
    // Under m_lockThreads: waits for a monitor that an unforced stop left
    // running, then closes what it used.
    void AwaitMonitorEnd();
    void RegisterOwnEvents();
    void UnregisterOwnEvents();
    ResourceType QueueFor(const AskEvent& evt);
    bool AdmitBlockingFileEvent(AskEvent& evt);

    PluginInterfaceOrganizer* m_pPluginOrg;
    IPoolPolicies& m_policies;
    PoolHooks m_hooks;
    CEventAnswerer m_answerer;
    // Both live as long as the pool; the monitor's destructor waits for its
    // disk thread, which ends when the plug-in's shut-down event is set.
    BusyProcMetrics m_busyProcMetrics;
    CSystemStateMonitor m_systemStateMonitor;

    CLockEvent m_lockThreads;  // serialises starting and stopping the threads
    CLockEvent m_lockWeights;  // guards m_uiRQTThreadWeight and its reassignment to the contexts
    // Held on the heap so that a crashing process can leave them to its threads.
    std::unique_ptr<CResourceQueues> m_queues;
    std::unique_ptr<CWorkerContextTable> m_contexts;
    std::unique_ptr<CRegistrationTable> m_registrations;

    ThreadWeights m_uiRQTThreadWeight{};  // changed under m_lockWeights
    uint64_t m_ullTotalThreadCount = 0;   // fixed after construction
    uint8_t m_bAutoDetectCPUMode = 0;     // the two inputs of the weights, set once by the constructor
    uint32_t m_uiCPUCoreCount = 0;        // recorded only when auto-detection is on
    std::atomic<int32_t> m_nStartedThreadCount{0};
    std::atomic<bool> m_bWorkerThreadsStarted{false};
    std::atomic<bool> m_bTerminating{false};
    std::atomic<bool> m_bIsCrashing{false};
    // Set once a forced stop has terminated a thread, which may have died
    // holding a queue's, the context table's, a context's or the registration
    // table's lock: from then on the stops and the destructor take none of
    // them and leave what they guard, as while crashing.
    std::atomic<bool> m_bThreadsKilled{false};
    std::atomic<bool> m_bLogEventDescription{false};
    std::atomic<bool> m_bEnableCleanTimeoutBlock{false};
    std::atomic<bool> m_bBypassProcessNotificationFromRemote{false};
    std::atomic<bool> m_bEnableFileCopyMonitor{false};
    CPidSet m_pemTerminated;
    uint32_t m_uiMaxThreadHangInterval = 20000;
    uint32_t m_uiMaxThreadSlowTaskInterval = 25000;

    unique_event m_hMonitorThreadTerminate;
    unique_event m_hCrashingEvent;
    unique_kernel_handle m_hMonitorThread;
};

// The monitor's verdict on one busy worker: a function of values only.
TimeoutKind DecideTimeoutKind(uint32_t state, uint32_t elapsed, uint32_t idleTime, uint32_t hangInterval,
                              uint32_t slowTaskInterval) noexcept;
// The registry's interval values clamped to their ranges.
uint32_t ClampHangInterval(uint32_t ms) noexcept;
uint32_t ClampSlowTaskInterval(uint32_t ms) noexcept;
