#include "NormalThreadPoolImpl.h"

#include "EventIdMap.h"
#include "EventTraceScope.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "Verdict.h"
#include "VeskEventIds.h"

namespace {

bool IsIntegrationEventFilteredOut(const EVENT_REPORT& raw, const VESK_SysEventInfoEx& info) noexcept
{
    if (raw.ulEventType != VESK_EVENT_ID_INTEGRATION)
        return false;
    return (raw.integration.ullGeneralFilter & info.ullGeneralFilter) == 0 &&
           (raw.integration.ullSpecialFilter & info.ullSpecialFilter) == 0;
}

}  // namespace

VESKSTATUS CNormalThreadPoolImpl::ProcessRequest(AskEvent& slot, uint32_t threadIndex)
{
    EVENT_REPORT* raw = slot.pEventReport;
    if (!raw)
        return VESK_OK;
    if (raw->ulEventType == VESK_EVENT_ID_FILEIO && raw->file.ulAccessType == FILE_ACCESS_PRE_CREATE &&
        raw->file.DevType == FILE_DEV_TYPE_DISK_FILE_SYSTEM && raw->file.ulDesiredAccess == 0) {
        LOG_INFO << L"Skip event!!";
        return VESK_S_EVENT_SKIPPED;
    }
    if (Policies().IsPemTerminated(raw->ulProcessId)) {
        LOG_INFO << L"Skip event!!";
        return VESK_E_EVENT_DENIED;
    }
    if (slot.uiAdmissionMark == ASK_EVENT_SUBTYPE_CLASS2 || slot.uiEventId == NOTIFY_ID_EVENT_ASK)
        return AskEngine(slot);

    Policies().BeforeDispatch(*raw);
    VESKSTATUS result = VESK_OK;
    const bool buffered = (raw->ulEventFlags & EVENT_FLAG_BUFFERED) != 0;
    if (!buffered && Policies().ViolatesProtection(*raw)) {
        result = VESK_E_EVENT_DENIED;
    } else if (!buffered && Policies().IsInDenyList(*raw)) {
        LOG_ERROR << L"Deny event, asStatus = VESK_BRASK_PEM_DENY";
        result = VESK_E_EVENT_DENIED;
    } else {
        result = Dispatch(slot, *raw, threadIndex);
    }
    // The process bookkeeping runs after a denial as well.
    Policies().AfterDispatch(slot, *raw);
    return result;
}

VESKSTATUS CNormalThreadPoolImpl::AskEngine(AskEvent& slot)
{
    PluginInterfaceClass engine(Host(), ID_INTERFACE_BRASK_ENGINE);
    if (!engine.IsAvailable()) {
        LOG_FORMAT(LOG_LEVEL_ERROR, L"BRASK is not ready yet!!");
        LOG_NOTICE << L"BRASK is not ready yet!!";
        return VESK_S_EVENT_SKIPPED;
    }
    LOG_INFO << L"Call Brask CMD_BRASK_ENG_HANDLE_ASK_EVENT in_ask_queue_timestamp=" << slot.uiArrivalTick;
    // The engine's answer is the word it leaves in the envelope's mark.
    slot.uiAdmissionMark = 0;
    engine.CallFunc(CMD_BRASK_ENG_HANDLE_ASK_EVENT, &slot, &slot.uiAdmissionMark);
    const VESKSTATUS result = slot.uiAdmissionMark == 0 ? VESK_S_EVENT_SKIPPED : VESK_E_EVENT_DENIED;
    LOG_INFO << L"Call Brask CMD_BRASK_ENG_HANDLE_ASK_EVENT in_ask_queue_timestamp=" << slot.uiArrivalTick
             << L", asStatus=" << result;
    return result;
}

VESKSTATUS CNormalThreadPoolImpl::Dispatch(AskEvent& slot, EVENT_REPORT& raw, uint32_t threadIndex)
{
    const uint32_t id = GetEventId(&raw);
    WorkerThreadContext* context = Contexts().At(threadIndex);
    if (!context || id == EVENT_ID_NONE)
        return VESK_OK;
    const HandlerList* handlers =
        Registrations().GetEventHandlers(id, context->registrations, context->uiRegistrationVersion);
    if (!handlers)
        return VESK_OK;
    uint32_t bits = 0;
    PluginInterfaceClass eventManager(Host(), ID_INTERFACE_EVENT_PROCESSOR);
    for (const EventHandlerRecord& handler : *handlers) {
        if (handler.uiModuleId == SARVOCK_MODULE_ID && handler.uiInterfaceId == SARVOCK_INTERFACE_ID)
            continue;
        if (Policies().IsSuspiciousEventDisabledForHandler(raw, handler) ||
            IsIntegrationEventFilteredOut(raw, handler.sendInfo) || !eventManager.IsAvailable())
            continue;
        slot.ullTarget = MakeInterfaceKey(handler.uiModuleId, handler.uiInterfaceId);
        if (slot.pSysEvent)
            slot.pSysEvent->uiFinalEventId = id;
        EventTraceScope trace(L"Log Sarvock event dispatch", reinterpret_cast<uintptr_t>(&slot), handler.uiModuleId,
                              handler.uiInterfaceId);
        uint32_t answer = 0;
        const VESKSTATUS call = eventManager.CallFunc(EVENT_MANAGER_DELIVER_EVENT, &slot, &answer);
        if (Succeeded(call))
            bits |= ConvertStatusToBit(answer, &raw, &handler, Policies());
    }
    return ConvertBitToStatus(bits, &raw, threadIndex, Policies());
}
