#pragma once
// Event counts and processing times per event type, per internal event id and
// per receiving plug-in, kept while the platform reports metrics tuning on.
//
// Thread rule: the workers update counters with one atomic addition each and
// no lock; the dump and the export read them without a lock, so an entry read
// during an update may show the new count with the old total time.
#include <atomic>
#include <cstdint>

#include "DataHandleWrapper.h"
#include "MetricsNames.h"
#include "VeskMetrics.h"
#include "VeskStatus.h"

struct MetricsCounter {
    std::atomic<int64_t> llCount{0};
    std::atomic<int64_t> llTotalTime{0};
};

// One set of tables. Module slot 0 holds whole deliveries of an event, slots 1
// to 19 the delivery to one plug-in.
class CAdapterMetrics {
public:
    constexpr CAdapterMetrics() = default;
    CAdapterMetrics(const CAdapterMetrics&) = delete;
    CAdapterMetrics& operator=(const CAdapterMetrics&) = delete;

    // Each ends the measurement and adds it to one entry, only when tuning is
    // on and the indexes are in range; otherwise the measurement is not ended.
    void AddEventTypeMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t eventType) noexcept;
    void AddEventMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t eventId) noexcept;
    void AddIntegrationMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t kind) noexcept;
    void AddModuleEventMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t eventId, uint32_t slot) noexcept;
    void AddModuleIntegrationMetrics(QX_PERF_MEASUREMENT* measurement, uint32_t kind, uint32_t slot) noexcept;

    // Writes every non-empty entry to the log.
    void DumpEventTypeMetrics() const;
    // Exports the entries into the reply; VESK_E_INTERFACE_NOT_AVAILABLE while tuning is off.
    void DumpAdapterMetrics(VESK_DataHandleWrapper& reply, VESKSTATUS* status) const;
    static void AppendMetricsItem(VESK_DataHandleWrapper& reply, uint32_t itemId, int64_t count, int64_t totalTime);

private:
    static void Add(MetricsCounter& counter, QX_PERF_MEASUREMENT* measurement) noexcept;

    MetricsCounter m_eventType[kEventTypeMetricsCount];
    MetricsCounter m_integration[kMetricsModuleSlots][kIntegrationMetricsCount];
    MetricsCounter m_event[kMetricsModuleSlots][kEventMetricsCount];
};

// The process's tables: zero at load, never reset.
class QxMetricsSarvock {
public:
    static CAdapterMetrics& Tables() noexcept;

    static void AddEventTypeMetrics(QX_PERF_MEASUREMENT* m, uint32_t eventType) noexcept
    {
        Tables().AddEventTypeMetrics(m, eventType);
    }
    static void AddEventMetrics(QX_PERF_MEASUREMENT* m, uint32_t eventId) noexcept
    {
        Tables().AddEventMetrics(m, eventId);
    }
    static void AddIntegrationMetrics(QX_PERF_MEASUREMENT* m, uint32_t kind) noexcept
    {
        Tables().AddIntegrationMetrics(m, kind);
    }
    static void AddModuleEventMetrics(QX_PERF_MEASUREMENT* m, uint32_t eventId, uint32_t slot) noexcept
    {
        Tables().AddModuleEventMetrics(m, eventId, slot);
    }
    static void AddModuleIntegrationMetrics(QX_PERF_MEASUREMENT* m, uint32_t kind, uint32_t slot) noexcept
    {
        Tables().AddModuleIntegrationMetrics(m, kind, slot);
    }
    static void DumpEventTypeMetrics() { Tables().DumpEventTypeMetrics(); }
    static void DumpAdapterMetrics(VESK_DataHandleWrapper& reply, VESKSTATUS* status)
    {
        Tables().DumpAdapterMetrics(reply, status);
    }
};
