#pragma once
// Records of the questions asked about an installer's file: the white-list
// engine's query (ID_INTERFACE_WHITELIST_ENGINE, WHITELIST_FUNC_QUERY), the
// file reputation service's rating (ID_INTERFACE_FILE_REPUTATION,
// FILE_REPUTATION_FUNC_QUERY) and the real-time scan cache's look-up and update
// (ID_INTERFACE_INSTALLER_FILE_CHECK). The preset values belong to those
// plug-ins; they are sent as given.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t WHITELIST_FUNC_QUERY = 0x20320005;
inline constexpr uint32_t FILE_REPUTATION_FUNC_QUERY = 0x2E900003;
inline constexpr uint32_t RTS_CACHE_FUNC_QUERY = 8;
inline constexpr uint32_t RTS_CACHE_FUNC_UPDATE = 9;

// ---- White-list engine ------------------------------------------------------

inline constexpr size_t WHITELIST_PATH_CHARS = 260;  // at most 259 characters and the NUL
inline constexpr size_t WHITELIST_RESULT_BYTES = 1232;
inline constexpr uint32_t WHITELIST_QUERY_KIND = 0x2100005;
inline constexpr wchar_t WHITELIST_CALLER_NAME[] = L"VeskSarvock";

// One pointer and size pair of the query item's further data: all zero here.
struct WhiteListBlob {
    const void* pData;
    uint32_t uiSize;
    uint32_t reserved;
};
static_assert(sizeof(WhiteListBlob) == 16);

struct WhiteListQueryItem {
    uint8_t reserved0[16];
    wchar_t wszPath[WHITELIST_PATH_CHARS];  // 16
    uint8_t reserved536[36];
    uint32_t uiPreset572;       // 64
    uint32_t uiPreset576;       // 1
    uint32_t uiPreset580;       // 1
    const wchar_t* pwszCaller;  // 584: WHITELIST_CALLER_NAME
    uint32_t uiCallerBytes;     // 592: with the NUL
    uint32_t reserved596;
    WhiteListBlob further[3];  // 600
};
static_assert(offsetof(WhiteListQueryItem, wszPath) == 16 && offsetof(WhiteListQueryItem, uiPreset572) == 572);
static_assert(offsetof(WhiteListQueryItem, pwszCaller) == 584 && offsetof(WhiteListQueryItem, uiCallerBytes) == 592);
static_assert(offsetof(WhiteListQueryItem, further) == 600 && sizeof(WhiteListQueryItem) == 648);

struct WhiteListQueryInput {
    uint64_t reserved0;
    uint32_t uiKind;  // 8: WHITELIST_QUERY_KIND
    uint32_t reserved12;
    const WhiteListQueryItem* pItem;  // 16
    uint64_t ullItemSize;             // 24
    uint8_t reserved32[16];
};
static_assert(offsetof(WhiteListQueryInput, uiKind) == 8 && offsetof(WhiteListQueryInput, pItem) == 16);
static_assert(offsetof(WhiteListQueryInput, ullItemSize) == 24 && sizeof(WhiteListQueryInput) == 48);

struct WhiteListQueryOutput {
    uint8_t reserved0[16];
    void* pResult;  // 16: WHITELIST_RESULT_BYTES, zeroed by the caller
    uint64_t reserved24;
    uint64_t* pullResultSize;  // 32: holds WHITELIST_RESULT_BYTES
    int32_t iQueryStatus;      // 40: the engine's own status
    uint32_t reserved44;
};
static_assert(offsetof(WhiteListQueryOutput, pResult) == 16 && offsetof(WhiteListQueryOutput, pullResultSize) == 32);
static_assert(offsetof(WhiteListQueryOutput, iQueryStatus) == 40 && sizeof(WhiteListQueryOutput) == 48);

// The result buffer: white-listed when this word is 1.
struct WhiteListResult {
    uint8_t reserved0[560];
    uint32_t uiInWhiteList;  // 560
    uint8_t reserved564[WHITELIST_RESULT_BYTES - 564];
};
static_assert(offsetof(WhiteListResult, uiInWhiteList) == 560 && sizeof(WhiteListResult) == WHITELIST_RESULT_BYTES);

// ---- File reputation service --------------------------------------------------

inline constexpr int32_t FILE_RATING_GOOD = 1;
inline constexpr int32_t FILE_RATING_NO_VERDICT = -1;

struct FileReputationQuery {
    const wchar_t* pwszPath;
    uint8_t md5[16];   // 8
    uint8_t sha1[20];  // 24
    uint32_t reserved44;
};
static_assert(offsetof(FileReputationQuery, md5) == 8 && offsetof(FileReputationQuery, sha1) == 24);
static_assert(sizeof(FileReputationQuery) == 48);

// Filled with the presets of FileReputationResult::Preset() before the call;
// the service answers in the first three fields.
struct FileReputationResult {
    int32_t iRating;        // 0
    uint32_t uiPrevalence;  // 4
    uint32_t uiMaturity;    // 8
    uint32_t reserved12;
    uint8_t reserved16[16];
    uint16_t usPreset32;
    uint16_t reserved34;
    uint32_t uiPreset36;
    uint32_t uiPreset40;
    uint32_t uiPreset44;
    uint8_t reserved48[512];

    static FileReputationResult Preset() noexcept
    {
        FileReputationResult result{};
        result.iRating = static_cast<int32_t>(0xE00DF001);
        result.uiPreset36 = 0xE0FF0001;
        result.uiPreset40 = 20170307;
        result.uiPreset44 = 2;
        return result;
    }
};
static_assert(offsetof(FileReputationResult, uiMaturity) == 8 && offsetof(FileReputationResult, usPreset32) == 32);
static_assert(offsetof(FileReputationResult, uiPreset36) == 36 && offsetof(FileReputationResult, uiPreset44) == 44);
static_assert(offsetof(FileReputationResult, reserved48) == 48 && sizeof(FileReputationResult) == 560);

// ---- Real-time scan cache -----------------------------------------------------

// Input of both functions: the worker's VESK_SysEvent of the event.
struct RtsCacheAnswer {
    uint8_t reserved0;
    uint8_t bAddToCache;  // 1: set before the update
    uint8_t reserved2[18];
    uint32_t uiIsGood;  // 20: 1 when the cache may take the file
    uint8_t reserved24[192];
};
static_assert(offsetof(RtsCacheAnswer, bAddToCache) == 1 && offsetof(RtsCacheAnswer, uiIsGood) == 20);
static_assert(sizeof(RtsCacheAnswer) == 216);
