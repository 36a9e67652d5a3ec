#pragma once
// Busy states of the system, the record that carries a state mask between
// plug-ins, and the event record posted through the event processor.
#include <cstddef>
#include <cstdint>

#include "VeskFunctionIds.h"
#include "VeskMsg.h"
#include "VeskMsgItems.h"
#include "VeskRecordItems.h"

// Busy states: one bit each; a mask is any combination.
inline constexpr uint32_t VESK_SYSTEM_IO_BUSY_FILE_COPY = 1;
inline constexpr uint32_t VESK_SYSTEM_IO_BUSY_INSTALLAPP = 2;
inline constexpr uint32_t VESK_SYSTEM_IO_BUSY_DISK_USAGE = 4;
inline constexpr uint32_t VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP = 8;

// SystemStateRecord: a child record of this type with three u32 items,
// MSG_ITEM_RECORD_VERSION and MSG_ITEM_SYSTEM_STATE_FIRST_WORD (both the first
// word) and MSG_ITEM_SYSTEM_BUSY_STATE (the mask).
inline constexpr uint32_t MSG_RECORD_SYSTEM_STATE = 0x10129;
inline constexpr uint32_t MSG_ITEM_SYSTEM_STATE_FIRST_WORD = 0x20A3E;

// The record posted with NOTIFY_ID_POST_EVENT. All bytes not named are zero.
struct VESK_PostedEvent {
    uint32_t uiEventId;  // 0: a notify id, such as VESK_EVENT_ID_SYSTEM_STATE_CHANGE
    uint32_t uiFormat;   // 4: 1
    uint8_t reserved8[8];
    VESK_DataHandle hData;  // 16: the event's data
    uint8_t reserved32[240];
};
static_assert(offsetof(VESK_PostedEvent, uiFormat) == 4 && offsetof(VESK_PostedEvent, hData) == 16);
static_assert(sizeof(VESK_PostedEvent) == 272);
inline constexpr uint32_t POSTED_EVENT_FORMAT = 1;

// Configuration read by the configuration load to start the state monitor:
// the switch, the delay of a state check and the longest busy time, in seconds.
inline constexpr uint32_t VESK_CFG_SYSTEM_BUSY_STATE_ENABLED = 0x2A10005;       // bool
inline constexpr uint32_t VESK_CFG_SYSTEM_STATE_CHECK_DELAY_SEC = 0x2A7000B;    // u32
inline constexpr uint32_t VESK_CFG_SYSTEM_STATE_MAX_BUSY_TIME_SEC = 0x2A7000C;  // u32
