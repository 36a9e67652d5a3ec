/*
 * Lets a test turn tracing on or off, count the records written and copy out the latest one.
 */
#pragma once
// Test controls of the stand-in trace library.
#include <cstdint>

#include "VeskTrace.h"

struct TraceStandinRecord {
    // The pointer passed in, not a copy of the text.
    const wchar_t* label;
    uint64_t context;
    uint32_t firstId;
    uint32_t secondId;
    int64_t startCounter;
    uint8_t flag;
};

extern "C" {
VESK_TRACE_API void TraceStandin_SetEnabled(int enabled);
VESK_TRACE_API uint32_t TraceStandin_RecordCount();
VESK_TRACE_API int TraceStandin_LastRecord(TraceStandinRecord* record);
VESK_TRACE_API void TraceStandin_Reset();
}
