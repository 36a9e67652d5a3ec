#pragma once
// The signer query of the system-information utility (function 0x23200018 of
// ID_INTERFACE_UTIL_SYSINFO): the file's path in, its signer names out.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t SYSINFO_FUNC_GET_FILE_SIGNERS = 0x23200018;
inline constexpr size_t SYSINFO_SIGNER_NAME_CHARS = 257;

struct SysInfoSignerName {
    wchar_t wszName[SYSINFO_SIGNER_NAME_CHARS];  // null-terminated
};
static_assert(sizeof(SysInfoSignerName) == 514);

struct SysInfoSignersInput {
    const wchar_t* pwszFilePath;
};
static_assert(sizeof(SysInfoSignersInput) == 8);

struct SysInfoSignersOutput {
    // In: the entries the array holds. Out: the names written, or the number
    // needed when the answer is VESK_E_MORE_ENTRIES.
    uint32_t uiCount;
    uint32_t uiReserved;
    SysInfoSignerName* pEntries;
};
static_assert(sizeof(SysInfoSignersOutput) == 16 && offsetof(SysInfoSignersOutput, pEntries) == 8);
