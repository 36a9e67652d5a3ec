#include "AdapterEventWorkerThreadPoolImpl.h"

#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "RegistryValues.h"
#include "VeskEventIds.h"
#include "VeskModule.h"

// The pool's construction, destruction, own registrations and settings. Its
// threads live in files of their own: PoolAdmission.cpp (the reporting
// thread), PoolWorkers.cpp, PoolMonitor.cpp and PoolStops.cpp.

namespace {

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

}  // namespace

// A crashing process keeps what its threads still reach: it is never freed.
template <typename T>
void LeaveToThreads(std::unique_ptr<T>& owner) noexcept
{
    T* reachable = owner.release();
    static_cast<void>(reachable);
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
        if (m_bThreadsKilled.load()) {
            // Killed threads may have held these tables' locks.
            LeaveToThreads(m_queues);
            LeaveToThreads(m_contexts);
            LeaveToThreads(m_registrations);
            return;
        }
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

// ---- Settings and look-ups ---------------------------------------------------

VESKSTATUS CAdapterEventWorkerThreadPoolImpl::ApplyThreadPoolSetting(const std::wstring& setting)
{
    // Not m_lockThreads: a handler may change the setting while the stop waits for it.
    CLockEventGuard guard(m_lockWeights);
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
