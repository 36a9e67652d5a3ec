#pragma once
// The names of the metrics counters, fixed at load: the event types, the kinds
// of integration events and the internal event ids below 326.
#include <cstdint>

inline constexpr uint32_t kEventTypeMetricsCount = 18;
inline constexpr uint32_t kIntegrationMetricsCount = 20;
inline constexpr uint32_t kEventMetricsCount = 326;
inline constexpr uint32_t kMetricsModuleSlots = 20;

extern const char* const kEventTypeMetricsNames[kEventTypeMetricsCount];
extern const char* const kIntegrationMetricsNames[kIntegrationMetricsCount];
extern const char* const kEventMetricsNames[kEventMetricsCount];
