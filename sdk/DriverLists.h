#pragma once
// The driver's file-monitoring lists and its two data sets of entries (KEF and
// KEFP), as they are sent through the helper library's SetConfigToDevice.
#include <cstddef>
#include <cstdint>

// Lists: the set id takes a multi-string (items each ended by a 0 character,
// the whole ended by a second one); the clear id takes no data.
inline constexpr uint32_t DRIVER_LIST_SET_INCLUSION_FILE_PATHS = 0x12240003;
inline constexpr uint32_t DRIVER_LIST_CLEAR_INCLUSION_FILE_PATHS = 0x12240004;
inline constexpr uint32_t DRIVER_LIST_SET_INCLUSION_FOLDERS = 0x12240001;
inline constexpr uint32_t DRIVER_LIST_CLEAR_INCLUSION_FOLDERS = 0x12240002;
inline constexpr uint32_t DRIVER_LIST_SET_INCLUSION_EXTENSIONS = 0x12250001;
inline constexpr uint32_t DRIVER_LIST_CLEAR_INCLUSION_EXTENSIONS = 0x12250002;
inline constexpr uint32_t DRIVER_LIST_SET_INCLUSION_FILE_NAMES = 0x12230001;
inline constexpr uint32_t DRIVER_LIST_CLEAR_INCLUSION_FILE_NAMES = 0x12230002;

// Data sets: one entry per add, the clean record empties a set, a read fills a
// DeviceStringRecord with the set's 0-terminated entries.
inline constexpr uint32_t DRIVER_SET_ADD_KEF = 0x12260002;
inline constexpr uint32_t DRIVER_SET_ADD_KEFP = 0x12260003;
inline constexpr uint32_t DRIVER_SET_CLEAN = 0x12260006;
inline constexpr uint32_t DRIVER_SET_READ_KEF = 0x12260007;
inline constexpr uint32_t DRIVER_SET_READ_KEFP = 0x12260008;
inline constexpr uint32_t DRIVER_SET_CLEAN_SELECTOR_KEF = 2;
inline constexpr uint32_t DRIVER_SET_CLEAN_SELECTOR_KEFP = 1;
// The longest entry the driver takes, in characters with the terminator.
inline constexpr uint32_t DRIVER_SET_ENTRY_MAX_CHARS = 0x7FFF;

// Exchanged in both directions; uiSize covers the header and the data.
struct DeviceStringRecord {
    uint32_t uiSize;
    uint32_t uiCount;    // wide characters in the data
    wchar_t wszData[1];  // uiCount characters
};
static_assert(offsetof(DeviceStringRecord, uiCount) == 4 && offsetof(DeviceStringRecord, wszData) == 8);
inline constexpr uint32_t DEVICE_STRING_RECORD_HEADER = offsetof(DeviceStringRecord, wszData);

struct DeviceSetCleanRecord {
    uint32_t uiSize;  // 8
    uint32_t uiSelector;
};
static_assert(sizeof(DeviceSetCleanRecord) == 8 && offsetof(DeviceSetCleanRecord, uiSelector) == 4);
