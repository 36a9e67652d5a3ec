#pragma once
// The driver event types that configuration switches directly: the anti-exploit
// group, the suspicious type and the suspicious fileless type, each sent as a
// whole, and the list of types that must not be sent at all.
//
// Threads: the configuration load and change call the operations one at a
// time. m_lockDisabledDornEvents guards m_setDisabledDornEvents from the set
// difference to its replacement, so two lists never interleave; the pool's
// registration table reads the set and makes its send under the same lock
// (RunIfEnabled).
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "AdapterPorts.h"
#include "Locks.h"

// The list "4,8,15": decimal driver event types separated by ','. False when an
// item has no digit or does not fit a signed 32-bit integer (the whole list is
// then invalid). Types outside 0 to 335 are logged and left out.
bool ParseDisabledDornEventList(const std::wstring& list, std::set<int32_t>& types);

class CEventTypeSwitches {
public:
    // `driver` may be null: nothing is sent then.
    explicit CEventTypeSwitches(IDriverHelperPort* driver) noexcept : m_pSysEvtHelper(driver) {}
    CEventTypeSwitches(const CEventTypeSwitches&) = delete;
    CEventTypeSwitches& operator=(const CEventTypeSwitches&) = delete;

    void EnableAntiExploitEvent(bool bEnable);
    void EnableSuspiciousEvent(bool bEnable);
    void EnableSuspiciousFilelessEvent(bool bEnable);
    // Sends the types that left the list as on, then every listed type as off,
    // and keeps the list. An invalid list changes nothing.
    void DisableDornEventInList(const std::wstring& list);

    bool IsDisabled(uint32_t rawType) const;
    // IsDisabled; when the type is not disabled, runs whileEnabled under the
    // list's lock, so no new list comes between the answer and what it does.
    bool RunIfEnabled(uint32_t rawType, const std::function<void()>& whileEnabled) const;

private:
    void Send(uint32_t type, bool bSend);

    IDriverHelperPort* m_pSysEvtHelper;
    mutable CLockEvent m_lockDisabledDornEvents;
    std::set<int32_t> m_setDisabledDornEvents;  // under m_lockDisabledDornEvents
};

// The anti-exploit group, in the order it is sent.
inline constexpr uint32_t ANTI_EXPLOIT_EVENT_TYPES[] = {0x68, 0x69, 0x6A, 0x6B, 0x6C,  0x6D,  0x6E,  0x6F, 0x93,
                                                        0x94, 0x95, 0x96, 0x97, 0x110, 0x111, 0x11D, 0x11E};
inline constexpr uint32_t SUSPICIOUS_EVENT_TYPE = 0x75;
inline constexpr uint32_t SUSPICIOUS_FILELESS_EVENT_TYPE = 0x11B;
// Raw driver event types run from 0 to 335.
inline constexpr int32_t DORN_EVENT_TYPE_LIMIT = 336;
