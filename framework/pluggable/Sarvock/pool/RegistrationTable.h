#pragma once
// Which plug-in wants which raw driver event, in which order handlers are
// served, and the filters of integration events. Writers change the master
// lists under the table's lock and then publish an immutable snapshot; a
// worker reads the snapshot it holds and picks up a newer one when the version
// moved. So a registration that has returned is seen by every later event,
// and a worker never waits for a registration in progress.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "EventRegistration.h"
#include "PoolDriver.h"
#include "VeskModule.h"
#include "VeskStatus.h"

inline constexpr uint32_t EVENT_ID_COUNT = 373;
inline constexpr uint32_t EVENT_ID_NONE = 336;
inline constexpr uint32_t RAW_EVENT_TYPE_COUNT = 336;
inline constexpr uint32_t INTEGRATION_EVENT_BASE = 337;
inline constexpr uint32_t INTEGRATION_EVENT_COUNT = 36;

struct EventHandlerRecord {
    uint32_t uiModuleId;
    uint32_t uiInterfaceId;
    uint32_t uiRegistrationCount;
    uint32_t uiPriority;
    VESK_SysEventInfoEx sendInfo;  // all zero for raw registrations
};
static_assert(sizeof(EventHandlerRecord) == 48);

using HandlerList = std::vector<EventHandlerRecord>;

class CHandlerSnapshot {
public:
    // Null when the id has no handler.
    const HandlerList* Handlers(uint32_t eventId) const noexcept
    {
        return eventId < EVENT_ID_COUNT && !m_lists[eventId].empty() ? &m_lists[eventId] : nullptr;
    }
    std::array<HandlerList, EVENT_ID_COUNT> m_lists;
};

class VESK_DataHandleWrapper;

struct IntegrationEventConfig {
    VESK_SysEventInfoEx info;
    bool bEnabled;
};

class CRegistrationTable {
public:
    // True when configuration disables the raw type. Otherwise it runs
    // whileEnabled under the list's lock: a new list waits until the type's
    // handler is added and its send made, and then sends it off again.
    using DisabledTypeQuery = std::function<bool(uint32_t rawType, const std::function<void()>& whileEnabled)>;

    CRegistrationTable(IPoolDriver& driver, DisabledTypeQuery isDisabled);

    VESKSTATUS RegRawEvents(uint32_t notifyId, const VESK_SysEventInfo* infos, uint32_t count, InterfaceKey caller);
    VESKSTATUS UnregRawEvents(uint32_t notifyId, const VESK_SysEventInfo* infos, uint32_t count, InterfaceKey caller);
    VESKSTATUS RegRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* configs, uint32_t count, InterfaceKey caller);
    VESKSTATUS UnregRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* configs, uint32_t count, InterfaceKey caller);

    // A worker's view: refreshes its snapshot when the version moved. Null for
    // no handler or an invalid id.
    const HandlerList* GetEventHandlers(uint32_t eventId, std::shared_ptr<const CHandlerSnapshot>& snapshot,
                                        uint32_t& snapshotVersion) const;
    std::shared_ptr<const CHandlerSnapshot> Snapshot() const { return m_snapshot.load(); }
    uint32_t Version() const noexcept { return m_uiVersion.load(); }
    // The priority of a pair for an id, from the master list.
    bool FindPriority(uint32_t eventId, InterfaceKey caller, uint32_t* priority) const;
    IntegrationEventConfig IntegrationConfig(uint32_t finalId) const;
    // Switches the listed integration events off and every other one on; the
    // driver's sending follows each change of an event some handler registered.
    void SetDisabledIntegrationEvents(const std::vector<VESK_SysEventInfoEx>& disabled);

    // The plug-in's runtime data: every pair with its raw ids and priorities.
    VESKSTATUS ExportRawEventRegistrations(VESK_DataHandleWrapper& message) const;
    VESKSTATUS ImportRawEventRegistrations(VESK_DataHandleWrapper& message);

    static bool IsSupportedIntegrationEvent(uint32_t id, uint32_t flags) noexcept;

private:
    bool ParseEventSendConfig(const QXENG_EVENT_SEND_CONFIG2& config, uint32_t& eventId, uint32_t& finalId) const;
    void ApplyIntegrationEventConfig(const IntegrationEventConfig& entry);
    void UpdateConfigFilters(uint32_t finalId, uint64_t generalFilter, uint64_t specialFilter);
    static void InsertHandlerByPriority(HandlerList& list, const EventHandlerRecord& record);
    static EventHandlerRecord* FindHandler(HandlerList& list, InterfaceKey caller) noexcept;
    static bool RemoveOneRegistration(HandlerList& list, InterfaceKey caller);
    void Publish();  // under m_lock

    IPoolDriver& m_driver;
    DisabledTypeQuery m_isDisabled;
    mutable std::mutex m_lock;
    std::array<HandlerList, EVENT_ID_COUNT> m_master;                           // guarded by m_lock
    std::array<IntegrationEventConfig, INTEGRATION_EVENT_COUNT> m_integration;  // guarded by m_lock
    std::atomic<std::shared_ptr<const CHandlerSnapshot>> m_snapshot;
    std::atomic<uint32_t> m_uiVersion{0};
};
