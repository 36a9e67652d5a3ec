#include "Verdict.h"

#include "EventReply.h"
#include "LogLine.h"

uint32_t ConvertStatusToBit(VESKSTATUS status, const EVENT_REPORT* report, const EventHandlerRecord* handler,
                            IPoolPolicies& policies)
{
    switch (status) {
        case VESK_E_VERDICT_BLOCK:
            return VERDICT_BIT_DENY;
        case VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS:
            if (!report || !handler)
                return VERDICT_BIT_DISABLE;
            return policies.RecordSuspiciousEventDisable(*report, *handler) ? VERDICT_BIT_DISABLE : 0;
        case VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS:
            if (!report || !handler)
                return VERDICT_BIT_DENY | VERDICT_BIT_DISABLE;
            return policies.RecordSuspiciousEventDisable(*report, *handler) ? VERDICT_BIT_DENY | VERDICT_BIT_DISABLE
                                                                            : VERDICT_BIT_DENY;
        case VESK_S_EVENT_PENDING:
            return VERDICT_BIT_PENDING;
        default:
            return Failed(status) ? VERDICT_BIT_DENY : 0;
    }
}

VESKSTATUS ConvertBitToStatus(uint32_t bits, const EVENT_REPORT* report, const HandlerList* suspiciousHandlers,
                              IPoolPolicies& policies)
{
    switch (bits) {
        case 0:
            return VESK_OK;
        case VERDICT_BIT_DENY:
            return VESK_E_VERDICT_BLOCK;
        case VERDICT_BIT_DISABLE:
            if (!report || policies.IsAllModuleDisableEvent(*report, suspiciousHandlers))
                return VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS;
            return VESK_OK;
        case VERDICT_BIT_DENY | VERDICT_BIT_DISABLE:
            if (!report || policies.IsAllModuleDisableEvent(*report, suspiciousHandlers))
                return VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS;
            return VESK_E_VERDICT_BLOCK;
        default:
            if (bits & VERDICT_BIT_PENDING)
                return VESK_S_EVENT_PENDING;
            LOG_ERROR << L"CAdapterEventWorkerThreadPoolImpl::ConvertBitToStatus parameter error; InputParam = "
                      << bits;
            return VESK_E_INVALID_ARG;
    }
}

DriverAnswer StatusToAnswer(VESKSTATUS status) noexcept
{
    switch (status) {
        case VESK_S_EVENT_PENDING:
            return {true, 0, REPLY_VERDICT_NONE};
        case VESK_E_VERDICT_BLOCK:
            return {false, 1, REPLY_VERDICT_NONE};
        case VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS:
            return {false, 0, REPLY_VERDICT_DISABLE};
        case VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS:
            return {false, 1, REPLY_VERDICT_DISABLE};
        default:
            return {false, Failed(status) ? 1u : 0u, REPLY_VERDICT_NONE};
    }
}
