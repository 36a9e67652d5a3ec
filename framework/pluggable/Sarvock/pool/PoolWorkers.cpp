#include "AdapterEventWorkerThreadPoolImpl.h"

#include <process.h>

#include <cwchar>

#include "EventDescription.h"
#include "EventTraceScope.h"
#include "EventTranslation.h"
#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "PoolTimings.h"
#include "ProcessQueries.h"
#include "SysInfoProcess.h"
#include "Verdict.h"
#include "VeskEventIds.h"
#include "VeskModule.h"

// The worker threads: each takes events of its type, hands same-file events
// to the worker already busy with that file, and processes its slots.

using namespace pool_timings;

namespace {

// 0 marks an idle worker's start time, so a real tick of 0 is kept as 1.
uint32_t NonZeroTick(uint32_t tick) noexcept
{
    return tick != 0 ? tick : 1;
}

const wchar_t* NamePart(const wchar_t* path) noexcept
{
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

}  // namespace

// ---- Workers ---------------------------------------------------------------

uint32_t CAdapterEventWorkerThreadPoolImpl::StartWorkerThreads()
{
    CLockEventGuard guard(m_lockThreads);
    if (!m_queues->Exists())
        return 1;
    {
        CLockEventGuard weights(m_lockWeights);
        if (!m_contexts->Create(m_uiRQTThreadWeight, this))
            return 1;
    }
    m_bTerminating.store(false);
    const size_t count = m_contexts->Size();
    for (size_t i = 0; i < count; ++i) {
        WorkerThreadContext* context = m_contexts->At(i);
        unsigned tid = 0;
        const uintptr_t handle = _beginthreadex(nullptr, 0, &WorkerThreadStart, context, CREATE_SUSPENDED, &tid);
        if (!handle) {
            const DWORD error = GetLastError();
            LOG_CRITICAL << L"Found critical problem on create no." << static_cast<uint32_t>(i) << L"thread [" << tid
                         << L"], last error=" << static_cast<uint32_t>(error);
            for (size_t j = 0; j < i; ++j) {
                WorkerThreadContext* made = m_contexts->At(j);
                made->uiTerminate.store(1);
                ResumeThread(made->hThread.get());
                WaitForSingleObject(made->hThread.get(), INFINITE);
                made->hThread.reset();
            }
            m_nStartedThreadCount.store(0);
            m_contexts->Free();
            return 1;
        }
        context->hThread.reset(reinterpret_cast<HANDLE>(handle));
        context->uiThreadId = tid;
        m_nStartedThreadCount.fetch_add(1);
    }
    for (size_t i = 0; i < count; ++i)
        ResumeThread(m_contexts->At(i)->hThread.get());
    m_bWorkerThreadsStarted.store(true);
    return 0;
}

unsigned __stdcall CAdapterEventWorkerThreadPoolImpl::WorkerThreadStart(void* context)
{
    auto* ctx = static_cast<WorkerThreadContext*>(context);
    return GuardedCall(L"WorkerThreadStart", VESK_OK,
                       [&]() -> unsigned { return ctx->pPool ? ctx->pPool->WorkerThreadRoutine(*ctx) : VESK_OK; });
}

uint32_t CAdapterEventWorkerThreadPoolImpl::WorkerThreadRoutine(WorkerThreadContext& context)
{
    while (!context.uiTerminate.load() && !m_bTerminating.load()) {
        const auto type = static_cast<ResourceType>(context.uiResourceType.load());
        if (context.uiScratchType != type) {
            CLockEventGuard guard(context.lock);
            context.FitScratchToType();
        }
        if (DequeueEvent(context)) {
            ProcessSlots(context);
            continue;
        }
        m_queues->WaitForEvent(type, WORKER_WAIT_MS, [&] {
            return context.uiTerminate.load() || m_bTerminating.load() || context.uiResourceType.load() != type;
        });
    }
    LOG_INFO << L"CAdapterEventWorkerThreadPool::WaitNewEventReady received m_hThreadPoolTerminate event";
    return 0;
}

bool CAdapterEventWorkerThreadPoolImpl::DequeueEvent(WorkerThreadContext& context)
{
    const auto type = static_cast<ResourceType>(context.uiResourceType.load());
    AskEvent evt{};
    while (m_queues->Pop(type, evt)) {
        if (!evt.pEventReport)
            continue;
        // A popped event is this worker's alone until a slot holds it: when
        // taking it throws, it is answered and released here.
        if (GuardedCallOrRecover(
                L"CAdapterEventWorkerThreadPoolImpl::DequeueEvent", [&] { return TakeEvent(context, evt); },
                [&]() noexcept {
                    DropTakenEvent(context, evt);
                    return false;
                }))
            return true;
    }
    return false;
}

// True when the event is in slot 0. Whoever gets the event (a slot, another
// worker, the driver's release) takes the report out of `evt`.
bool CAdapterEventWorkerThreadPoolImpl::TakeEvent(WorkerThreadContext& context, AskEvent& evt)
{
    const auto type = static_cast<ResourceType>(context.uiResourceType.load());
    if (m_answerer.Driver().CheckEventValid(evt.pEventReport) == VESK_E_EVENT_INVALID) {
        LOG_NOTICE << L"Drop invalid event: " << static_cast<uint64_t>(reinterpret_cast<uintptr_t>(evt.pEventReport));
        m_answerer.AllowAndRelease(evt);
        return false;
    }
    if (type == RESOURCE_FILE) {
        CLockEventGuard guard(context.lock);
        const wchar_t* path =
            evt.pEventReport->ulEventType == VESK_EVENT_ID_FILEIO ? evt.pEventReport->file.path : nullptr;
        const wchar_t* name = path ? NamePart(path) : L"";
        size_t length = std::wcslen(name);
        if (length > SCANNING_FILE_CHARS - 1)
            length = SCANNING_FILE_CHARS - 1;
        std::wmemcpy(context.wszScanningFile, name, length);
        context.wszScanningFile[length] = L'\0';
        context.ullScanningFileLength = length;
        context.uiScanningPid = evt.pEventReport->ulProcessId;
    }
    if (type == RESOURCE_FILE && HandOverSameFileEvent(evt, context)) {
        CLockEventGuard guard(context.lock);
        context.ClearScanningFile();
        return false;
    }
    CLockEventGuard guard(context.lock);
    context.slots[0] = evt;
    CEventAnswerer::Forget(evt);
    context.nSlotCount.store(1);
    return true;
}

void CAdapterEventWorkerThreadPoolImpl::DropTakenEvent(WorkerThreadContext& context, AskEvent& evt) noexcept
{
    CLockEventGuard guard(context.lock);
    context.ClearScanningFile();
    m_answerer.AllowAndRelease(evt);
}

bool CAdapterEventWorkerThreadPoolImpl::HandOverSameFileEvent(AskEvent& evt, WorkerThreadContext& own)
{
    if (evt.uiAdmissionMark == ASK_EVENT_SUBTYPE_CLASS2 || own.ullScanningFileLength == 0 ||
        own.wszScanningFile[0] == L'\0' || own.uiScanningPid == 0)
        return false;
    // The System process writes for many programs at once: only its deletes as
    // an Office process wait behind another worker's file.
    if (own.uiScanningPid == SYSTEM_PROCESS_ID && !(evt.pEventReport->ulEventType == VESK_EVENT_ID_FILEIO &&
                                                    evt.pEventReport->file.ulAccessType == FILE_ACCESS_DELETE &&
                                                    m_policies.IsTrustedOfficeProcess(SYSTEM_PROCESS_ID)))
        return false;
    bool handedOver = false;
    m_contexts->ForEach([&](WorkerThreadContext& other) {
        if (handedOver || &other == &own || other.uiThreadId == own.uiThreadId)
            return;
        // Idle workers and those of other types are passed by without their
        // lock; a worker that starts on an event meanwhile holds it alone.
        if (other.nSlotCount.load() <= 0 || other.uiResourceType.load() != RESOURCE_FILE)
            return;
        CLockEventGuard guard(other.lock);
        const int32_t count = other.nSlotCount.load();
        if (count <= 0 || count >= WORKER_SLOT_COUNT || other.uiResourceType.load() != RESOURCE_FILE ||
            other.ullScanningFileLength == 0 || other.ullScanningFileLength != own.ullScanningFileLength ||
            _wcsnicmp(other.wszScanningFile, own.wszScanningFile, own.ullScanningFileLength) != 0)
            return;
        other.slots[count] = evt;
        CEventAnswerer::Forget(evt);
        other.nSlotCount.store(count + 1);
        handedOver = true;
        LOG_INFO << L"Event info Same scanning file " << L"[path=" << own.wszScanningFile << L"] and [subject pid="
                 << own.uiScanningPid << L"] on thd[ " << other.uiThreadId << L"] workload count[" << count + 1
                 << L"] reassigned from thd[" << own.uiThreadId << L"]";
        DumpProcessTree(own.uiScanningPid);
    });
    return handedOver;
}

// Who started the process whose event was handed over: up to five ancestors,
// only while the debug log is on at all.
void CAdapterEventWorkerThreadPoolImpl::DumpProcessTree(uint32_t pid)
{
    if (Log_GetLogLevel(Log_GetDefaultHandle(), L"") == 0)
        return;
    PluginInterfaceClass sysInfo(m_pPluginOrg, ID_INTERFACE_UTIL_SYSINFO);
    if (!sysInfo.IsAvailable())
        return;
    for (int depth = 0; depth < 5 && pid != 0; ++depth) {
        wchar_t path[MAX_PATH] = {};
        SysInfoProcRecord record{};
        SysInfoProcQuery query{pid, 1};
        SysInfoProcAnswer answer{path, MAX_PATH, &record};
        if (Failed(sysInfo.CallFunc(CMD_SI_QUERY_PROCINFO, &query, &answer)))
            break;
        path[MAX_PATH - 1] = L'\0';
        LOG_INFO << L"[DumpProcessTree] pid=" << pid << L" path=" << path;
        pid = record.uiParentProcessId;
    }
}

void CAdapterEventWorkerThreadPoolImpl::ProcessSlots(WorkerThreadContext& context)
{
    for (int32_t i = 0;; ++i) {
        {
            // The pass ends under the lock that a hand-over appends under, so an
            // event handed over after the last slot is still seen here.
            CLockEventGuard guard(context.lock);
            if (i >= context.nSlotCount.load()) {
                context.nSlotCount.store(0);
                context.ClearScanningFile();
                return;
            }
        }
        AskEvent& slot = context.slots[i];
        if (!CEventAnswerer::HasReport(slot))
            continue;
        if (context.uiTerminate.load() || m_bTerminating.load()) {
            CLockEventGuard guard(context.lock);
            m_answerer.AllowAndRelease(slot);
            continue;
        }
        // An exception on the way answers (allow, if still owed) and releases
        // this slot; the worker goes on with the next one.
        GuardedCallOrRecover(
            L"CAdapterEventWorkerThreadPoolImpl::ProcessSlot", [&] { ProcessSlot(context, slot); },
            [&]() noexcept { AbandonSlot(context, slot); });
    }
}

void CAdapterEventWorkerThreadPoolImpl::ProcessSlot(WorkerThreadContext& context, AskEvent& slot)
{
    EVENT_REPORT* report = slot.pEventReport;
    context.bReportKept = false;
    CEventAnswerer::UseRecord(slot, &context.sysEvent);
    EventTraceScope trace(L"Log EventLifetime After OutQueue", reinterpret_cast<uintptr_t>(&slot), 0, 0, 1);

    std::wstring& image = context.wstrImagePath;
    image.clear();
    if (m_policies.QueryImagePath(report->ulProcessId, image)) {
        for (wchar_t& c : image)
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
        if (!m_busyProcMetrics.UpdateBusyProcInfo(image, report->ulEventType))
            LOG_NOTICE << L"Update top N busy proc info failed";
    }
    if (m_bLogEventDescription.load())
        LogEventDescription(report, LOG_LEVEL_DETAIL, image);

    const bool processed = TranslateToVeskEvent(report, slot, m_policies);
    // The sequence, then the start, then the state: the monitor that sees the
    // state busy also sees when it began and which event it times.
    context.uiEventSequence.fetch_add(1);
    context.uiStartTime.store(NonZeroTick(Now()));
    context.uiState.store(WORKER_PROCESSING);
    const VESKSTATUS result = processed ? ProcessRequest(slot, context.uiIndex) : VESK_OK;
    context.uiState.store(WORKER_IDLE);
    context.uiStartTime.store(0);
    trace.End();

    const DriverAnswer answer = StatusToAnswer(result);
    CLockEventGuard guard(context.lock);
    if (answer.bPending) {
        CEventAnswerer::Forget(slot);
        return;
    }
    // Also when the stop or the monitor answered meanwhile: then only the release is left.
    m_answerer.AnswerWithVerdict(slot, answer.uiBlock, answer.uiVerdict);
    m_answerer.Release(slot);
    if (context.uiTimeoutKind.load() != TIMEOUT_NONE) {
        context.uiTimeoutKind.store(TIMEOUT_NONE);
        context.uiIdleTime.store(0);
        context.uiTimeoutCount.store(0);
    }
}

void CAdapterEventWorkerThreadPoolImpl::AbandonSlot(WorkerThreadContext& context, AskEvent& slot) noexcept
{
    context.uiState.store(WORKER_IDLE);
    context.uiStartTime.store(0);
    CLockEventGuard guard(context.lock);
    if (context.bReportKept)
        CEventAnswerer::Forget(slot);  // a handler answered pending: the report is its
    else
        m_answerer.AllowAndRelease(slot);
    context.bReportKept = false;
    context.ClearScanningFile();
    context.uiTimeoutKind.store(TIMEOUT_NONE);
    context.uiIdleTime.store(0);
    context.uiTimeoutCount.store(0);
}
