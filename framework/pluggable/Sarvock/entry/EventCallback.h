#pragma once
// The driver-event callback and the gate it passes through. The helper library
// may call the callback on its threads at any time while it is registered,
// including after the plug-in's objects are gone; the gate lets a call reach
// the interface object only while it is open, and closing it waits for the
// calls in flight.
#include <windows.h>

#include <cstdint>

class ISystemAdapterInterface;
struct EVENT_REPORT;

class CEventCallbackGate {
public:
    static CEventCallbackGate& Instance() noexcept;

    void Open(ISystemAdapterInterface* pInterface) noexcept;
    // After Close returns no call is inside the interface object, and later ones get false.
    void Close() noexcept;
    bool Deliver(uint32_t eventClass, EVENT_REPORT* report) noexcept;

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    ISystemAdapterInterface* m_pInterface = nullptr;  // under m_lock
};

// Registered with the helper library; true when the plug-in took the event.
bool SystemEventCallback(uint32_t eventClass, EVENT_REPORT* report);
