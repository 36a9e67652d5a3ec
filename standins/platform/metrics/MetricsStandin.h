#pragma once
// Test controls of the stand-in metrics library. Tuning is off until a test
// (or VESK_METRICS_TUNING=1 in the environment) switches it on. The clock is
// the performance counter unless a test takes it over.
#include <cstdint>

#include "VeskMetrics.h"

extern "C" {
VESK_METRICS_API void MetricsStandin_SetEnabled(int enabled);
// A manual clock that moves only by MetricsStandin_Advance; 0 goes back to the counter.
VESK_METRICS_API void MetricsStandin_UseManualClock(int manual);
VESK_METRICS_API void MetricsStandin_Advance(uint64_t units);
// While set, every end fails and leaves the record as it was.
VESK_METRICS_API void MetricsStandin_FailEnds(int fail);
VESK_METRICS_API uint64_t MetricsStandin_EndCalls();
}
