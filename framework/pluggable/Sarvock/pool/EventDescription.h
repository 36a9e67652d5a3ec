#pragma once
// One log line that describes a driver report, written only when the level
// gate is open. `exe` is the subject's image path, empty when unknown.
#include <cstdint>
#include <string>
#include <string_view>

#include "EventReport.h"

void LogEventDescription(const EVENT_REPORT* report, uint32_t level, std::wstring_view exe);
// Sub-type 0: both names (their byte lengths halved) and the session; 1: the
// session alone; anything else is logged and fills nothing.
void ReadAmsiEventData(const AMSI_EVENT_PAYLOAD& payload, std::wstring_view& appName, std::wstring_view& contentName,
                       int64_t& session);
// " 0x.." for each value.
std::wstring FormatHexList(const uint64_t* values, uint32_t count);
