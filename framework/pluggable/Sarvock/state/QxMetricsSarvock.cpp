#include "QxMetricsSarvock.h"

#include <cstdio>

#include "LogLine.h"

namespace {
constexpr size_t kLineChars = 512;

bool TuningOn() noexcept
{
    return QXIsMetricsTuningEnabled() != 0;
}

struct Snapshot {
    int64_t llCount;
    int64_t llTotalTime;
};

Snapshot Read(const MetricsCounter& counter) noexcept
{
    return {counter.llCount.load(), counter.llTotalTime.load()};
}

// One metrics line, formatted as narrow text and cut at the buffer's length.
template <typename... Args>
void LogMetricsLine(const char* format, Args... args)
{
    char line[kLineChars] = {};
    _snprintf_s(line, kLineChars, _TRUNCATE, format, args...);
    LOG_INFO << line;
}

// A module line: slot, column, name, count, total and average time.
void DumpEntry(const char* format, uint32_t slot, uint32_t column, const char* name, const Snapshot& s)
{
    LogMetricsLine(format, slot, column, name, s.llCount, s.llTotalTime, s.llTotalTime / s.llCount);
}

constinit CAdapterMetrics g_processMetrics;
}  // namespace

CAdapterMetrics& QxMetricsSarvock::Tables() noexcept
{
    return g_processMetrics;
}

void CAdapterMetrics::Add(MetricsCounter& counter, QX_PERF_MEASUREMENT* measurement) noexcept
{
    if (Failed(QXEndPerformanceTuning(measurement)))
        return;
    counter.llCount.fetch_add(1);
    counter.llTotalTime.fetch_add(static_cast<int64_t>(measurement->ullElapsed));
}

void CAdapterMetrics::AddEventTypeMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t eventType) noexcept
{
    if (TuningOn() && eventType < kEventTypeMetricsCount)
        Add(m_eventType[eventType], measurement);
}

void CAdapterMetrics::AddEventMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t eventId) noexcept
{
    AddModuleEventMetrics(measurement, eventId, 0);
}

void CAdapterMetrics::AddIntegrationMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t kind) noexcept
{
    AddModuleIntegrationMetrics(measurement, kind, 0);
}

void CAdapterMetrics::AddModuleEventMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t eventId, uint32_t slot) noexcept
{
    if (TuningOn() && eventId < kEventMetricsCount && slot < kMetricsModuleSlots)
        Add(m_event[slot][eventId], measurement);
}

void CAdapterMetrics::AddModuleIntegrationMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t kind,
                                                  uint32_t slot) noexcept
{
    if (TuningOn() && kind < kIntegrationMetricsCount && slot < kMetricsModuleSlots)
        Add(m_integration[slot][kind], measurement);
}

void CAdapterMetrics::DumpEventTypeMetrics() const
{
    if (!TuningOn())
        return;
    for (uint32_t type = 0; type < kEventTypeMetricsCount; ++type) {
        const Snapshot s = Read(m_eventType[type]);
        if (s.llCount > 0)
            LogMetricsLine("[S] System Adapter Event Type Metrics[%d] Type:%s, C=%I64d, T=%I64d, AT=%I64d\n", type,
                           kEventTypeMetricsNames[type], s.llCount, s.llTotalTime, s.llTotalTime / s.llCount);
    }
    constexpr const char* kModuleFormat =
        "[S] System Adapter Module[%d] Event Metrics[%d] Type:%s, C=%I64d, T=%I64d, AT=%I64d\n";
    for (uint32_t slot = 0; slot < kMetricsModuleSlots; ++slot) {
        for (uint32_t id = 0; id < kEventMetricsCount; ++id)
            if (const Snapshot s = Read(m_event[slot][id]); s.llCount > 0)
                DumpEntry(kModuleFormat, slot, id, kEventMetricsNames[id], s);
        for (uint32_t kind = 0; kind < kIntegrationMetricsCount; ++kind)
            if (const Snapshot s = Read(m_integration[slot][kind]); s.llCount > 0)
                DumpEntry(kModuleFormat, slot, kind, kIntegrationMetricsNames[kind], s);
    }
}

void CAdapterMetrics::DumpAdapterMetrics(VESK_DataHandleWrapper& reply, VESKSTATUS* status) const
{
    if (!TuningOn()) {
        if (status)
            *status = VESK_E_INTERFACE_NOT_AVAILABLE;
        return;
    }
    int32_t items = 0;
    const auto exportEntry = [&](MetricsTable table, uint32_t slot, uint32_t column, const Snapshot& s) {
        const uint32_t itemId = MakeMetricsItemId(table, slot, column);
        AppendMetricsItem(reply, itemId, s.llCount, s.llTotalTime);
        LogMetricsLine("[S] System Adapter Metrics ID[%d]T[%d]M[%d]C[%d]: C=%I64d, T=%I64d\n", itemId,
                       static_cast<uint32_t>(table), slot, column, s.llCount, s.llTotalTime);
        ++items;
    };

    for (uint32_t type = 0; type < kEventTypeMetricsCount; ++type)
        exportEntry(MetricsTable::EventType, 0, type, Read(m_eventType[type]));
    for (uint32_t slot = 0; slot < kMetricsModuleSlots; ++slot) {
        for (uint32_t id = 0; id < kEventMetricsCount; ++id)
            if (const Snapshot s = Read(m_event[slot][id]); s.llCount > 0)
                exportEntry(MetricsTable::Event, slot, id, s);
        for (uint32_t kind = 0; kind < kIntegrationMetricsCount; ++kind)
            if (const Snapshot s = Read(m_integration[slot][kind]); s.llCount > 0)
                exportEntry(MetricsTable::Integration, slot, kind, s);
    }

    reply.PutInt32(MSG_ITEM_METRICS_ITEM_COUNT, items);
    LOG_INFO << L"Event metrics item count: " << items;
    if (status)
        *status = VESK_OK;
}

void CAdapterMetrics::AppendMetricsItem(VESK_DataHandleWrapper& reply, uint32_t itemId, int64_t count,
                                        int64_t totalTime)
{
    VESK_DataHandleWrapper record(MSG_RECORD_METRICS_ITEM);
    record.PutUInt32(MSG_ITEM_RECORD_VERSION, 0);
    record.PutUInt32(MSG_ITEM_METRICS_ITEM_ID, itemId);
    record.PutBinary(MSG_ITEM_METRICS_COUNT, &count, sizeof count);
    record.PutBinary(MSG_ITEM_METRICS_TOTAL_TIME, &totalTime, sizeof totalTime);
    reply.PutData(record);
}
