#pragma once
// CSystemStateMonitor: the busy states that other parts of the system enter
// and leave with holder counts, announced together as one mask through the
// event processor; timed state checks through the task manager; and the
// disk-usage monitor thread that holds the disk state.
//
// Thread rules:
// - m_lockBusyStates (always exclusive) guards m_table, m_uiMaxBusyStateTimeMs,
//   m_pending and m_bCallingOut; Initialize writes m_uiCheckStateDelaySec (an
//   atomic, read when a check is scheduled) under it too. It is never held
//   while the task manager or the event processor is called, so a neighbour
//   may enter or leave a state from inside those calls, on any thread.
// - A first entry or a check queues its calls (schedule, then announce the
//   mask it saw; or announce or schedule for a check) in m_pending under the
//   lock, in the order of the changes. One thread at a time makes the queued
//   calls (m_bCallingOut): the one that finds nobody calling takes every item
//   in turn, its own and those queued meanwhile, so the calls go out in the
//   order of the changes and each once. A change made while another thread
//   calls out returns at once; its calls follow the ones before it.
// - m_pPluginOrg and m_bIsInitialized are atomics, written by Initialize on a
//   host thread and read by workers, the disk thread and host threads.
// - The disk settings and the disk thread's handle change only in Initialize,
//   never while the thread runs; the force-exit event is set by a check and
//   tested and reset by the disk thread. m_lockDiskUsageStart makes the
//   reading of the settings and the start of the thread one step.
// - The disk thread pauses on m_hDiskUsageStop, an unnamed event of the
//   monitor's own that the destructor sets: never on an object opened by
//   name, which someone else may have made and would never set.
#include <boost/thread/shared_mutex.hpp>

#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>

#include "BusyStateTable.h"
#include "DiskCounter.h"
#include "DiskUsageSettings.h"
#include "Locks.h"
#include "PluginHost.h"
#include "UniqueHandle.h"

class CSystemStateMonitor {
public:
    // What the monitor takes from the system, so that a test can give it time and samples.
    struct Environment {
        std::function<uint32_t()> tick = [] { return static_cast<uint32_t>(GetTickCount()); };
        std::function<std::unique_ptr<IDiskCounter>()> makeDiskCounter = MakePdhDiskCounter;
        DiskUsageConfigReader readDiskUsageConfig = ReadDiskUsageConfig;
    };

    static constexpr uint32_t kDefaultCheckStateDelaySec = 15;
    static constexpr uint32_t kDefaultMaxBusyStateTimeMs = 3'600'000;

    CSystemStateMonitor() : CSystemStateMonitor(Environment{}) {}
    explicit CSystemStateMonitor(Environment environment);
    // Tells the disk thread to end and waits for it.
    virtual ~CSystemStateMonitor();
    CSystemStateMonitor(const CSystemStateMonitor&) = delete;
    CSystemStateMonitor& operator=(const CSystemStateMonitor&) = delete;

    // Stores the host table and the timing, prepares the states, registers the
    // state-check task handler, then reads the disk settings and starts the
    // disk thread when they ask for it. A second call starts no second thread.
    void Initialize(PluginInterfaceOrganizer* host, uint32_t checkStateDelaySec, uint32_t maxBusyStateTimeSec);

    void EnteringBusyState(uint32_t state);
    void ExitingBusyState(uint32_t state);
    // EnteringBusyState for a caller that keeps entries and exits in order
    // under a lock of its own: the state changes now, and the calls to other
    // plug-ins that it owes wait until the caller, out of its lock, calls
    // FlushQueuedCalls (or the next change makes them).
    void RecordBusyStateEntry(uint32_t state);
    void FlushQueuedCalls();
    // A state-check task fired: words {first word, state of the check}.
    void OnScheduleCheckState(const uint32_t* words);
    // Announces the mask 0 through the given host table; the stored table and
    // the states stay as they are.
    void SendResetNotification(PluginInterfaceOrganizer* host);

    bool IsInitialized() const noexcept { return m_bIsInitialized.load(); }
    bool HasDiskUsageThread() const noexcept { return static_cast<bool>(m_hMonitorDiskUsageThread); }
    // True once when a check has asked the disk thread to leave busy mode; resets the request.
    bool TakeForceExit() noexcept;
    uint32_t ActiveStates();

protected:
    virtual bool _registerTaskHandler(bool bRegister);
    virtual bool _scheduleTaskCheckSystemState(uint32_t state);
    virtual bool _sendNotification(uint32_t mask);

private:
    // Calls out that a change owes the neighbours, made after the lock is released.
    struct PendingCall {
        enum Kind { ScheduleThenAnnounce, Announce, Schedule } kind;
        uint32_t uiState;  // the state to schedule a check of
        uint32_t uiMask;   // the mask to announce, as the change left it
    };
    // Queues a call; true when the caller is to make the queued calls.
    bool QueueCallLocked(const PendingCall& call);
    void MakeQueuedCalls();

    static unsigned __stdcall DiskUsageThreadEntry(void* monitor);
    void InitializeDiskUsageMonitor(PluginInterfaceOrganizer* host);
    bool CreateForceExitEvent();
    void MonitorDiskUsage();

    Environment m_env;
    std::atomic<PluginInterfaceOrganizer*> m_pPluginOrg{nullptr};
    std::atomic<bool> m_bIsInitialized{false};
    std::atomic<uint32_t> m_uiCheckStateDelaySec{kDefaultCheckStateDelaySec};
    uint32_t m_uiMaxBusyStateTimeMs = kDefaultMaxBusyStateTimeMs;  // m_lockBusyStates
    unique_event m_hForceExitEvent;                                // manual reset; made under m_lockBusyStates
    unique_event m_hDiskUsageStop;                                 // manual reset; made before the thread starts
    unique_kernel_handle m_hMonitorDiskUsageThread;
    DiskUsageSettings m_diskUsage;      // read by the disk thread; written only before it starts
    CBusyStateTable m_table;            // m_lockBusyStates
    std::deque<PendingCall> m_pending;  // m_lockBusyStates
    bool m_bCallingOut = false;         // m_lockBusyStates: a thread is making the queued calls
    boost::shared_mutex m_lockBusyStates;
    CLockEvent m_lockDiskUsageStart;
};
