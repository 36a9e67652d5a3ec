/*
 * Moves driver reports through a bounded ring to worker threads, which ask the scanner and answer
 * the driver. Callback runs on the driver's side and does no more than Push; Pop and Handle run on
 * the workers. A report accepted by Push is owed a release, which Handle gives it, also while Stop
 * drains the ring.
 */
#include "FloorAdapter.h"

#include "AskEvent.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

// The helper library's callback carries no context: one floor at a time.
CFloorAdapter* g_pFloor = nullptr;

}  // namespace

CFloorAdapter::CFloorAdapter(const StandinDriver& driver, PluginInterfaceOrganizer* host, uint64_t handlerKey)
    : m_driver(driver), m_pHost(host), m_ullHandlerKey(handlerKey), m_vecRing(kCapacity)
{
}

CFloorAdapter::~CFloorAdapter()
{
    Stop();
}

bool CFloorAdapter::Start()
{
    m_hEventManager = m_pHost->pfQueryInterface(m_pHost, MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR));
    if (!m_hEventManager)
        return false;
    // Set before the callback is registered, since Callback refuses events while it is null.
    g_pFloor = this;
    m_bStopping = false;
    for (uint32_t i = 0; i < kWorkers; ++i)
        if (HANDLE worker = CreateThread(nullptr, 0, WorkerStart, this, 0, nullptr))
            m_vecWorkers.push_back(worker);
    return m_vecWorkers.size() == kWorkers && Succeeded(m_driver.pfInitializeEx(QXSYSEVT_INITIALIZE_VERSION)) &&
           Succeeded(m_driver.pfRegisterCallback(1, Callback)) && Succeeded(m_driver.pfStartExecute());
}

void CFloorAdapter::Stop()
{
    // A second call, such as the destructor's after an explicit Stop, ends here.
    if (m_vecWorkers.empty())
        return;
    m_driver.pfStopExecute();
    m_driver.pfUnRegisterCallback(1);  // waits for the callbacks in flight
    AcquireSRWLockExclusive(&m_lock);
    // Set under the lock, so that a worker cannot test it and then fall asleep after the wake-up
    // has passed.
    m_bStopping = true;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_nonEmpty);
    WaitForMultipleObjects(static_cast<DWORD>(m_vecWorkers.size()), m_vecWorkers.data(), TRUE, INFINITE);
    for (HANDLE worker : m_vecWorkers)
        CloseHandle(worker);
    m_vecWorkers.clear();
    // The driver and the event manager are let go after the join, because the workers use both
    // until the ring is empty.
    m_driver.pfDeInitialize();
    m_pHost->pfReleaseInterface(m_pHost, m_hEventManager);
    m_hEventManager = nullptr;
    g_pFloor = nullptr;
}

bool CFloorAdapter::Callback(uint32_t eventClass, EVENT_REPORT* report)
{
    CFloorAdapter* floor = g_pFloor;
    return floor && report && eventClass == QXSYSEVT_CLASS_REPORT && floor->Push(report);
}

bool CFloorAdapter::Push(EVENT_REPORT* report)
{
    AcquireSRWLockExclusive(&m_lock);
    const bool room = !m_bStopping && m_nCount < m_vecRing.size();
    if (room) {
        // With 2,500 slots, head 2498 and count 3, the report goes to slot 2501 % 2500 = 1.
        m_vecRing[(m_nHead + m_nCount) % m_vecRing.size()] = report;
        ++m_nCount;
    }
    ReleaseSRWLockExclusive(&m_lock);
    if (room)
        WakeConditionVariable(&m_nonEmpty);
    return room;  // a full queue refuses: the driver then lets the event go
}

EVENT_REPORT* CFloorAdapter::Pop()
{
    AcquireSRWLockExclusive(&m_lock);
    // The loop tests again after each wake-up, which may be spurious or find the report already
    // taken.
    while (m_nCount == 0 && !m_bStopping)
        SleepConditionVariableSRW(&m_nonEmpty, &m_lock, INFINITE, 0);
    EVENT_REPORT* report = nullptr;
    if (m_nCount) {
        report = m_vecRing[m_nHead];
        m_nHead = (m_nHead + 1) % m_vecRing.size();
        --m_nCount;
    }
    ReleaseSRWLockExclusive(&m_lock);
    return report;
}

void CFloorAdapter::Handle(EVENT_REPORT* report)
{
    AskEvent ask{};
    ask.uiEventId = EventIdToNotifyId(report->ulEventType);
    ask.pEventReport = report;
    ask.uiReportSize = report->ulSize;
    ask.ullTarget = m_ullHandlerKey;
    // Starts as VESK_OK so that a call which writes no answer still leaves a defined verdict.
    uint32_t answer = VESK_OK;
    m_pHost->pfCallFunc(m_pHost, m_hEventManager, NOTIFY_ID_DISPATCH_EVENT, &ask, &answer);
    if (report->ulEventFlags & EVENT_FLAG_BLOCKING)
        m_driver.pfReplyEventReport(report, Failed(answer) ? 1 : 0);
    // Comes last, as the flags and the reply above still need the report.
    m_driver.pfReleaseEventReport(report);
}

DWORD WINAPI CFloorAdapter::WorkerStart(void* self)
{
    auto& floor = *static_cast<CFloorAdapter*>(self);
    while (EVENT_REPORT* report = floor.Pop())
        floor.Handle(report);
    return 0;
}
