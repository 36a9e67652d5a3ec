#pragma once
// Records other plug-ins hand to the dispatcher for the driver, and the ones
// the dispatcher builds from them for the helper library.
#include <cstddef>
#include <cstdint>

// An on-access exclusion by process id; the caller passes the id itself as `in`.
struct ProcessExclusionRecord {
    uint64_t ullProcessId;
};
static_assert(sizeof(ProcessExclusionRecord) == 8);

struct ProcessExclusionTypesRecord {
    uint64_t ullProcessId;
    uint32_t uiEventTypes;  // 0x80000000 for all types
    uint32_t uiReserved;
};
static_assert(sizeof(ProcessExclusionTypesRecord) == 16 && offsetof(ProcessExclusionTypesRecord, uiEventTypes) == 8);
inline constexpr uint32_t EXCLUSION_EVENT_TYPES_ALL_MASK = 0xF;
inline constexpr uint32_t EXCLUSION_EVENT_TYPES_ALL = 0x80000000;

// NOTIFY_ID_ADC_SET_EXT_INCLUSION: the caller's request, and the record the helper gets.
struct ExtInclusionRequest {
    uint32_t uiValue;
    uint32_t uiReserved4;
    uint64_t ullData;
    uint32_t uiData;
    uint32_t uiReserved20;
};
static_assert(sizeof(ExtInclusionRequest) == 24 && offsetof(ExtInclusionRequest, ullData) == 8 &&
              offsetof(ExtInclusionRequest, uiData) == 16);
struct ExtInclusionRecord {
    uint64_t ullData;
    uint32_t uiData;
    uint32_t uiReserved;
};
static_assert(sizeof(ExtInclusionRecord) == 16 && offsetof(ExtInclusionRecord, uiData) == 8);

// NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION: the helper gets the address of a copy of the pid.
struct PidInclusionRequest {
    uint32_t uiValue;
    uint32_t uiPid;
};
static_assert(sizeof(PidInclusionRequest) == 8 && offsetof(PidInclusionRequest, uiPid) == 4);

// NOTIFY_ID_QUERY_FUNC_INTERFACE: two words handed to the library unchanged.
struct FuncInterfaceQuery {
    uint64_t ullFirst;
    uint64_t ullSecond;
};
static_assert(sizeof(FuncInterfaceQuery) == 16);

// NOTIFY_ID_REPLY_EVENT_REPORT: a report and the answer it gets.
struct EVENT_REPORT;
struct EventReportReply {
    EVENT_REPORT* pReport;
    uint32_t uiAnswer;
    uint32_t uiReserved;
};
static_assert(sizeof(EventReportReply) == 16 && offsetof(EventReportReply, uiAnswer) == 8);
