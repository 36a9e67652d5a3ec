#pragma once
// The records with which another plug-in registers for raw driver events,
// carried as byte arrays in a registration message.
#include <cstddef>
#include <cstdint>

// One raw event and the filter word stored with its handler.
struct VESK_SysEventInfo {
    uint32_t uiRawEvent;
    uint32_t uiFilter;
};
static_assert(sizeof(VESK_SysEventInfo) == 8 && offsetof(VESK_SysEventInfo, uiFilter) == 4);

// One integration event's send configuration.
struct VESK_SysEventInfoEx {
    uint32_t uiEventConfigId;
    uint32_t Version;
    uint32_t Flags;
    uint32_t uiReserved;
    uint64_t GeneralFilter;
    uint64_t SpecialFilter;
};
static_assert(sizeof(VESK_SysEventInfoEx) == 32 && offsetof(VESK_SysEventInfoEx, GeneralFilter) == 16);
static_assert(offsetof(VESK_SysEventInfoEx, SpecialFilter) == 24);

struct QXENG_EVENT_SEND_CONFIG2 {
    uint32_t uiSize;      // must be sizeof(QXENG_EVENT_SEND_CONFIG2)
    uint32_t uiInfoSize;  // must be sizeof(VESK_SysEventInfoEx)
    VESK_SysEventInfoEx info;
    uint32_t uiEvtPriority;
    uint32_t uiReserved;
};
static_assert(sizeof(QXENG_EVENT_SEND_CONFIG2) == 48 && offsetof(QXENG_EVENT_SEND_CONFIG2, info) == 8);
static_assert(offsetof(QXENG_EVENT_SEND_CONFIG2, uiEvtPriority) == 40);

// Registration message formats (item MSG_ITEM_REGISTRATION_FORMAT).
inline constexpr uint32_t RAW_EVENT_FORMAT_IDS = 1;      // packed u32 raw event ids
inline constexpr uint32_t RAW_EVENT_FORMAT_RECORDS = 2;  // VESK_SysEventInfo, or QXENG_EVENT_SEND_CONFIG2
inline constexpr uint32_t RAW_EVENT_DEFAULT_FILTER = 0xFFFF;
// The raw events a message without an array stands for.
inline constexpr uint32_t RAW_EVENT_DEFAULTS[] = {0, 3};
// The number of internal event indexes of the registration table.
inline constexpr uint32_t RAW_EVENT_INDEX_COUNT = 373;
