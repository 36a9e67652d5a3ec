#include "RegistrationTable.h"

#include "LogLine.h"

CRegistrationTable::CRegistrationTable(IPoolDriver& driver, DisabledTypeQuery isDisabled)
    : m_driver(driver), m_isDisabled(std::move(isDisabled)), m_snapshot(std::make_shared<CHandlerSnapshot>())
{
    for (IntegrationEventConfig& entry : m_integration)
        entry = IntegrationEventConfig{{}, true};
}

bool CRegistrationTable::IsSupportedIntegrationEvent(uint32_t id, uint32_t flags) noexcept
{
    if (id < INTEGRATION_EVENT_COUNT && flags == 0)
        return true;
    LOG_ERROR << L"Unsupported integration event. Id = " << id << L" Flags = " << flags;
    return false;
}

void CRegistrationTable::InsertHandlerByPriority(HandlerList& list, const EventHandlerRecord& record)
{
    auto it = list.begin();
    while (it != list.end() && it->uiPriority >= record.uiPriority)
        ++it;
    list.insert(it, record);
}

EventHandlerRecord* CRegistrationTable::FindHandler(HandlerList& list, InterfaceKey caller) noexcept
{
    for (EventHandlerRecord& record : list)
        if (record.uiModuleId == caller.uiModuleId && record.uiInterfaceId == caller.uiInterfaceId)
            return &record;
    return nullptr;
}

bool CRegistrationTable::RemoveOneRegistration(HandlerList& list, InterfaceKey caller)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->uiModuleId != caller.uiModuleId || it->uiInterfaceId != caller.uiInterfaceId)
            continue;
        if (it->uiRegistrationCount <= 1)
            list.erase(it);
        else
            --it->uiRegistrationCount;
        return true;
    }
    return false;
}

void CRegistrationTable::Publish()
{
    auto snapshot = std::make_shared<CHandlerSnapshot>();
    snapshot->m_lists = m_master;
    m_snapshot.store(std::move(snapshot));
    m_uiVersion.fetch_add(1);
}

VESKSTATUS CRegistrationTable::RegRawEvents(uint32_t notifyId, const VESK_SysEventInfo* infos, uint32_t count,
                                            InterfaceKey caller)
{
    LOG_INFO << L"RegRawEvents: uiEventId = : " << notifyId << L", nModuleID: " << caller.uiModuleId
             << L", nInterfaceID: " << caller.uiInterfaceId;
    for (uint32_t i = 0; infos && i < count; ++i) {
        const uint32_t type = infos[i].uiEventType;
        if (type >= RAW_EVENT_TYPE_COUNT) {
            LOG_ERROR << L"Invalid event type = " << type;
            continue;
        }
        const auto add = [&] {
            std::lock_guard guard(m_lock);
            const EventHandlerRecord record{caller.uiModuleId, caller.uiInterfaceId, 1, infos[i].uiPriority, {}};
            HandlerList& list = m_master[type];
            if (list.empty()) {
                m_driver.SetEventSendConfig(EventSendConfig{type, type == 3 ? EVENT_SEND_ON_TYPE3 : EVENT_SEND_ON, 0});
                list.push_back(record);
                LOG_INFO << L"uiRawEvent = " << type << L" [+]";
            } else if (EventHandlerRecord* existing = FindHandler(list, caller)) {
                ++existing->uiRegistrationCount;
                LOG_NOTICE << L"Already registerd";
            } else {
                InsertHandlerByPriority(list, record);
                LOG_INFO << L"uiRawEvent = " << type << L" [+]";
            }
        };
        // The list's lock comes first, ours under it; the list never takes ours.
        if (!m_isDisabled) {
            add();
        } else if (m_isDisabled(type, add)) {
            LOG_INFO << L"RegRawEvents: skip disabled uiEvtType = : " << type;
            continue;
        }
    }
    std::lock_guard guard(m_lock);
    Publish();
    return VESK_OK;
}

VESKSTATUS CRegistrationTable::UnregRawEvents(uint32_t notifyId, const VESK_SysEventInfo* infos, uint32_t count,
                                              InterfaceKey caller)
{
    LOG_INFO << L"UnregRawEvents: uiEventId =" << notifyId << L" nModuleID =" << caller.uiModuleId
             << L" nInterfaceID = " << caller.uiInterfaceId;
    std::lock_guard guard(m_lock);
    for (uint32_t i = 0; infos && i < count; ++i) {
        const uint32_t type = infos[i].uiEventType;
        if (type >= RAW_EVENT_TYPE_COUNT) {
            LOG_ERROR << L"Invalid event type = " << type;
            continue;
        }
        HandlerList& list = m_master[type];
        if (list.empty() || !RemoveOneRegistration(list, caller))
            continue;
        if (list.empty()) {
            m_driver.SetEventSendConfig(EventSendConfig{type, EVENT_SEND_OFF, 0});
            list.shrink_to_fit();
        }
        LOG_INFO << L"uiRawEvent =" << type << L"[-]";
    }
    Publish();
    return VESK_OK;
}

bool CRegistrationTable::ParseEventSendConfig(const QXENG_EVENT_SEND_CONFIG2& config, uint32_t& eventId,
                                              uint32_t& finalId) const
{
    const VESK_SysEventInfoEx& info = config.info;
    if (!IsSupportedIntegrationEvent(info.uiId, info.uiFlags))
        return false;
    eventId = INTEGRATION_EVENT_BASE + info.uiId + info.uiFlags;
    finalId = eventId - INTEGRATION_EVENT_BASE;
    LOG_INFO << L"EventConfig id = " << info.uiId << L", Flags = " << info.uiFlags << L", Version = " << info.uiVersion
             << L", GeneralFilter = " << info.ullGeneralFilter << L", SpecialFilter = " << info.ullSpecialFilter
             << L", uiEvtPriority = " << config.uiEvtPriority << L", EventId = " << eventId << L", FinalEventId = "
             << finalId;
    if (eventId >= EVENT_ID_COUNT) {
        LOG_ERROR << L"Event id out of range";
        return false;
    }
    if (finalId >= INTEGRATION_EVENT_COUNT) {
        LOG_ERROR << L"Final event id out of range";
        return false;
    }
    return true;
}

void CRegistrationTable::ApplyIntegrationEventConfig(const IntegrationEventConfig& entry)
{
    if (entry.bEnabled)
        m_driver.SetEventSendConfig2(entry.info);
    else
        LOG_INFO << L"Event id = " << entry.info.uiId << L", Flags = " << entry.info.uiFlags
                 << L" is disabled by config";
}

void CRegistrationTable::UpdateConfigFilters(uint32_t finalId, uint64_t generalFilter, uint64_t specialFilter)
{
    LOG_INFO << L"Update config filters. GeneralFilter = " << generalFilter << L", SpecialFilter = " << specialFilter;
    m_integration[finalId].info.ullGeneralFilter = generalFilter;
    m_integration[finalId].info.ullSpecialFilter = specialFilter;
    ApplyIntegrationEventConfig(m_integration[finalId]);
}

VESKSTATUS CRegistrationTable::RegRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* configs, uint32_t count,
                                              InterfaceKey caller)
{
    LOG_INFO << L"RegRawEventsEx nModuleID: " << caller.uiModuleId << L", nInterfaceID: " << caller.uiInterfaceId;
    std::lock_guard guard(m_lock);
    for (uint32_t i = 0; configs && i < count; ++i) {
        uint32_t eventId = 0;
        uint32_t finalId = 0;
        if (!ParseEventSendConfig(configs[i], eventId, finalId))
            continue;
        const VESK_SysEventInfoEx& in = configs[i].info;
        const VESK_SysEventInfoEx sendInfo{in.uiId, 1, in.uiFlags, 0, in.ullGeneralFilter, in.ullSpecialFilter};
        const EventHandlerRecord record{caller.uiModuleId, caller.uiInterfaceId, 1, configs[i].uiEvtPriority, sendInfo};
        HandlerList& list = m_master[eventId];
        IntegrationEventConfig& entry = m_integration[finalId];
        if (list.empty()) {
            entry.info = sendInfo;
            ApplyIntegrationEventConfig(entry);
            list.push_back(record);
            LOG_INFO << L"EventConfig id = " << in.uiId << L", Flags = " << in.uiFlags << L" [+]";
        } else if (EventHandlerRecord* existing = FindHandler(list, caller)) {
            ++existing->uiRegistrationCount;
            LOG_NOTICE << L"Already registerd";
        } else {
            InsertHandlerByPriority(list, record);
            const uint64_t general = in.ullGeneralFilter | entry.info.ullGeneralFilter;
            const uint64_t special = in.ullSpecialFilter | entry.info.ullSpecialFilter;
            if (general != entry.info.ullGeneralFilter || special != entry.info.ullSpecialFilter)
                UpdateConfigFilters(finalId, general, special);
        }
    }
    Publish();
    return VESK_OK;
}

VESKSTATUS CRegistrationTable::UnregRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* configs, uint32_t count,
                                                InterfaceKey caller)
{
    LOG_INFO << L"UnregRawEventsEx: nModuleID: " << caller.uiModuleId << L", nInterfaceID: " << caller.uiInterfaceId;
    std::lock_guard guard(m_lock);
    for (uint32_t i = 0; configs && i < count; ++i) {
        uint32_t eventId = 0;
        uint32_t finalId = 0;
        if (!ParseEventSendConfig(configs[i], eventId, finalId))
            continue;
        HandlerList& list = m_master[eventId];
        if (list.empty() || !RemoveOneRegistration(list, caller))
            continue;
        const VESK_SysEventInfoEx& in = configs[i].info;
        IntegrationEventConfig& entry = m_integration[finalId];
        if (list.empty()) {
            entry.info = VESK_SysEventInfoEx{in.uiId, 1, in.uiFlags, 0, 0, 0};
            m_driver.SetEventSendConfig2(entry.info);
            list.shrink_to_fit();
            LOG_INFO << L" EventConfig id = " << in.uiId << L", Flags = " << in.uiFlags << L" [-]";
            continue;
        }
        uint64_t general = 0;
        uint64_t special = 0;
        for (const EventHandlerRecord& record : list) {
            general |= record.sendInfo.ullGeneralFilter;
            special |= record.sendInfo.ullSpecialFilter;
        }
        if (general != entry.info.ullGeneralFilter || special != entry.info.ullSpecialFilter)
            UpdateConfigFilters(finalId, general, special);
    }
    Publish();
    return VESK_OK;
}

const HandlerList* CRegistrationTable::GetEventHandlers(uint32_t eventId,
                                                        std::shared_ptr<const CHandlerSnapshot>& snapshot,
                                                        uint32_t& snapshotVersion) const
{
    if (eventId == EVENT_ID_NONE || eventId >= EVENT_ID_COUNT) {
        LOG_ERROR << L"Invalid event id = " << eventId;
        return nullptr;
    }
    const uint32_t version = m_uiVersion.load();
    if (!snapshot || version != snapshotVersion) {
        snapshot = m_snapshot.load();
        snapshotVersion = version;
    }
    return snapshot->Handlers(eventId);
}

bool CRegistrationTable::FindPriority(uint32_t eventId, InterfaceKey caller, uint32_t* priority) const
{
    if (eventId >= EVENT_ID_COUNT || !priority)
        return false;
    std::lock_guard guard(m_lock);
    for (const EventHandlerRecord& record : m_master[eventId])
        if (record.uiModuleId == caller.uiModuleId && record.uiInterfaceId == caller.uiInterfaceId) {
            *priority = record.uiPriority;
            return true;
        }
    return false;
}

IntegrationEventConfig CRegistrationTable::IntegrationConfig(uint32_t finalId) const
{
    std::lock_guard guard(m_lock);
    return finalId < INTEGRATION_EVENT_COUNT ? m_integration[finalId] : IntegrationEventConfig{{}, false};
}

void CRegistrationTable::SetDisabledIntegrationEvents(const std::vector<VESK_SysEventInfoEx>& disabled)
{
    std::lock_guard guard(m_lock);
    std::array<bool, INTEGRATION_EVENT_COUNT> before{};
    for (uint32_t i = 0; i < INTEGRATION_EVENT_COUNT; ++i) {
        before[i] = m_integration[i].bEnabled;
        m_integration[i].bEnabled = true;
    }
    for (const VESK_SysEventInfoEx& item : disabled) {
        const uint32_t finalId = item.uiId + item.uiFlags;
        if (finalId >= INTEGRATION_EVENT_COUNT)
            continue;
        m_integration[finalId].bEnabled = false;
        LOG_INFO << L"Disable id = " << item.uiId << L" Flags = " << item.uiFlags;
    }
    for (uint32_t i = 0; i < INTEGRATION_EVENT_COUNT; ++i) {
        const IntegrationEventConfig& entry = m_integration[i];
        // Only an event with a handler has a sending to switch.
        if (entry.bEnabled == before[i] || (entry.info.ullGeneralFilter == 0 && entry.info.ullSpecialFilter == 0))
            continue;
        if (entry.bEnabled)
            m_driver.SetEventSendConfig2(entry.info);
        else
            m_driver.SetEventSendConfig2(VESK_SysEventInfoEx{entry.info.uiId, 1, entry.info.uiFlags, 0, 0, 0});
    }
}
