#pragma once
// Name ids of message items and child records that cross between plug-ins.
#include <cstdint>

inline constexpr uint32_t MSG_ITEM_COMMAND_ID = 0x2012C;
inline constexpr uint32_t MSG_ITEM_EVENT_ID = 0x2070E;
inline constexpr uint32_t MSG_ITEM_MODULE_ID = 0x207D1;
inline constexpr uint32_t MSG_ITEM_INTERFACE_ID = 0x207D2;
inline constexpr uint32_t MSG_ITEM_STATUS = 0x20708;
inline constexpr uint32_t MSG_ITEM_SYSTEM_BUSY_STATE = 0x2076C;

// Registration messages.
inline constexpr uint32_t MSG_ITEM_REGISTRATION_ARRAY = 0x20710;  // the raw events, as bytes
inline constexpr uint32_t MSG_ITEM_REGISTRATION_FORMAT = 0x20711;
inline constexpr uint32_t MSG_ITEM_REGISTRATION_FILTER = 0x20712;  // also the priority of a query's answer
inline constexpr uint32_t MSG_ITEM_REGISTRATION_FOUND = 0x20713;
inline constexpr uint32_t MSG_ITEM_REGISTRATION_INDEX = 0x20714;

// Reply records.
inline constexpr uint32_t MSG_NAME_SYSTEM_BUSY_STATE_REPLY = 0x10006;

// Registration message formats (item MSG_ITEM_REGISTRATION_FORMAT).
inline constexpr uint32_t RAW_EVENT_FORMAT_IDS = 1;      // packed u32 raw event types
inline constexpr uint32_t RAW_EVENT_FORMAT_RECORDS = 2;  // VESK_SysEventInfo, or QXENG_EVENT_SEND_CONFIG2
// The priority of raw event types that arrive as bare ids without one.
inline constexpr uint32_t RAW_EVENT_DEFAULT_PRIORITY = 0xFFFF;
// The raw event types a message without an array stands for.
inline constexpr uint32_t RAW_EVENT_DEFAULT_TYPES[] = {0, 3};

// On-access commands carried by configuration commands.
inline constexpr uint32_t MSG_ITEM_CONFIG_FUNCTION_ID = 0xB0008;
inline constexpr uint32_t MSG_ITEM_CONFIG_PID = 0xB0001;
inline constexpr uint32_t MSG_NAME_ON_ACCESS_RECORD = 0x10118;
inline constexpr uint32_t MSG_ITEM_ON_ACCESS_WORD1 = 0xB0065;
inline constexpr uint32_t MSG_ITEM_ON_ACCESS_WORD2 = 0xB0066;
inline constexpr uint32_t MSG_ITEM_ON_ACCESS_WORD3 = 0xB0067;
// Protected items: one child each, the count in the command's message.
inline constexpr uint32_t MSG_NAME_PROTECTED_ITEM = 0x10119;
inline constexpr uint32_t MSG_ITEM_PROTECTED_KIND = 0x20384;
inline constexpr uint32_t MSG_ITEM_PROCESS_ID = 0x20A60;  // u32; also the installer task's process
inline constexpr uint32_t MSG_ITEM_PROTECTED_PATH = 0x20B03;
inline constexpr uint32_t MSG_ITEM_PROTECTED_LENGTH = 0x20A38;  // also the count of a list
inline constexpr uint32_t MSG_ITEM_PROTECTED_FLAGS = 0x20A94;   // also "with children" of an exclusion

// Task messages.
inline constexpr uint32_t MSG_ITEM_TASK_IMAGE_PATH = 0x20272;  // wide string, with MSG_ITEM_PROCESS_ID
// Power-state records: a child of this name with the record version, a binary
// 8-byte value, a code and (from version 1) flags under MSG_ITEM_PROTECTED_FLAGS.
inline constexpr uint32_t MSG_RECORD_POWER_STATE = 0x10127;
inline constexpr uint32_t MSG_ITEM_POWER_STATE_VALUE = 0x20A65;
inline constexpr uint32_t MSG_ITEM_POWER_STATE_CODE = 0x20B25;
inline constexpr uint32_t POWER_STATE_SUSPEND = 0x2;
inline constexpr uint32_t POWER_STATE_RESUME_SUSPEND_BEGIN = 0x4;
inline constexpr uint32_t POWER_STATE_RESUME_SUSPEND_END = 0x8;
inline constexpr uint32_t POWER_STATE_DISABLE_ONACCESS = 0x20000;
// Command requests and replies.
inline constexpr uint32_t MSG_ITEM_PROCESS_EXCLUSION_LIMIT = 0x20A39;  // u32
inline constexpr uint32_t MSG_ITEM_BLP_DRIVERS_STATUS = 0x20B53;       // wide string, a JSON document
// The configuration-handler registration: the service's two words.
inline constexpr uint32_t MSG_ITEM_CONFIG_HANDLER_GROUP = 0x7000C;
inline constexpr uint32_t MSG_ITEM_CONFIG_HANDLER_WORD = 0x70003;
inline constexpr int32_t CONFIG_HANDLER_GROUP = 0x40002000;
inline constexpr int32_t CONFIG_HANDLER_WORD = 9;

// Replies of the pool's queries (CommandRecord::uiReplyNameId and its message).
inline constexpr uint32_t MSG_NAME_POOL_QUERY_REPLY = 0x1000C;
// The busiest processes: their number, then per process its path, its event
// count (MSG_ITEM_PROTECTED_LENGTH, 8 bytes) and a MSG_ITEM_REGISTRATION_ARRAY
// child with the per-type counts (the metrics item names of VeskMetrics.h).
inline constexpr uint32_t MSG_ITEM_TOP_BUSY_PROCESS_COUNT = 0x20A8A;
inline constexpr uint32_t MSG_ITEM_TOP_BUSY_PROCESS_PATH = 0x20A9D;
// The kernel process exclusions' number (i32).
inline constexpr uint32_t MSG_ITEM_KERNEL_PROCESS_EXCLUSION_COUNT = 0x160009;
