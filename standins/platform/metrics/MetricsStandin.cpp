// A small metrics library: a switch, a clock and the elapsed time of a record.
#include <windows.h>

#include <atomic>

#include "MetricsStandin.h"

namespace {
constexpr VESKSTATUS kInvalidArg = 0xE0FF0007;
constexpr VESKSTATUS kFailed = 0xE0FF0001;

// Looks at the first character only, so 1 and 10 both switch tuning on; an unset variable leaves
// it off.
bool EnabledFromEnvironment()
{
    wchar_t value[8] = {};
    return GetEnvironmentVariableW(L"VESK_METRICS_TUNING", value, 8) > 0 && value[0] == L'1';
}

std::atomic<bool> g_enabled{EnabledFromEnvironment()};
std::atomic<bool> g_manual{false};
// Starts at 1 because QXEndPerformanceTuning takes a start of 0 as a record that was never
// started.
std::atomic<uint64_t> g_manualNow{1};
std::atomic<bool> g_failEnds{false};
std::atomic<uint64_t> g_endCalls{0};

uint64_t Now()
{
    if (g_manual.load())
        return g_manualNow.load();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
}
}  // namespace

extern "C" {

uint8_t QXIsMetricsTuningEnabled()
{
    return g_enabled.load() ? 1 : 0;
}

VESKSTATUS QXStartPerformanceTuning(QX_PERF_MEASUREMENT* measurement)
{
    if (!measurement)
        return kInvalidArg;
    *measurement = {Now(), 0, 0};
    return VESK_OK;
}

VESKSTATUS QXEndPerformanceTuning(QX_PERF_MEASUREMENT* measurement)
{
    // Counted before the checks, so refused and failing ends are included.
    g_endCalls.fetch_add(1);
    if (!measurement || measurement->ullStart == 0)
        return kInvalidArg;
    if (g_failEnds.load())
        return kFailed;
    measurement->ullEnd = Now();
    // In units of the clock in use: a manual start at 1 and an advance of 5 give an end of 6 and 5
    // elapsed. The clock must not be switched between start and end, as the two scales are
    // unrelated.
    measurement->ullElapsed = measurement->ullEnd - measurement->ullStart;
    return VESK_OK;
}

void MetricsStandin_SetEnabled(int enabled)
{
    g_enabled = enabled != 0;
}

void MetricsStandin_UseManualClock(int manual)
{
    g_manual = manual != 0;
}

void MetricsStandin_Advance(uint64_t units)
{
    g_manualNow.fetch_add(units);
}

void MetricsStandin_FailEnds(int fail)
{
    g_failEnds = fail != 0;
}

uint64_t MetricsStandin_EndCalls()
{
    return g_endCalls.load();
}
}
