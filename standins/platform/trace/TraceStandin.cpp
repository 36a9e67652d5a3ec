// A small trace library: a switch, and the records written while it is on.
#include <atomic>
#include <mutex>

#include "TraceStandin.h"

namespace {
std::atomic<bool> g_enabled{false};
std::atomic<uint32_t> g_count{0};
// Keeps g_last and g_count in step, so a reader does not see a count without its record.
std::mutex g_lock;
TraceStandinRecord g_last{};
}  // namespace

extern "C" {

uint8_t VeskTrace_IsEnabled()
{
    return g_enabled.load(std::memory_order_relaxed) ? 1 : 0;
}

// Does not look at the switch: a call is counted even while tracing is off. A null start counter
// is recorded as 0.
void VeskTrace_WriteTimedRecord(const wchar_t* label, uint64_t context, uint32_t firstId, uint32_t secondId,
                                const int64_t* startCounter, uint8_t flag)
{
    std::lock_guard guard(g_lock);
    g_last = {label, context, firstId, secondId, startCounter ? *startCounter : 0, flag};
    g_count.fetch_add(1);
}

void TraceStandin_SetEnabled(int enabled)
{
    g_enabled = enabled != 0;
}

uint32_t TraceStandin_RecordCount()
{
    return g_count.load();
}

int TraceStandin_LastRecord(TraceStandinRecord* record)
{
    std::lock_guard guard(g_lock);
    // Before the first record, and after a reset, the target is left untouched.
    if (!record || g_count.load() == 0)
        return 0;
    *record = g_last;
    return 1;
}

// Clears the records but leaves the switch as it is.
void TraceStandin_Reset()
{
    std::lock_guard guard(g_lock);
    g_count = 0;
    g_last = {};
}
}
