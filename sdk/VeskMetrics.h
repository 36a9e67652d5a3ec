#pragma once
// The platform metrics library: a switch for metrics tuning and the timing of
// one measurement. The plug-in relies only on what is written here.
#include <cstddef>
#include <cstdint>

#include "VeskApi.h"
#include "VeskRecordItems.h"
#include "VeskStatus.h"

#ifdef VESK_METRICS_EXPORTS
#define VESK_METRICS_API VESK_DLLEXPORT
#else
#define VESK_METRICS_API VESK_DLLIMPORT
#endif

// One measurement, owned by the caller. Start fills it; after a successful end
// ullElapsed holds the time since the start in the library's own unit. A
// record may be ended more than once.
struct QX_PERF_MEASUREMENT {
    uint64_t ullStart;
    uint64_t ullEnd;
    uint64_t ullElapsed;
};
static_assert(sizeof(QX_PERF_MEASUREMENT) == 24 && offsetof(QX_PERF_MEASUREMENT, ullElapsed) == 16);

extern "C" {
VESK_METRICS_API uint8_t QXIsMetricsTuningEnabled();
VESK_METRICS_API VESKSTATUS QXStartPerformanceTuning(QX_PERF_MEASUREMENT* measurement);
VESK_METRICS_API VESKSTATUS QXEndPerformanceTuning(QX_PERF_MEASUREMENT* measurement);
}

// The adapter's metrics export (command CMD_GET_ADAPTER_METRICS): one child
// record per entry, each with MSG_ITEM_RECORD_VERSION 0, and the number of records.
inline constexpr uint32_t MSG_RECORD_METRICS_ITEM = 0x160001;
inline constexpr uint32_t MSG_ITEM_METRICS_ITEM_COUNT = 0x160002;  // i32
inline constexpr uint32_t MSG_ITEM_METRICS_ITEM_ID = 0x160003;     // u32
inline constexpr uint32_t MSG_ITEM_METRICS_COUNT = 0x160004;       // 8 bytes, signed
inline constexpr uint32_t MSG_ITEM_METRICS_TOTAL_TIME = 0x160005;  // 8 bytes, signed
inline constexpr uint32_t MSG_ITEM_METRICS_NAME = 0x160008;        // wide string

// The tables an exported item id names (bits 20-23).
enum class MetricsTable : uint32_t {
    EventType = 2,
    Event = 3,
    Integration = 4,
};

// Item id of an exported entry: table, module slot (bits 12-19), column (bits 0-11).
constexpr uint32_t MakeMetricsItemId(MetricsTable table, uint32_t slot, uint32_t column) noexcept
{
    return (static_cast<uint32_t>(table) << 20) | ((slot & 0xFF) << 12) | (column & 0xFFF);
}
