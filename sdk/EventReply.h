#pragma once
// The verdicts that go with an answer to the driver; the record itself is the
// helper library's (QxSysEvt.h).
#include <cstdint>

#include "QxSysEvt.h"

inline constexpr uint32_t REPLY_VERDICT_NONE = 0;
inline constexpr uint32_t REPLY_VERDICT_DISABLE = 2;  // disable the suspicious event for the process

constexpr EventReplyRecord MakeReplyRecord(uint32_t verdict) noexcept
{
    return EventReplyRecord{EVENT_REPLY_RECORD_SIZE, EVENT_REPLY_RECORD_KIND, verdict, 0, {}};
}
