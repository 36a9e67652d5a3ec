#pragma once
// One log line that describes a driver report, written only when the level
// gate is open. `exe` is the subject's image path, empty when unknown.
#include <cstdint>
#include <string>
#include <string_view>

#include "EventReport.h"

void LogEventDescription(const EVENT_REPORT* report, uint32_t level, std::wstring_view exe);
// " 0x.." for each value.
std::wstring FormatHexList(const uint64_t* values, uint32_t count);
