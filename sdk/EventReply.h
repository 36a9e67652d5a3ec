#pragma once
// The record that goes with an answer to the driver when its verdict is not 0.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t REPLY_VERDICT_NONE = 0;
inline constexpr uint32_t REPLY_VERDICT_DISABLE = 2;  // disable the suspicious event for the process

struct EventReplyRecord {
    uint32_t uiSize;  // 20
    uint32_t uiKind;  // 16
    uint32_t uiVerdict;
    uint32_t uiReserved12;
    uint32_t uiReserved16;
};
static_assert(sizeof(EventReplyRecord) == 20 && offsetof(EventReplyRecord, uiVerdict) == 8);

constexpr EventReplyRecord MakeReplyRecord(uint32_t verdict) noexcept
{
    return EventReplyRecord{sizeof(EventReplyRecord), 16, verdict, 0, 0};
}
