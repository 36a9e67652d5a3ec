#include "AdapterEventWorkerThreadPoolImpl.h"

#include "LogLine.h"
#include "PoolTimings.h"

// The ends of the threads, on the caller's thread: the gentle end, the stop of
// the workers and the stop of the monitor.

using namespace pool_timings;

// ---- The end of the workers -------------------------------------------------

void CAdapterEventWorkerThreadPoolImpl::mf_SetMonitorThreadTerminate() noexcept
{
    LOG_INFO << L"==> " << L"CAdapterEventWorkerThreadPoolImpl::mf_SetMonitorThreadTerminate";
    if (m_hMonitorThreadTerminate)
        SetEvent(m_hMonitorThreadTerminate.get());
    LOG_INFO << L"<== " << L"CAdapterEventWorkerThreadPoolImpl::mf_SetMonitorThreadTerminate";
}

void CAdapterEventWorkerThreadPoolImpl::AnswerHeldSlots(WorkerThreadContext& context) noexcept
{
    // The worker still runs its handler: it releases the reports when it returns.
    CLockEventGuard guard(context.lock);
    const int32_t count = context.nSlotCount.load();
    for (int32_t i = 0; i < count; ++i)
        m_answerer.Answer(context.slots[i], 0);
}

void CAdapterEventWorkerThreadPoolImpl::EndWorkerThreads()
{
    mf_SetMonitorThreadTerminate();
    m_bTerminating.store(true);
    m_queues->Close();
    CLockEventGuard guard(m_lockThreads);
    if (!m_bWorkerThreadsStarted.load())
        return;
    m_contexts->ForEach([](WorkerThreadContext& context) { context.uiTerminate.store(1); });
    m_queues->WakeAll();
    m_queues->Drain([&](AskEvent& evt) { m_answerer.AllowAndRelease(evt); });

    // One wait per thread against one deadline, so any number of workers is
    // waited for. The waits hold no lock but m_lockThreads: the contexts stay
    // while it is held, and a handler that looks workers up meanwhile goes on.
    const DWORD start = GetTickCount();
    uint32_t notEnded = 0;
    for (size_t i = 0; WorkerThreadContext* context = m_contexts->At(i); ++i) {
        const DWORD waited = GetTickCount() - start;
        const DWORD left = waited < GENTLE_END_MS ? GENTLE_END_MS - waited : 0;
        if (context->hThread && WaitForSingleObject(context->hThread.get(), left) == WAIT_OBJECT_0) {
            LOG_INFO << L"Thread end = " << context->uiThreadId << L", queue type = " << context->uiResourceType.load();
            continue;
        }
        ++notEnded;
        LOG_INFO << L"Thread not end = " << context->uiThreadId << L", queue type = " << context->uiResourceType.load()
                 << L", queue size = " << context->nSlotCount.load();
        AnswerHeldSlots(*context);
    }
    if (notEnded)
        LOG_INFO << L"Thread number not end = " << notEnded;
}

uint32_t CAdapterEventWorkerThreadPoolImpl::StopWorkerThreads(bool forced)
{
    m_bTerminating.store(true);
    // A killed thread may hold a queue's lock for good (see m_bThreadsKilled).
    if (!m_bThreadsKilled.load())
        m_queues->Close();
    CLockEventGuard guard(m_lockThreads);
    if (m_bIsCrashing.load())
        return 0;
    // The monitor reads the contexts and their thread handles: an unforced stop
    // that left it running waits for it here, before they go.
    AwaitMonitorEnd();
    if (!m_bWorkerThreadsStarted.load()) {
        // Events admitted while no worker ran are still ours: they leave answered and released.
        if (!m_bThreadsKilled.load())
            m_queues->Drain([&](AskEvent& evt) { m_answerer.AllowAndRelease(evt); });
        return 0;
    }
    // A thread that died holding the table's lock held it shared: taking it shared again does not wait.
    m_contexts->ForEach([&](WorkerThreadContext& context) {
        if (!context.hThread)
            return;
        if (forced && WaitForSingleObject(context.hThread.get(), 0) != WAIT_OBJECT_0) {
            SuspendThread(context.hThread.get());
            LOG_AT(4) << L"Thread " << reinterpret_cast<uintptr_t>(context.hThread.get()) << L" is suspended by "
                      << static_cast<uint32_t>(GetCurrentThreadId());
            TerminateThread(context.hThread.get(), 0xFFFFFFFF);
            m_bThreadsKilled.store(true);
        }
        context.uiTerminate.store(1);
    });
    if (m_bThreadsKilled.load()) {
        // A killed thread may have died holding a queue's, the table's or a
        // context's lock: nothing more is taken, and what they guard stays.
        for (size_t i = 0; WorkerThreadContext* context = m_contexts->At(i); ++i)
            context->hThread.reset();
        m_nStartedThreadCount.store(0);
        m_bWorkerThreadsStarted.store(false);
        return 0;
    }
    m_queues->WakeAll();
    // Unforced, each worker is waited for until its handler returns; the wait
    // holds m_lockThreads only (see the header).
    for (size_t i = 0; WorkerThreadContext* context = m_contexts->At(i); ++i) {
        if (context->hThread)
            WaitForSingleObject(context->hThread.get(), forced ? 0 : INFINITE);
        context->hThread.reset();
    }
    // Whatever is still queued (an unforced stop without the gentle end) leaves answered and released.
    m_queues->Drain([&](AskEvent& evt) { m_answerer.AllowAndRelease(evt); });
    m_contexts->Free();
    m_nStartedThreadCount.store(0);
    m_bWorkerThreadsStarted.store(false);
    return 0;
}

void CAdapterEventWorkerThreadPoolImpl::StopMonitorThread(bool forced)
{
    CLockEventGuard guard(m_lockThreads);
    mf_SetMonitorThreadTerminate();
    if (m_hMonitorThread) {
        if (WaitForSingleObject(m_hMonitorThread.get(), MONITOR_CYCLE_MS) == WAIT_TIMEOUT) {
            // Unforced, a monitor still inside its check keeps its events and
            // its handle: it sees the terminate event at its next wait, and the
            // worker stop waits for it before the contexts go.
            if (!forced)
                return;
            SuspendThread(m_hMonitorThread.get());
            LOG_AT(4) << L"Thread " << reinterpret_cast<uintptr_t>(m_hMonitorThread.get()) << L" is suspended by "
                      << static_cast<uint32_t>(GetCurrentThreadId());
            TerminateThread(m_hMonitorThread.get(), 0);
            m_bThreadsKilled.store(true);
        }
        m_hMonitorThread.reset();
    }
    m_hMonitorThreadTerminate.reset();
    if (m_hCrashingEvent) {
        if (m_bIsCrashing.load()) {
            LOG_INFO << L"Signal crash handler to write dump";
            SetEvent(m_hCrashingEvent.get());
        }
        m_hCrashingEvent.reset();
    }
}

void CAdapterEventWorkerThreadPoolImpl::AwaitMonitorEnd()
{
    if (!m_hMonitorThread)
        return;
    mf_SetMonitorThreadTerminate();  // it leaves at its next wait
    WaitForSingleObject(m_hMonitorThread.get(), INFINITE);
    m_hMonitorThread.reset();
    m_hMonitorThreadTerminate.reset();
    m_hCrashingEvent.reset();
}
