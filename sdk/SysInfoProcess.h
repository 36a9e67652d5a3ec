#pragma once
// The system-information plug-in's process queries: one process's image path
// (CMD_SI_QUERY_PROCINFO) and the ids of all running processes
// (CMD_SI_QUERY_ALL_PROCID).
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

// The list of all process ids is asked twice: first for the count (the 8-byte
// header), then with room for that many ids; only SYSINFO_S_PROCESS_LIST
// means the list is there.
inline constexpr uint32_t CMD_SI_QUERY_ALL_PROCID = 0x23200003;
inline constexpr uint32_t SYSINFO_S_PROCESS_LIST = 0x20320001;

struct ProcIdListHeader {
    uint32_t ulItemCount;
    uint32_t reserved4;
};
static_assert(sizeof(ProcIdListHeader) == 8);

// The second call's record: the header's count followed by that many ids.
struct ProcIdList {
    uint32_t ulItemCount;
    uint32_t aulProcessIds[1];  // ulItemCount entries
};
static_assert(offsetof(ProcIdList, aulProcessIds) == 4);
