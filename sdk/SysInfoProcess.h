#pragma once
// The system-information plug-in's process query (CMD_SI_QUERY_PROCINFO).
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CMD_SI_QUERY_PROCINFO = 0x23200001;

struct SysInfoProcQuery {
    uint32_t uiProcessId;
    uint32_t uiFlags;  // 1
};
static_assert(sizeof(SysInfoProcQuery) == 8);

struct SysInfoProcRecord {
    uint32_t uiProcessId;
    uint32_t uiParentProcessId;
    uint8_t reserved8[56];
};
static_assert(sizeof(SysInfoProcRecord) == 64 && offsetof(SysInfoProcRecord, uiParentProcessId) == 4);

struct SysInfoProcAnswer {
    wchar_t* pwszPath;      // the caller's buffer
    uint64_t ullPathChars;  // its size in characters
    SysInfoProcRecord* pRecord;
};
static_assert(sizeof(SysInfoProcAnswer) == 24 && offsetof(SysInfoProcAnswer, pRecord) == 16);
