#pragma once
// What the plug-in tells the host about its components: the update-component
// table, its module information and the versions of the files it installs, and
// the record of a component the host has updated.
#include <cstdint>

// Message names of the answers and of the host's record.
inline constexpr uint32_t MSG_NAME_UPDATE_COMPONENT_TABLE = 0x10017;
inline constexpr uint32_t MSG_NAME_MODULE_INFO = 0x10018;
inline constexpr uint32_t MSG_NAME_COMPONENT_INFO = 0x100B5;          // one updated component
inline constexpr uint32_t MSG_NAME_COMPONENT_VERSION = 0x100BD;       // one entry of the version list
inline constexpr uint32_t MSG_NAME_COMPONENT_VERSION_LIST = 0x100BE;  // the version list
inline constexpr uint32_t MSG_ITEM_COMPONENT_INDEX = 0x20A99;         // u32, before each version entry

// Items of a component record (MSG_ITEM_RECORD_VERSION leads it).
inline constexpr uint32_t MSG_ITEM_COMPONENT_TYPE = 1;       // items 1 to 6: i32 type, id and four words
inline constexpr uint32_t MSG_ITEM_COMPONENT_MODULE_ID = 7;  // u32
inline constexpr uint32_t MSG_ITEM_COMPONENT_CLASS = 8;      // i32
inline constexpr uint32_t MSG_ITEM_COMPONENT_VERSION = 17;   // wide string
inline constexpr uint32_t MSG_ITEM_COMPONENT_PATH = 18;      // wide string
// Items of an update-component table entry k: base 30 * k plus these offsets.
inline constexpr uint32_t UPDATE_TABLE_ENTRY_STRIDE = 30;
inline constexpr uint32_t UPDATE_TABLE_COUNT = 1;       // u32
inline constexpr uint32_t UPDATE_TABLE_TYPE = 1;        // i32
inline constexpr uint32_t UPDATE_TABLE_COMPONENT = 2;   // i32
inline constexpr uint32_t UPDATE_TABLE_WORD_FIRST = 3;  // i32, 3 to 6
inline constexpr uint32_t UPDATE_TABLE_MODULE_ID = 7;   // u32
inline constexpr uint32_t UPDATE_TABLE_CLASS = 8;       // i32
inline constexpr uint32_t UPDATE_TABLE_FOLDER = 15;     // wide string
inline constexpr uint32_t UPDATE_TABLE_FLAGS = 16;      // u32

// Component types and ids the plug-in ships or watches.
inline constexpr int32_t COMPONENT_TYPE_FILE = 2;
inline constexpr int32_t COMPONENT_TYPE_MODULE = 9;
inline constexpr int32_t COMPONENT_TYPE_CONFIG = 3;
inline constexpr int32_t COMPONENT_ID_PLUGIN = 0x40200000;  // the plug-in with its helper library
inline constexpr int32_t COMPONENT_ID_DRIVER = 0x48000241;
inline constexpr int32_t COMPONENT_ID_AMSI_PROVIDER = 0x48000243;
inline constexpr int32_t COMPONENT_ID_DRIVER_CONFIG = 0x48040206;
