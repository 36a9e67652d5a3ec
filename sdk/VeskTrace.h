#pragma once
// The platform trace library, imported by ordinal: 3 asks whether tracing is
// on, 5 writes one timed record.
#include <cstdint>

#include "VeskApi.h"

#ifdef VESK_TRACE_EXPORTS
#define VESK_TRACE_API VESK_DLLEXPORT
#else
#define VESK_TRACE_API VESK_DLLIMPORT
#endif

extern "C" {
VESK_TRACE_API uint8_t VeskTrace_IsEnabled();  // ordinal 3
VESK_TRACE_API void VeskTrace_WriteTimedRecord(const wchar_t* label, uint64_t context, uint32_t firstId,
                                               uint32_t secondId, const int64_t* startCounter,
                                               uint8_t flag);  // ordinal 5
}
