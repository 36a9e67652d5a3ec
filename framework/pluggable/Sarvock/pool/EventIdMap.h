#pragma once
// The internal event id of a driver report (0 to 372; EVENT_ID_NONE when
// unmapped): the key of the registration table.
#include <cstdint>

#include "EventReport.h"

uint32_t GetApiEventId(uint32_t phase, int32_t api) noexcept;
// Integration events map through their category; anything unmapped gives EVENT_ID_NONE.
uint32_t GetEventId(const EVENT_REPORT* report) noexcept;
