#pragma once
// The typed records that the item enumeration hands to its caller, one kind
// per item type. Strings live only during the callback; a missing string is
// null and a missing number 0.
#include <cstdint>

#include "VeskStatus.h"

enum SystemItemType : int32_t {
    SYSTEM_ITEM_NONE = 0,
    SYSTEM_ITEM_PROCESS = 1,
    SYSTEM_ITEM_MODULE = 2,
    SYSTEM_ITEM_FOLDER = 3,
    SYSTEM_ITEM_FILE = 4,
    SYSTEM_ITEM_ADS = 5,
    SYSTEM_ITEM_AUTORUN = 6,
    SYSTEM_ITEM_CMDLINE_FILE = 7,
};

inline constexpr uint32_t SYSTEM_ITEM_FLAG_ENUM_MODULE = 0x01;
inline constexpr uint32_t SYSTEM_ITEM_FLAG_ENUM_CMDLINE_FILE = 0x10;

struct SystemItemRequest {
    uint32_t uiFlags;
    uintptr_t uContext1;  // passed through to every record
    uintptr_t uContext2;
};

struct ProcessItemRecord {
    const wchar_t* pwszImagePath;
    uint32_t uiPid;
    uint32_t uiParentPid;
    uintptr_t uContext1;
    uintptr_t uContext2;
};

struct ModuleItemRecord {
    uint32_t uiPid;
    uint32_t uiParentPid;
    const wchar_t* pwszImagePath;
    const wchar_t* pwszModulePath;
    uint32_t uiOrderNum;
    uint32_t uiReserved;
    uint64_t ullBaseAddress;
    uint32_t uiModuleSize;
    uint32_t uiReserved2;
    uintptr_t uContext1;
    uintptr_t uContext2;
};

struct FolderItemRecord {
    const wchar_t* pwszFilePath;
    uint32_t uiFileAttributes;
    uint32_t uiReserved;
    uintptr_t uContext1;
    uintptr_t uContext2;
};

struct FileItemRecord {
    const wchar_t* pwszFileFolder;
    const wchar_t* pwszFileName;
    uint32_t uiFileAttributes;
    uint32_t uiFileSizeHigh;
    uint32_t uiFileSizeLow;
    uint32_t uiReserved;
    uintptr_t uContext1;
    uintptr_t uContext2;
};

struct AdsItemRecord {
    const wchar_t* pwszFilePath;
    uintptr_t uContext1;
    uintptr_t uContext2;
};

struct AutorunItemRecord {
    const wchar_t* pwszImagePath;
    const wchar_t* pwszLocation;
    const wchar_t* pwszItemName;
    uint32_t uiGroupId;
    uintptr_t uContext1;
    uintptr_t uContext2;
    uint32_t uiFlags;  // the request's flags
    uint32_t uiReserved;
};

struct CmdLineFileItemRecord {
    uint32_t uiPid;
    uint32_t uiReserved;
    const wchar_t* pwszImagePath;
    const wchar_t* pwszFilePath;
    uintptr_t uContext1;
    uintptr_t uContext2;
};

// The caller's callback: the kind and a pointer to that kind's record.
using PFN_SystemItemCallback = VESKSTATUS (*)(int32_t kind, const void* record);
