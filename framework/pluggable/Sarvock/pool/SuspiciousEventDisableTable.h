#pragma once
// Which handlers asked to disable suspicious-behaviour events of a process.
// Their suspicious events of that process pass them by; the driver is told to
// disable the event only when every handler of the suspicious events asked,
// and that answer starts the process's record afresh.
//
// Lock rule: m_lock (shared) for the dispatch check, exclusive to record and to
// forget an ended process, and upgradeable then exclusive for the final check
// and erase. Worker threads run all of them at once.
#include <boost/thread/shared_mutex.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "EventReport.h"
#include "RegistrationTable.h"

// The internal event id whose handlers all have to ask.
inline constexpr uint32_t SUSPICIOUS_HANDLERS_EVENT_ID = 117;

class CSuspiciousEventDisableTable {
public:
    bool IsSuspiciousEventDisabledForHandler(const EVENT_REPORT& event, const EventHandlerRecord& handler) const;
    // False, and nothing recorded, for an event that is not a suspicious one.
    bool RecordSuspiciousEventDisable(const EVENT_REPORT& event, const EventHandlerRecord& handler);
    // `handlers`: those registered for SUSPICIOUS_HANDLERS_EVENT_ID, null for none.
    bool IsAllModuleDisableEvent(const EVENT_REPORT& event, const HandlerList* handlers);
    // The process ended: a later process with its id starts with no record.
    void ForgetProcess(uint32_t pid);

private:
    using HandlerPair = std::pair<uint32_t, uint32_t>;  // module id, interface id

    mutable boost::shared_mutex m_lock;
    std::map<uint32_t, std::set<HandlerPair>> m_mapDisabled;  // subject pid to handlers; m_lock
};
