#pragma once
// Records exchanged with the platform's exception-list plug-in
// (ID_INTERFACE_UTIL_EXCEPTION): whether a process is an exception process,
// and the requests that add or remove one process as an exception item.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t UTIL_EXCEPTION_QUERY_PROCESS = 0x2E600001;
inline constexpr uint32_t UTIL_EXCEPTION_ADD_ITEMS = 0xACB6;     // 44214
inline constexpr uint32_t UTIL_EXCEPTION_REMOVE_ITEMS = 0xACB7;  // 44215

// Query scopes: the table set-up asks with 11, every other caller with 15.
inline constexpr uint32_t EXCEPTION_SCOPE_TABLE_SETUP = 11;
inline constexpr uint32_t EXCEPTION_SCOPE_PROCESS = 15;
inline constexpr uint32_t EXCEPTION_QUERY_KIND = 3;

inline constexpr uint32_t EXCEPTION_FLAG_EXCLUDED = 0x1;
inline constexpr uint32_t EXCEPTION_FLAG_INCLUDE_SUBPROCESS = 0x2;
// Every event type; the driver's own flag for it is given by the dispatcher.
inline constexpr uint32_t EXCLUSION_ALL_EVENT_TYPES = 15;

struct ProcessExceptionQuery {
    uint32_t ulProcessId;
    uint32_t ulParentProcessId;  // 0 when the caller has none
    uint32_t ulScope;            // EXCEPTION_SCOPE_*
    uint32_t ulKind;             // EXCEPTION_QUERY_KIND
    const wchar_t* pwszImagePath;
};
static_assert(sizeof(ProcessExceptionQuery) == 24 && offsetof(ProcessExceptionQuery, pwszImagePath) == 16);

struct ProcessExceptionAnswer {
    uint32_t ulFlags;  // EXCEPTION_FLAG_*
    uint32_t ulEventTypes;
    uint32_t ulLevel;
};
static_assert(sizeof(ProcessExceptionAnswer) == 12 && offsetof(ProcessExceptionAnswer, ulLevel) == 8);

struct ExceptionProcessItem {
    uint32_t ulItemKind;  // 1: a process by id
    uint32_t ulEventTypes;
    uint8_t bIncludeSubprocess;
    uint8_t reserved9[7];
    uint32_t ulProcessId;
    uint8_t reserved20[524];
};
static_assert(sizeof(ExceptionProcessItem) == 544 && offsetof(ExceptionProcessItem, ulProcessId) == 16);

struct ExceptionItemRequest {
    uint32_t ulSize;  // sizeof(ExceptionItemRequest)
    uint32_t ulItemCount;
    const ExceptionProcessItem* pItems;  // the item below
    ExceptionProcessItem item;
};
static_assert(sizeof(ExceptionItemRequest) == 560 && offsetof(ExceptionItemRequest, pItems) == 8 &&
              offsetof(ExceptionItemRequest, item) == 16);
