/*
 * Carries driver events into the interface object. SystemEventCallback enters the single gate
 * inside GuardedCall, and Deliver forwards the event through CallFunc under the shared lock. Open
 * and Close change the pointer under the same lock held exclusively.
 */
#include "EventCallback.h"

#include "ExceptionBoundary.h"
#include "HostRecords.h"
#include "Locks.h"
#include "SystemAdapterInterface.h"
#include "VeskFunctionIds.h"

CEventCallbackGate& CEventCallbackGate::Instance() noexcept
{
    static CEventCallbackGate gate;
    return gate;
}

void CEventCallbackGate::Open(ISystemAdapterInterface* pInterface) noexcept
{
    CSrwExclusiveGuard guard(m_lock);
    m_pInterface = pInterface;
}

void CEventCallbackGate::Close() noexcept
{
    // Must not be reached from inside a delivery: an SRW lock is not recursive, so the thread
    // would wait for itself.
    CSrwExclusiveGuard guard(m_lock);
    m_pInterface = nullptr;
}

bool CEventCallbackGate::Deliver(uint32_t eventClass, EVENT_REPORT* report) noexcept
{
    // Shared: the driver's threads run side by side; only Close waits for them.
    CSrwSharedGuard guard(m_lock);
    if (!m_pInterface || !report)
        return false;
    SystemEventRecord record{eventClass, report};
    // Stays 0 when the handler writes nothing, which counts as not taken.
    uint8_t queued = 0;
    m_pInterface->CallFunc(NOTIFY_ID_SYSTEM_EVENT, &record, &queued);
    return queued != 0;
}

bool SystemEventCallback(uint32_t eventClass, EVENT_REPORT* report)
{
    return GuardedCall(L"SystemEventCallback", false,
                       [&] { return CEventCallbackGate::Instance().Deliver(eventClass, report); });
}
