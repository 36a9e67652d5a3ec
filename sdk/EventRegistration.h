#pragma once
// Records of a raw-event registration, as other plug-ins hand them over, and
// the send modes of the driver's event-send configuration.
#include <cstddef>
#include <cstdint>

#include "QxSysEvt.h"  // VESK_SysEventInfoEx and EventSendConfig, the library's records

// One raw driver event type and the handler's priority (higher is served first).
struct VESK_SysEventInfo {
    uint32_t uiEventType;
    uint32_t uiPriority;
};
static_assert(sizeof(VESK_SysEventInfo) == 8 && offsetof(VESK_SysEventInfo, uiPriority) == 4);

struct QXENG_EVENT_SEND_CONFIG2 {
    uint32_t uiSize;      // 48
    uint32_t uiInfoSize;  // 32
    VESK_SysEventInfoEx info;
    uint32_t uiEvtPriority;
    uint32_t uiReserved;
};
static_assert(sizeof(QXENG_EVENT_SEND_CONFIG2) == 48 && offsetof(QXENG_EVENT_SEND_CONFIG2, info) == 8);
static_assert(offsetof(QXENG_EVENT_SEND_CONFIG2, uiEvtPriority) == 40);

// The driver's sending of one raw event type: mode 1 (2 for type 3) on, 0 off.
inline constexpr uint32_t EVENT_SEND_OFF = 0;
inline constexpr uint32_t EVENT_SEND_ON = 1;
inline constexpr uint32_t EVENT_SEND_ON_TYPE3 = 2;
