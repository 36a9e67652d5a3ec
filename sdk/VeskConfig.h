#pragma once
// Configuration ids, value type codes, command kinds and the item ids of the
// configuration batch messages exchanged with the host's configuration repository.
#include <cstdint>

// Fixed by the host: bits 31-20 a group, 19-16 the value type, 15-0 the item.
// Ids are used whole and never split.
using ConfigId = uint32_t;

// Type codes of configuration values, as they travel in item 0x70007.
enum ConfigValueType : uint32_t {
    CONFIG_TYPE_NONE = 0,
    CONFIG_TYPE_COMPLEX = 1,  // a nested data handle
    CONFIG_TYPE_BOOL = 2,
    CONFIG_TYPE_INT8 = 3,
    CONFIG_TYPE_INT16 = 4,
    CONFIG_TYPE_INT32 = 5,
    CONFIG_TYPE_INT64 = 6,
    CONFIG_TYPE_UINT8 = 7,
    CONFIG_TYPE_UINT16 = 8,
    CONFIG_TYPE_UINT32 = 9,
    CONFIG_TYPE_UINT64 = 10,
    CONFIG_TYPE_WSTR = 11,
    CONFIG_TYPE_LAST = CONFIG_TYPE_WSTR,
};

// Command kinds 1 to 6; the receiver answers a query with its current value.
inline constexpr uint32_t CONFIG_COMMAND_KIND_FIRST = 1;
inline constexpr uint32_t CONFIG_COMMAND_KIND_QUERY = 4;
inline constexpr uint32_t CONFIG_COMMAND_KIND_LAST = 6;

// Item name ids of a configuration batch message.
inline constexpr uint32_t CONFIG_ITEM_BATCH = 0x70001;          // the batch handle's own name id
inline constexpr uint32_t CONFIG_ITEM_COMMAND = 0x70002;        // one child per command
inline constexpr uint32_t CONFIG_ITEM_BATCH_WORD = 0x70003;     // u32
inline constexpr uint32_t CONFIG_ITEM_CONFIG_ID = 0x70004;      // u32
inline constexpr uint32_t CONFIG_ITEM_VALUE = 0x70005;          // the value's storage handle and item
inline constexpr uint32_t CONFIG_ITEM_KIND = 0x70006;           // i32
inline constexpr uint32_t CONFIG_ITEM_VALUE_TYPE = 0x70007;     // i32, a ConfigValueType
inline constexpr uint32_t CONFIG_ITEM_STATUS = 0x70008;         // i32
inline constexpr uint32_t CONFIG_ITEM_BATCH_CONTEXT = 0x20515;  // the context child

// Items of the batch context record.
inline constexpr uint32_t CONFIG_CTX_TEXT_A = 0x207D3;
inline constexpr uint32_t CONFIG_CTX_DETAIL = 0x10002;
inline constexpr uint32_t CONFIG_CTX_TEXT_B = 0x2076D;
inline constexpr uint32_t CONFIG_CTX_TEXT_C = 0x2076E;
inline constexpr uint32_t CONFIG_CTX_INNER = 0x10001;
inline constexpr uint32_t CONFIG_CTX_TEXT_D = 0x20640;
inline constexpr uint32_t CONFIG_CTX_NUMBER_E = 0x20641;
inline constexpr uint32_t CONFIG_CTX_NUMBERS = 0x10003;
inline constexpr uint32_t CONFIG_CTX_NUMBER_F = 0x20899;
inline constexpr uint32_t CONFIG_CTX_NUMBER_G = 0x2089A;
inline constexpr uint32_t CONFIG_CTX_NUMBER_H = 0x2089B;

// Batch word of the batches the query helper sends.
inline constexpr uint32_t CONFIG_BATCH_WORD_QUERY = 2;

// Function ids of a configuration batch sent to (or received from) the repository.
inline constexpr uint32_t CONFIG_FUNC_BATCH_REQUEST = 0x2011;
inline constexpr uint32_t CONFIG_FUNC_BATCH_REQUEST_ALT = 0x2012;

// Switches of the system configuration file, group "VESK_ALL".
inline constexpr uint32_t SP_CONFIG_RESTART_ND_REVERT = 0x0FF10001;
inline constexpr uint32_t SP_CONFIG_MODULE_LOAD = 0x0FF10002;
inline constexpr uint32_t SP_CONFIG_MAIN_OBJECTIVE = 0x0FF10003;
