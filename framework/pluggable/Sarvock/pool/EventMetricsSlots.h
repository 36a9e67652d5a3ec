#pragma once
// Where the pool's measurements go in the metrics tables: the event-type row
// of a driver event class and the module slot of a receiving plug-in.
#include <cstdint>

// A module without a slot of its own gets no delivery measurement.
inline constexpr uint32_t METRICS_NO_MODULE_SLOT = 0xFFFFFFFF;
// The row of every class that is not one of the sixteen single-bit classes.
inline constexpr uint32_t METRICS_UNKNOWN_EVENT_TYPE = 17;

// 0 to 15 for the classes 1, 2, 4, ..., 32768; METRICS_UNKNOWN_EVENT_TYPE otherwise.
uint32_t EventTypeMetricsIndex(uint32_t eventClass) noexcept;
// The slot of a handler's module id, or METRICS_NO_MODULE_SLOT.
uint32_t MetricsModuleSlot(uint32_t moduleId) noexcept;
