#pragma once
// Items that many child records of a message carry.
#include <cstdint>

// The version word that leads a record (u32).
inline constexpr uint32_t MSG_ITEM_RECORD_VERSION = 0x20001;
