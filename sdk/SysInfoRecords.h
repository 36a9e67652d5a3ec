#pragma once
// Records of the system-information utility's file-information call
// (ID_INTERFACE_UTIL_SYSINFO, SYSINFO_FUNC_FILE_INFO): file size and hashes.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t SYSINFO_FUNC_FILE_INFO = 0x23200004;

// What FileInfoQuery::uiWhat asks for.
inline constexpr uint32_t FILE_INFO_SIZE_ONLY = 0;
inline constexpr uint32_t FILE_INFO_MD5_SHA1 = 3;

struct FileInfoQuery {
    const wchar_t* pwszPath;  // NUL-terminated
    uint32_t uiWhat;          // FILE_INFO_*
    uint8_t reserved12[12];
    uint32_t uiProcessId;  // the process whose image the path names, or 0 for the path alone
    uint32_t reserved28;
    uint32_t uiHashRequest;  // 1 on a hash request, else 0
    uint32_t reserved36;
};
static_assert(offsetof(FileInfoQuery, uiWhat) == 8 && offsetof(FileInfoQuery, uiProcessId) == 24);
static_assert(offsetof(FileInfoQuery, uiHashRequest) == 32 && sizeof(FileInfoQuery) == 40);

struct FileInfoResult {
    uint8_t md5[16];
    uint8_t sha1[20];
    uint32_t reserved36;
    uint64_t ullFileSize;
    uint8_t reserved48[56];
};
static_assert(offsetof(FileInfoResult, sha1) == 16 && offsetof(FileInfoResult, ullFileSize) == 40);
static_assert(sizeof(FileInfoResult) == 104);

// The process queries of the system-information utility. The list of all
// process ids is asked twice: first for the count (8-byte record), then with
// room for that many ids; only SYSINFO_S_PROCESS_LIST means the list is there.
inline constexpr uint32_t CMD_SI_QUERY_PROCINFO = 0x23200001;
inline constexpr uint32_t CMD_SI_QUERY_ALL_PROCID = 0x23200003;
inline constexpr uint32_t SYSINFO_S_PROCESS_LIST = 0x20320001;
inline constexpr uint32_t SYSINFO_PROCINFO_IMAGE_PATH = 1;
inline constexpr uint32_t SYSINFO_IMAGE_PATH_CHARS = 260;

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

struct ProcInfoQuery {
    uint32_t ulProcessId;
    uint32_t ulInfoClass;  // SYSINFO_PROCINFO_IMAGE_PATH
};
static_assert(sizeof(ProcInfoQuery) == 8 && offsetof(ProcInfoQuery, ulInfoClass) == 4);

struct ProcInfoResult {
    wchar_t* pwszImagePath;     // the caller's buffer of SYSINFO_IMAGE_PATH_CHARS, zeroed
    uint64_t ullLength;         // in: the buffer's size in characters; out (low 32 bits): length with the null
    uint8_t* pReserved;         // the caller's 64-byte block, not read
};
static_assert(sizeof(ProcInfoResult) == 24 && offsetof(ProcInfoResult, ullLength) == 8 &&
              offsetof(ProcInfoResult, pReserved) == 16);
