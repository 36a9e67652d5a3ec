#include "EventCallback.h"

#include "ExceptionBoundary.h"
#include "HostRecords.h"
#include "SystemAdapterInterface.h"
#include "VeskFunctionIds.h"

CEventCallbackGate& CEventCallbackGate::Instance() noexcept
{
    static CEventCallbackGate gate;
    return gate;
}

void CEventCallbackGate::Open(ISystemAdapterInterface* pInterface) noexcept
{
    AcquireSRWLockExclusive(&m_lock);
    m_pInterface = pInterface;
    ReleaseSRWLockExclusive(&m_lock);
}

void CEventCallbackGate::Close() noexcept
{
    AcquireSRWLockExclusive(&m_lock);
    m_pInterface = nullptr;
    ReleaseSRWLockExclusive(&m_lock);
}

bool CEventCallbackGate::Deliver(uint32_t eventClass, EVENT_REPORT* report) noexcept
{
    // Shared: the driver's threads run side by side; only Close waits for them.
    AcquireSRWLockShared(&m_lock);
    bool bTaken = false;
    if (m_pInterface && report) {
        SystemEventRecord record{eventClass, report};
        uint8_t queued = 0;
        m_pInterface->CallFunc(NOTIFY_ID_SYSTEM_EVENT, &record, &queued);
        bTaken = queued != 0;
    }
    ReleaseSRWLockShared(&m_lock);
    return bTaken;
}

bool SystemEventCallback(uint32_t eventClass, EVENT_REPORT* report)
{
    return GuardedCall(L"SystemEventCallback", false,
                       [&] { return CEventCallbackGate::Instance().Deliver(eventClass, report); });
}
