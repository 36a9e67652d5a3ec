#pragma once
// Verdicts: a handler's status as verdict bits (deny 1, disable 2, pending 4),
// the bits of several handlers back as one status, and the final status as the
// driver's answer.
#include <cstdint>

#include "EventReport.h"
#include "PoolPolicies.h"
#include "VeskStatus.h"

inline constexpr uint32_t VERDICT_BIT_DENY = 1;
inline constexpr uint32_t VERDICT_BIT_DISABLE = 2;
inline constexpr uint32_t VERDICT_BIT_PENDING = 4;

uint32_t ConvertStatusToBit(VESKSTATUS status, const EVENT_REPORT* report, const EventHandlerRecord* handler,
                            IPoolPolicies& policies);
// `suspiciousHandlers`: the handlers of the suspicious events, for the disable verdicts.
VESKSTATUS ConvertBitToStatus(uint32_t bits, const EVENT_REPORT* report, const HandlerList* suspiciousHandlers,
                              IPoolPolicies& policies);

struct DriverAnswer {
    bool bPending;  // a handler keeps the report: no answer, no release
    uint32_t uiBlock;
    uint32_t uiVerdict;
};
DriverAnswer StatusToAnswer(VESKSTATUS status) noexcept;
