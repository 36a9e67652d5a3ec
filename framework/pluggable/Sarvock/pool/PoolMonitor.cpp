#include "AdapterEventWorkerThreadPoolImpl.h"

#include <process.h>

#include "ControlEvent.h"
#include "EventDescription.h"
#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "PoolTimings.h"

// The monitor thread: every cycle it times the busy workers and answers for
// those past their limits; it also watches for the crash handler's signal.

using namespace pool_timings;

uint32_t ClampHangInterval(uint32_t ms) noexcept
{
    return ms < 2000 ? 2000 : ms > 20000 ? 20000 : ms;
}

uint32_t ClampSlowTaskInterval(uint32_t ms) noexcept
{
    return ms < 8000 ? 8000 : ms > 120000 ? 120000 : ms;
}

TimeoutKind DecideTimeoutKind(uint32_t state, uint32_t elapsed, uint32_t idleTime, uint32_t hangInterval,
                              uint32_t slowTaskInterval) noexcept
{
    // A worker that finished meanwhile has nothing to time out.
    if (state != WORKER_PROCESSING && state != WORKER_SLOW_TASK)
        return TIMEOUT_NONE;
    if (state == WORKER_SLOW_TASK)
        return elapsed >= slowTaskInterval ? TIMEOUT_SLOW_TASK : TIMEOUT_NONE;
    if (elapsed >= hangInterval)
        return TIMEOUT_HANG;
    if (elapsed >= REPLY_TIMEOUT_MS || idleTime >= REPLY_TIMEOUT_MS)
        return TIMEOUT_REPLY;
    return TIMEOUT_NONE;
}

// ---- The monitor ------------------------------------------------------------

namespace {

// Under the context's lock: the worker still processes the event whose
// sequence the monitor read before it timed it.
bool IsTimedEventCurrent(const WorkerThreadContext& context, uint32_t sequence) noexcept
{
    return context.uiEventSequence.load() == sequence && context.uiStartTime.load() != 0;
}

}  // namespace

uint32_t CAdapterEventWorkerThreadPoolImpl::StartMonitorThread()
{
    CLockEventGuard guard(m_lockThreads);
    wchar_t name[20];
    _snwprintf_s(name, 20, _TRUNCATE, L"%d_crashing", static_cast<int>(GetCurrentProcessId()));
    // The platform's crash handler, running as the system, may have made it
    // first: both ends share it. One that someone else made is refused, and
    // the monitor then runs without the crash hook.
    m_hCrashingEvent = CreateControlEvent(name, false, ExistingControlEvent::Accept);
    if (!m_hCrashingEvent)
        LOG_CRITICAL << L"Create crashed hang handle event failed, last error="
                     << static_cast<uint32_t>(GetLastError());
    m_hMonitorThreadTerminate.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_hMonitorThreadTerminate) {
        const DWORD error = GetLastError();
        LOG_CRITICAL << L"Found critical problem on create monitor terminate event, last error="
                     << static_cast<uint32_t>(error);
        return error;
    }
    const uintptr_t handle = _beginthreadex(nullptr, 0, &MonitorThreadStart, this, 0, nullptr);
    if (!handle) {
        const DWORD error = GetLastError();
        LOG_CRITICAL << L"Found critical problem on create monitor thread, last error=" << static_cast<uint32_t>(error);
        return error;
    }
    m_hMonitorThread.reset(reinterpret_cast<HANDLE>(handle));
    return 0;
}

unsigned __stdcall CAdapterEventWorkerThreadPoolImpl::MonitorThreadStart(void* pool)
{
    return GuardedCall(L"MonitorThreadRoutine", VESK_OK, [&]() -> unsigned {
        return pool ? static_cast<CAdapterEventWorkerThreadPoolImpl*>(pool)->MonitorThreadRoutine() : VESK_OK;
    });
}

uint32_t CAdapterEventWorkerThreadPoolImpl::MonitorThreadRoutine()
{
    LOG_ENTER(L"MonitorThreadRoutine");
    // Without a crash event the wait has the terminate event alone, and still
    // times out every cycle.
    HANDLE handles[2] = {m_hMonitorThreadTerminate.get(), m_hCrashingEvent.get()};
    const DWORD count = m_hCrashingEvent ? 2 : 1;
    uint32_t result = 0;
    for (;;) {
        const DWORD wait = WaitForMultipleObjects(count, handles, FALSE, MONITOR_CYCLE_MS);
        if (wait == WAIT_OBJECT_0) {
            LOG_INFO << L"MonitorThreadRoutine::Got terminate notification.";
            if (m_hooks.disableOnAccess)
                m_hooks.disableOnAccess();
            result = 0;
            break;
        }
        if (wait == WAIT_OBJECT_0 + 1) {
            LOG_AT(4) << L"MonitorThreadRoutine::Got crash handler notification.";
            LOG_INFO << L"MonitorThreadRoutine::Got crash handler notification.";
            m_bIsCrashing.store(true);
            if (m_hooks.shutdownSysHookAndWait)
                m_hooks.shutdownSysHookAndWait();
            // The shut-down's stop of this thread may have signalled and closed it already.
            if (m_hCrashingEvent) {
                LOG_INFO << L"Signal crash handler to write dump";
                SetEvent(m_hCrashingEvent.get());
            }
            result = 1;
            break;
        }
        if (wait == WAIT_FAILED)
            Sleep(MONITOR_CYCLE_MS);  // keep the cycle rather than spin
        // A cycle that throws is logged; the next cycle times the workers again.
        GuardedCall(L"CAdapterEventWorkerThreadPoolImpl::CheckWorkerThreadTimes",
                    [&] { CheckWorkerThreadTimes(Now()); });
    }
    LOG_LEAVE(L"MonitorThreadRoutine") << L" dwRc = " << result;
    return result;
}

void CAdapterEventWorkerThreadPoolImpl::CheckWorkerThreadTimes(uint32_t now)
{
    m_contexts->ForEach([&](WorkerThreadContext& context) {
        if (context.hThread) {
            DWORD previous = ResumeThread(context.hThread.get());
            while (previous != static_cast<DWORD>(-1) && previous > 0) {
                LOG_INFO << L"Found abnormal suspended thread[" << context.uiThreadId << L"]!!! Suspend Count="
                         << static_cast<uint32_t>(previous) << L", resume it to prevent system hang";
                previous = ResumeThread(context.hThread.get());
            }
        }
        // Read before the state and the start: if it is unchanged under the
        // lock, the start read belongs to the event that is still processed.
        const uint32_t sequence = context.uiEventSequence.load();
        const uint32_t state = context.uiState.load();
        if ((state != WORKER_PROCESSING && state != WORKER_SLOW_TASK) || context.uiResourceType.load() == RESOURCE_ASK)
            return;
        // 0: the event ended (or has not begun) between the two reads; timing
        // it from tick 0 would answer it as hung.
        const uint32_t startTime = context.uiStartTime.load();
        if (startTime == 0)
            return;
        const uint32_t elapsed = now - startTime;
        FILETIME creation{}, exit{}, kernel{}, user{};
        if (!context.hThread || !GetThreadTimes(context.hThread.get(), &creation, &exit, &kernel, &user))
            LOG_INFO << L"Query thread time failed";
        TimeoutKind kind = TIMEOUT_NONE;
        {
            CLockEventGuard guard(context.lock);
            if (kernel.dwLowDateTime == context.ftKernel.dwLowDateTime &&
                user.dwLowDateTime == context.ftUser.dwLowDateTime) {
                context.uiIdleTime.fetch_add(MONITOR_CYCLE_MS);
                LOG_INFO << L"#Thread[" << context.uiThreadId << L"] idle time till now=" << context.uiIdleTime.load()
                         << L"(ms) <thd kernel time[" << static_cast<uint32_t>(context.ftKernel.dwHighDateTime) << L"."
                         << static_cast<uint32_t>(context.ftKernel.dwLowDateTime) << L"], user time["
                         << static_cast<uint32_t>(context.ftUser.dwHighDateTime) << L"."
                         << static_cast<uint32_t>(context.ftUser.dwLowDateTime) << L"]>";
            } else {
                LOG_INFO << L"# thread[" << context.uiThreadId << L"] is active from idle stage, idle time till now="
                         << context.uiIdleTime.load() << L"(ms), RESET to zero <thd kernel time["
                         << static_cast<uint32_t>(context.ftKernel.dwHighDateTime) << L"."
                         << static_cast<uint32_t>(context.ftKernel.dwLowDateTime) << L"], user time["
                         << static_cast<uint32_t>(context.ftUser.dwHighDateTime) << L"."
                         << static_cast<uint32_t>(context.ftUser.dwLowDateTime) << L"]>";
                context.uiIdleTime.store(0);
            }
            context.ftCreation = creation;
            context.ftExit = exit;
            context.ftKernel = kernel;
            context.ftUser = user;
            kind = IsTimedEventCurrent(context, sequence)
                       ? DecideTimeoutKind(context.uiState.load(), elapsed, context.uiIdleTime.load(),
                                           m_uiMaxThreadHangInterval, m_uiMaxThreadSlowTaskInterval)
                       : TIMEOUT_NONE;
            if (kind == TIMEOUT_NONE)
                context.uiTimeoutCount.store(0);
        }
        context.uiTimeoutKind.store(kind);
        if (kind == TIMEOUT_NONE)
            return;
        LOG_CRITICAL << L"!!! Found timeout thread[" << context.uiThreadId << L"] state=" << state
                     << L", timeout count=" << context.uiTimeoutCount.fetch_add(1) + 1 << L", interval=" << elapsed;
        const uint32_t block = (m_bEnableCleanTimeoutBlock.load() && kind == TIMEOUT_SLOW_TASK) ? 1 : 0;
        if (block)
            LOG_NOTICE << L"Slow task - spyware clean timeout, block this event!!";
        for (int32_t j = 0; j < context.nSlotCount.load(); ++j) {
            CLockEventGuard guard(context.lock);
            AskEvent& slot = context.slots[j];
            // The worker may have finished the timed event since the decision
            // and taken a new one, whose answer is its handler's.
            if (!IsTimedEventCurrent(context, sequence))
                return;
            if (!CEventAnswerer::HasReport(slot))
                continue;
            // The monitor only tries the process table's lock: a held lock must not stall it.
            std::wstring exe;
            m_policies.FindProcessImage(slot.pEventReport->ulProcessId, exe, false);
            LogEventDescription(slot.pEventReport, LOG_LEVEL_CRITICAL, exe);
            // The claim is the envelope's, so a slot that waits is answered once
            // however many checks pass; the worker releases it later.
            if (m_answerer.Answer(slot, block)) {
                LOG_INFO << L"Reply timeout thread[" << context.uiThreadId << L"] no." << static_cast<uint32_t>(j)
                         << L" of work load event report ptr="
                         << static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slot.pEventReport));
                context.uiTimeoutCount.fetch_add(1);
            }
        }
    });
}
