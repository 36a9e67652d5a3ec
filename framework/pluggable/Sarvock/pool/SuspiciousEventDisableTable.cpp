#include "SuspiciousEventDisableTable.h"

#include <boost/thread/locks.hpp>
#include <mutex>
#include <shared_mutex>

#include "LogLine.h"
#include "VeskEventIds.h"

bool CSuspiciousEventDisableTable::IsSuspiciousEventDisabledForHandler(const EVENT_REPORT& event,
                                                                       const EventHandlerRecord& handler) const
{
    if (event.ulEventType != VESK_EVENT_ID_SUSPICIOUS)
        return false;
    boost::shared_lock<boost::shared_mutex> guard(m_lock);
    const auto it = m_mapDisabled.find(event.ulProcessId);
    return it != m_mapDisabled.end() && it->second.count({handler.uiModuleId, handler.uiInterfaceId}) != 0;
}

bool CSuspiciousEventDisableTable::RecordSuspiciousEventDisable(const EVENT_REPORT& event,
                                                                const EventHandlerRecord& handler)
{
    if (event.ulEventType != VESK_EVENT_ID_SUSPICIOUS)
        return false;
    boost::unique_lock<boost::shared_mutex> guard(m_lock);
    if (m_mapDisabled[event.ulProcessId].insert({handler.uiModuleId, handler.uiInterfaceId}).second)
        LOG_DETAIL << L"Disable Suspicious Event Pid = " << event.ulProcessId << L", ModuleID = " << handler.uiModuleId
                   << L", InterfaceID = " << handler.uiInterfaceId;
    return true;
}

bool CSuspiciousEventDisableTable::IsAllModuleDisableEvent(const EVENT_REPORT& event, const HandlerList* handlers)
{
    if (event.ulEventType != VESK_EVENT_ID_SUSPICIOUS)
        return false;
    if (!handlers) {
        LOG_ERROR << L"IsAllModuleDisableEvent pEventHandlers = NULL no one reg suspicious event";
        return false;
    }
    boost::upgrade_lock<boost::shared_mutex> guard(m_lock);
    const auto it = m_mapDisabled.find(event.ulProcessId);
    if (it == m_mapDisabled.end() || it->second.size() < handlers->size())
        return false;
    for (const EventHandlerRecord& handler : *handlers)
        if (!it->second.count({handler.uiModuleId, handler.uiInterfaceId}))
            return false;
    boost::upgrade_to_unique_lock<boost::shared_mutex> exclusive(guard);
    m_mapDisabled.erase(it);
    LOG_DETAIL << L"IsAllModuleDisableEvent all module disable event pid = " << event.ulProcessId;
    return true;
}

void CSuspiciousEventDisableTable::ForgetProcess(uint32_t pid)
{
    boost::unique_lock<boost::shared_mutex> guard(m_lock);
    m_mapDisabled.erase(pid);
}
