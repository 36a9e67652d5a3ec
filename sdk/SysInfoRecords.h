#pragma once
// Records of the system-information utility's file-information call
// (ID_INTERFACE_UTIL_SYSINFO, SYSINFO_FUNC_FILE_INFO): file size and hashes.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t SYSINFO_FUNC_FILE_INFO = 0x23200004;

// What FileInfoQuery::uiWhat asks for.
inline constexpr uint32_t FILE_INFO_QUERY_SIZE_ONLY = 0;
inline constexpr uint32_t FILE_INFO_QUERY_MD5_SHA1 = 3;
// The hashes with the utility's extra bit, for files of at most FILE_INFO_EX_MAX_SIZE bytes.
inline constexpr uint32_t FILE_INFO_QUERY_MD5_SHA1_EX = 0x43;
inline constexpr uint64_t FILE_INFO_EX_MAX_SIZE = 0x20000000;

struct FileInfoQuery {
    const wchar_t* pwszPath;  // NUL-terminated
    uint32_t uiWhat;          // FILE_INFO_QUERY_*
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
