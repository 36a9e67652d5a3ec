#include "AdapterEventWorkerThreadPoolImpl.h"

#include <process.h>
#include <shlwapi.h>

#include <cwchar>
#include <cwctype>

#include "EventDescription.h"
#include "FileUtils.h"
#include "EventTraceScope.h"
#include "EventTranslation.h"
#include "ExceptionBoundary.h"
#include "PluginInterfaceClass.h"
#include "ProcessQueries.h"
#include "RegistryValues.h"
#include "SysInfoProcess.h"
#include "LogLine.h"
#include "Verdict.h"
#include "VeskEventIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"

namespace {

constexpr DWORD WORKER_WAIT_MS = 8000;
constexpr DWORD MONITOR_CYCLE_MS = 2000;
constexpr DWORD GENTLE_END_MS = 8000;
constexpr uint32_t REPLY_TIMEOUT_MS = 8000;
constexpr uint32_t PROCESS_OPERATION_CREATE = 8;
constexpr uint32_t FILE_ACCESS_PRECREATE = 1;

// The pool's own registrations: they only make the driver send what its policies need.
constexpr VESK_SysEventInfo OWN_FILE_EVENTS[] = {{0, 0xFFFFFFFF},   {46, 0xFFFFFFFF},  {48, 0xFFFFFFFF},
                                                 {56, 0xFFFFFFFF},  {1, 0xFFFFFFFF},   {47, 0xFFFFFFFF},
                                                 {315, 0xFFFFFFFF}, {317, 0xFFFFFFFF}, {324, 0xFFFFFFFF}};
constexpr uint32_t OWN_FILE_EVENTS_WITHDRAWN = 6;  // 315, 317 and 324 stay registered
constexpr VESK_SysEventInfo OWN_REGISTRY_EVENTS[] = {
    {8, 0xFFFFFFFF}, {10, 0xFFFFFFFF}, {12, 0xFFFFFFFF}, {42, 0xFFFFFFFF}, {44, 0xFFFFFFFF}};
constexpr VESK_SysEventInfo OWN_PROCESS_EVENTS[] = {
    {26, 0xFFFFFFFF}, {27, 0xFFFFFFFF}, {35, 0xFFFFFFFF}, {37, 0xFFFFFFFF}, {54, 0xFFFFFFFF}};
constexpr QXENG_EVENT_SEND_CONFIG2 OWN_INTEGRATION_EVENT{48, 32, {25, 1, 0, 0, 0, 1}, 0, 0};

template <size_t N>
constexpr uint32_t CountOf(const VESK_SysEventInfo (&)[N]) noexcept
{
    return static_cast<uint32_t>(N);
}

constexpr const wchar_t* kVeskKey = L"SOFTWARE\\Orlith\\VESK";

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

// A crashing process keeps what its threads still reach: it is never freed.
template <typename T>
void LeaveToThreads(std::unique_ptr<T>& owner) noexcept
{
    T* reachable = owner.release();
    static_cast<void>(reachable);
}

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

CAdapterEventWorkerThreadPoolImpl::CAdapterEventWorkerThreadPoolImpl(uint64_t queueLimit, uint64_t threadTotal,
                                                                     VESKSTATUS* status, IPoolDriver& driver,
                                                                     IPoolPolicies& policies,
                                                                     PluginInterfaceOrganizer* host, PoolHooks hooks)
    : m_pPluginOrg(host),
      m_policies(policies),
      m_hooks(std::move(hooks)),
      m_answerer(driver),
      m_systemStateMonitor(std::move(m_hooks.stateEnvironment)),
      m_queues(std::make_unique<CResourceQueues>()),
      m_contexts(std::make_unique<CWorkerContextTable>()),
      m_registrations(std::make_unique<CRegistrationTable>(driver, m_hooks.isDisabledRawType))
{
    const uint64_t limit = queueLimit < MAX_QUEUE_LIMIT ? queueLimit : MAX_QUEUE_LIMIT;
    m_ullTotalThreadCount = threadTotal < 26 ? threadTotal : 26;
    const VESKSTATUS queuesMade = m_queues->Create(limit);
    if (status)
        *status = queuesMade;

    InitThreadWeights();

    RegisterOwnEvents();

    uint32_t interval = 0;
    if (ReadRegistryDWORD(interval, kVeskKey, L"MaxThreadHangInterval")) {
        m_uiMaxThreadHangInterval = ClampHangInterval(interval);
        LOG_AT(4) << L"MAX_THREAD_HANG_INTERVAL = " << m_uiMaxThreadHangInterval;
    }
    if (ReadRegistryDWORD(interval, kVeskKey, L"MaxThreadSlowTaskInterval")) {
        m_uiMaxThreadSlowTaskInterval = ClampSlowTaskInterval(interval);
        LOG_AT(4) << L"MAX_THREAD_SLOW_TASK_INTERVAL = " << m_uiMaxThreadSlowTaskInterval;
    }
}

// Once, in the constructor: the weights replace the bound the caller gave.
void CAdapterEventWorkerThreadPoolImpl::InitThreadWeights()
{
    const uint32_t processors = m_hooks.logicalProcessors ? m_hooks.logicalProcessors() : 1;
    m_bAutoDetectCPUMode = m_hooks.autoDetectCPUMode ? m_hooks.autoDetectCPUMode() : 0;
    const wchar_t* mode = m_bAutoDetectCPUMode == 1 ? L"enabled" : L"disabled";
    LOG_INFO << L"Auto detect number of CPU core is " << mode;
    LOG_AT(4) << L"Auto detect number of CPU core is " << mode;
    if (m_bAutoDetectCPUMode == 1) {
        m_uiCPUCoreCount = processors;
        m_uiRQTThreadWeight = AutoDetectThreadWeights(processors);
    } else {
        m_uiRQTThreadWeight = DefaultThreadWeights();
    }
    m_ullTotalThreadCount = TotalThreads(m_uiRQTThreadWeight);
    for (uint32_t i = 0; i < RESOURCE_TYPE_COUNT; ++i)
        LOG_INFO << L"m_uiRQTThreadWeight[" << i << L"] = " << m_uiRQTThreadWeight[i];
    LOG_INFO << L"The total number of thread is " << m_ullTotalThreadCount << L" and CPU core is " << m_uiCPUCoreCount;
    LOG_AT(4) << L"The total number of thread is " << m_ullTotalThreadCount << L" and CPU core is " << m_uiCPUCoreCount;
}

CAdapterEventWorkerThreadPoolImpl::~CAdapterEventWorkerThreadPoolImpl()
{
    GuardedCall(L"CAdapterEventWorkerThreadPoolImpl::~CAdapterEventWorkerThreadPoolImpl", [&] {
        UnregisterOwnEvents();
        if (m_bIsCrashing.load()) {
            // The crash dump wants the threads as they are, and they still read these.
            LeaveToThreads(m_queues);
            LeaveToThreads(m_contexts);
            LeaveToThreads(m_registrations);
            HANDLE monitor = m_hMonitorThread.release();
            static_cast<void>(monitor);
            return;
        }
        StopMonitorThread(false);
        StopWorkerThreads(false);
        m_queues->Destroy();
    });
}

void CAdapterEventWorkerThreadPoolImpl::RegisterOwnEvents()
{
    CRegistrationTable& table = *m_registrations;
    table.RegRawEvents(NOTIFY_ID_EVENT_FILEIO, OWN_FILE_EVENTS, CountOf(OWN_FILE_EVENTS), ID_INTERFACE_SARVOCK);
    table.RegRawEvents(NOTIFY_ID_EVENT_REGISTRY, OWN_REGISTRY_EVENTS, CountOf(OWN_REGISTRY_EVENTS),
                       ID_INTERFACE_SARVOCK);
    table.RegRawEvents(NOTIFY_ID_EVENT_PROCESS, OWN_PROCESS_EVENTS, CountOf(OWN_PROCESS_EVENTS), ID_INTERFACE_SARVOCK);
    table.RegRawEventsEx(&OWN_INTEGRATION_EVENT, 1, ID_INTERFACE_SARVOCK);
}

void CAdapterEventWorkerThreadPoolImpl::UnregisterOwnEvents()
{
    CRegistrationTable& table = *m_registrations;
    table.UnregRawEvents(NOTIFY_ID_EVENT_FILEIO, OWN_FILE_EVENTS, OWN_FILE_EVENTS_WITHDRAWN, ID_INTERFACE_SARVOCK);
    table.UnregRawEvents(NOTIFY_ID_EVENT_REGISTRY, OWN_REGISTRY_EVENTS, CountOf(OWN_REGISTRY_EVENTS),
                         ID_INTERFACE_SARVOCK);
    table.UnregRawEvents(NOTIFY_ID_EVENT_PROCESS, OWN_PROCESS_EVENTS, CountOf(OWN_PROCESS_EVENTS),
                         ID_INTERFACE_SARVOCK);
    table.UnregRawEventsEx(&OWN_INTEGRATION_EVENT, 1, ID_INTERFACE_SARVOCK);
}

// ---- Admission -------------------------------------------------------------

ResourceType CAdapterEventWorkerThreadPoolImpl::QueueFor(const AskEvent& evt)
{
    switch (evt.uiEventId) {
        case NOTIFY_ID_EVENT_PROCESS:
            return RESOURCE_PROCESS;
        case NOTIFY_ID_EVENT_FILEIO:
        case NOTIFY_ID_EVENT_FILEIO_EX:
            return RESOURCE_FILE;
        case NOTIFY_ID_EVENT_REGISTRY:
            return RESOURCE_REG;
        case NOTIFY_ID_EVENT_ASK:
            return RESOURCE_ASK;
        default:
            return RESOURCE_OTH;
    }
}

// True when the event may be answered at once (trusted process, copy burst).
bool CAdapterEventWorkerThreadPoolImpl::AdmitBlockingFileEvent(AskEvent& evt)
{
    const EVENT_REPORT& raw = *evt.pEventReport;
    const uint32_t pid = raw.ulProcessId;
    if (m_policies.IsSkippedProcess(pid)) {
        evt.uiAdmissionMark = ADMISSION_MARK_SKIPPED;
        return false;
    }
    const bool trusted = m_policies.IsTrustedProcess(pid);
    if (!trusted && !IsFileCopy(evt))
        return false;
    const uint64_t limit = m_queues->QueueLimit();
    const uint64_t threshold = limit < 2 ? limit : limit / 2;
    if (m_queues->Count(RESOURCE_FILE) >= threshold) {
        LOG_NOTICE << L"The trusted process(pid=" << pid
                   << L") switches to synchronous mode due to incoming event's count reach the limitation.";
        return false;
    }
    if (trusted) {
        evt.uiAdmissionMark = ADMISSION_MARK_TRUSTED;
        return true;
    }
    evt.uiAdmissionMark = ADMISSION_MARK_COPY;
    FileAccessFlags access{};
    DecodeFileAccessMask(raw.file.ulDesiredAccess, raw.file.ShareAccess, access);
    if (raw.file.ulAccessType == FILE_ACCESS_PRECREATE && access.bWrite) {
        evt.uiAdmissionMark = ADMISSION_MARK_COPY_SYNC;
        LOG_NOTICE << L"[IsFileCopy] Do not reply this PreCreate file event. path=" << raw.file.path;
        return false;
    }
    return true;
}

bool CAdapterEventWorkerThreadPoolImpl::AddNewEvent(AskEvent& evt)
{
    EventTraceScope trace(L"Log Sarvock AddNewEvent", reinterpret_cast<uintptr_t>(&evt), SARVOCK_INTERFACE_ID,
                          TRACE_ID_ADD_NEW_EVENT);
    // A null report or a pool that is ending refuses the event untouched.
    if (!evt.pEventReport || m_bTerminating.load() || !m_queues->Exists())
        return false;
    CEventAnswerer::Accept(evt);
    const EVENT_REPORT& raw = *evt.pEventReport;
    const uint32_t pid = raw.ulProcessId;
    ResourceType type = QueueFor(evt);
    bool answerNow = false;
    if (type == RESOURCE_ASK) {
        LOG_INFO << L"Receiving ask event. evtType=" << raw.ulEventType << L" SubjectPid=" << pid;
    } else if (!(raw.ulEventFlags & EVENT_FLAG_BLOCKING)) {
        type = RESOURCE_ASYNC;
    } else {
        if (raw.ulEventType == VESK_EVENT_ID_FILEIO)
            answerNow = AdmitBlockingFileEvent(evt);
        if (m_bBypassProcessNotificationFromRemote.load() && raw.ulEventType == VESK_EVENT_ID_PROCESS &&
            raw.process.ulOperation == PROCESS_OPERATION_CREATE && raw.process.image &&
            PathIsNetworkPathW(raw.process.image)) {
            answerNow = true;
            LOG_INFO << L"ReplyEventReport=" << raw.process.image << L", ulType=" << raw.ulEventType
                     << L", ulOperation=" << raw.process.ulOperation;
        }
        if (m_policies.IsServiceProcess(pid))
            type = RESOURCE_SERVICE;
    }
    if (answerNow)
        m_answerer.Answer(evt, 0);
    if (m_queues->Push(type, evt))
        return true;
    // Answered already, the report is ours: it leaves the pool here.
    if (CEventAnswerer::WasAnswered(evt)) {
        m_answerer.Release(evt);
        return true;
    }
    return false;
}

bool CAdapterEventWorkerThreadPoolImpl::IsFileCopy(const AskEvent& evt)
{
    if (!m_bEnableFileCopyMonitor.load())
        return false;
    const EVENT_REPORT* raw = evt.pEventReport;
    if (!raw) {
        LOG_ERROR << L"[IsFileCopy] raw_event is NULL.";
        return false;
    }
    const EVENT_REPORT_FILE& file = raw->file;
    if (!file.path) {
        LOG_ERROR << L"[IsFileCopy] path is NULL.";
        return false;
    }
    EventTraceScope trace(L"Log Sarvock IsFileCopy", reinterpret_cast<uintptr_t>(&evt), SARVOCK_INTERFACE_ID,
                          TRACE_ID_IS_FILE_COPY);
    FileAccessFlags access{};
    DecodeFileAccessMask(file.ulDesiredAccess, file.ShareAccess, access);
    LOG_DETAIL << L"[IsFileCopy] path=" << file.path << L", AccessType=" << file.ulAccessType << L", IsSmartCreate="
               << ((file.ulFileOptionFlags & FILE_OPTION_SMART_CREATE) ? L'1' : L'0') << L", ulRealFileAttributes="
               << file.ulRealFileAttributes << L", FileAttributes=" << file.FileAttributes << L", FileOptionFlags="
               << file.ulFileOptionFlags << L", DesiredAccess=" << file.ulDesiredAccess << L", ShareAccess="
               << file.ShareAccess << L", DevType=" << file.DevType << L", bRead=" << (access.bRead ? L'1' : L'0')
               << L", bWrite=" << (access.bWrite ? L'1' : L'0') << L", bExecute=" << (access.bExecute ? L'1' : L'0')
               << L", bDelete=" << (access.bDelete ? L'1' : L'0');
    if (file.ulAccessType == FILE_ACCESS_PRECREATE && access.bExecute)
        return false;
    bool began = false;
    bool ended = false;
    const bool copy = m_policies.IsCopyBehavior(*raw, began, ended);
    if (copy)
        LOG_DETAIL << L"[IsFileCopy] Match Copying Behavior: " << file.path;
    if (began)
        m_systemStateMonitor.EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    if (ended)
        m_systemStateMonitor.ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    return copy;
}

void CAdapterEventWorkerThreadPoolImpl::AddPemTerminatedQueue(uint32_t pid)
{
    if (m_pemTerminated.Contains(pid))
        return;
    if (m_pemTerminated.Insert(pid))
        LOG_INFO << L"Add PEM Terminated Queue successfully pid=" << pid;
    else
        LOG_INFO << L"Add PEM Terminated Queue failed!! pid=" << pid;
}

void CAdapterEventWorkerThreadPoolImpl::RemovePemTerminatedQueue(uint32_t pid)
{
    if (m_pemTerminated.Erase(pid))
        LOG_INFO << L"Remove PEM Terminated Queue successfully pid=" << pid;
}

// ---- Workers ---------------------------------------------------------------

uint32_t CAdapterEventWorkerThreadPoolImpl::StartWorkerThreads()
{
    CLockEventGuard guard(m_lockThreads);
    if (!m_queues->Exists() || !m_contexts->Create(m_uiRQTThreadWeight, this))
        return 1;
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
        if (m_answerer.Driver().CheckEventValid(evt.pEventReport) == VESK_E_EVENT_INVALID) {
            LOG_NOTICE << L"Drop invalid event: "
                       << static_cast<uint64_t>(reinterpret_cast<uintptr_t>(evt.pEventReport));
            m_answerer.AllowAndRelease(evt);
            continue;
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
            continue;
        }
        CLockEventGuard guard(context.lock);
        context.slots[0] = evt;
        context.nSlotCount.store(1);
        return true;
    }
    return false;
}

bool CAdapterEventWorkerThreadPoolImpl::HandOverSameFileEvent(const AskEvent& evt, WorkerThreadContext& own)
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
        ProcessSlot(context, slot);
    }
}

void CAdapterEventWorkerThreadPoolImpl::ProcessSlot(WorkerThreadContext& context, AskEvent& slot)
{
    EVENT_REPORT* report = slot.pEventReport;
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
    // The start before the state: the monitor that sees the state busy also sees when it began.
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

    // One wait per thread against one deadline, so any number of workers is waited for.
    const DWORD start = GetTickCount();
    uint32_t notEnded = 0;
    m_contexts->ForEach([&](WorkerThreadContext& context) {
        const DWORD waited = GetTickCount() - start;
        const DWORD left = waited < GENTLE_END_MS ? GENTLE_END_MS - waited : 0;
        if (context.hThread && WaitForSingleObject(context.hThread.get(), left) == WAIT_OBJECT_0) {
            LOG_INFO << L"Thread end = " << context.uiThreadId << L", queue type = " << context.uiResourceType.load();
            return;
        }
        ++notEnded;
        LOG_INFO << L"Thread not end = " << context.uiThreadId << L", queue type = " << context.uiResourceType.load()
                 << L", queue size = " << context.nSlotCount.load();
        AnswerHeldSlots(context);
    });
    if (notEnded)
        LOG_INFO << L"Thread number not end = " << notEnded;
}

uint32_t CAdapterEventWorkerThreadPoolImpl::StopWorkerThreads(bool forced)
{
    m_bTerminating.store(true);
    m_queues->Close();
    CLockEventGuard guard(m_lockThreads);
    if (m_bIsCrashing.load())
        return 0;
    if (!m_bWorkerThreadsStarted.load()) {
        // Events admitted while no worker ran are still ours: they leave answered and released.
        m_queues->Drain([&](AskEvent& evt) { m_answerer.AllowAndRelease(evt); });
        return 0;
    }
    m_contexts->ForEach([&](WorkerThreadContext& context) {
        if (!context.hThread)
            return;
        if (forced && WaitForSingleObject(context.hThread.get(), 0) != WAIT_OBJECT_0) {
            SuspendThread(context.hThread.get());
            LOG_AT(4) << L"Thread " << reinterpret_cast<const void*>(context.hThread.get()) << L" is suspended by "
                      << static_cast<uint32_t>(GetCurrentThreadId());
            TerminateThread(context.hThread.get(), 0xFFFFFFFF);
        }
        context.uiTerminate.store(1);
    });
    m_queues->WakeAll();
    m_contexts->ForEach([&](WorkerThreadContext& context) {
        if (context.hThread)
            WaitForSingleObject(context.hThread.get(), forced ? 0 : INFINITE);
        context.hThread.reset();
    });
    // Whatever is still queued (an unforced stop without the gentle end) leaves answered and released.
    m_queues->Drain([&](AskEvent& evt) { m_answerer.AllowAndRelease(evt); });
    m_contexts->Free();
    m_nStartedThreadCount.store(0);
    m_bWorkerThreadsStarted.store(false);
    return 0;
}

// ---- The monitor ------------------------------------------------------------

uint32_t CAdapterEventWorkerThreadPoolImpl::StartMonitorThread()
{
    CLockEventGuard guard(m_lockThreads);
    wchar_t name[20];
    _snwprintf_s(name, 20, _TRUNCATE, L"%d_crashing", static_cast<int>(GetCurrentProcessId()));
    m_hCrashingEvent.reset(CreateEventW(nullptr, FALSE, FALSE, name));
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
            LOG_INFO << L"Signal crash handler to write dump";
            SetEvent(m_hCrashingEvent.get());
            result = 1;
            break;
        }
        if (wait == WAIT_FAILED)
            Sleep(MONITOR_CYCLE_MS);  // keep the cycle rather than spin
        CheckWorkerThreadTimes(Now());
    }
    LOG_LEAVE(L"MonitorThreadRoutine") << L" dwRc = " << result;
    return result;
}

void CAdapterEventWorkerThreadPoolImpl::StopMonitorThread(bool forced)
{
    CLockEventGuard guard(m_lockThreads);
    mf_SetMonitorThreadTerminate();
    if (m_hMonitorThread) {
        if (WaitForSingleObject(m_hMonitorThread.get(), MONITOR_CYCLE_MS) == WAIT_TIMEOUT && forced) {
            SuspendThread(m_hMonitorThread.get());
            LOG_AT(4) << L"Thread " << reinterpret_cast<const void*>(m_hMonitorThread.get()) << L" is suspended by "
                      << static_cast<uint32_t>(GetCurrentThreadId());
            TerminateThread(m_hMonitorThread.get(), 0);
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
            kind = DecideTimeoutKind(context.uiState.load(), elapsed, context.uiIdleTime.load(),
                                     m_uiMaxThreadHangInterval, m_uiMaxThreadSlowTaskInterval);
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

// ---- Settings and look-ups ---------------------------------------------------

VESKSTATUS CAdapterEventWorkerThreadPoolImpl::ApplyThreadPoolSetting(const std::wstring& setting)
{
    CLockEventGuard guard(m_lockThreads);
    const ThreadPoolSettingResult result = ParseThreadPoolSetting(setting, m_uiRQTThreadWeight, m_ullTotalThreadCount);
    if (!result.bApply)
        return result.status;
    m_uiRQTThreadWeight = result.weights;
    m_contexts->Reassign(m_uiRQTThreadWeight);
    // Every sleeping worker re-reads its type; each fits its own scratch buffer.
    m_queues->WakeAll();
    LOG_INFO << L"Apply new setting for real time thread pool, result=" << VESK_OK;
    return VESK_OK;
}

VESKSTATUS CAdapterEventWorkerThreadPoolImpl::CreateResourceTypeQueue(uint32_t capacity)
{
    return m_queues->CreateCandidates(capacity);
}

VESKSTATUS CAdapterEventWorkerThreadPoolImpl::ImportRawEventRegistrations(VESK_DataHandleWrapper& message)
{
    const VESKSTATUS status = m_registrations->ImportRawEventRegistrations(message);
    // Plug-ins that restored their runtime data learn the busy states afresh.
    m_systemStateMonitor.SendResetNotification(m_pPluginOrg);
    return status;
}

void CAdapterEventWorkerThreadPoolImpl::UpdateThreadContext(uint32_t tid, uint32_t state, uint32_t startTime) noexcept
{
    m_contexts->UpdateThreadContext(tid, state, startTime);
}

void CAdapterEventWorkerThreadPoolImpl::GetThreadContext(uint32_t tid, ThreadContextRecord* out) const noexcept
{
    m_contexts->GetThreadContext(tid, out);
}
