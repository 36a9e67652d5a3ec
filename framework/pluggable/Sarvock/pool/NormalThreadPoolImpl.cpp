#include "NormalThreadPoolImpl.h"

#include <cwchar>

#include "EventDescription.h"
#include "EventIdMap.h"
#include "EventMetricsSlots.h"
#include "DataHandleWrapper.h"
#include "EventTraceScope.h"
#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "QxMetricsSarvock.h"
#include "SuspiciousEventDisableTable.h"
#include "Verdict.h"
#include "VeskEventIds.h"

namespace {

constexpr uint32_t PROCESS_OPERATION_CREATE = 8;
constexpr uint32_t PROCESS_OPERATION_TERMINATE = 9;
constexpr uint32_t PROCESS_OPERATION_THREAD_END = 21;
constexpr uint32_t PROCESS_OPERATION_WSL_CREATE = 22;
constexpr uint32_t DUMMY_RANSOMWARE_KEYSTROKE = 3;
constexpr uint32_t NOTIFY_ID_EVENT_RANSOMWARE_KEYSTROKE = 0x1000200F;
constexpr uint32_t NOTIFY_ID_POST_EVENT = 0x5E25;
constexpr uint32_t MSG_ITEM_RANSOMWARE_TEXT = 0x20B41;

bool IsProcessEnd(const EVENT_REPORT& raw) noexcept
{
    return raw.ulEventType == VESK_EVENT_ID_PROCESS && raw.process.ulOperation == PROCESS_OPERATION_TERMINATE;
}

bool IsIntegrationEventFilteredOut(const EVENT_REPORT& raw, const VESK_SysEventInfoEx& info) noexcept
{
    if (raw.ulEventType != VESK_EVENT_ID_INTEGRATION)
        return false;
    return (raw.integration.ullGeneralFilter & info.ullGeneralFilter) == 0 &&
           (raw.integration.ullSpecialFilter & info.ullSpecialFilter) == 0;
}

}  // namespace

CNormalThreadPoolImpl::~CNormalThreadPoolImpl()
{
    GuardedCall(L"CNormalThreadPoolImpl::~CNormalThreadPoolImpl", [&] {
        if (IsCrashing())
            return;
        StopMonitorThread(false);
        StopWorkerThreads(false);
    });
}

std::wstring& CNormalThreadPoolImpl::FullImageBuffer(uint32_t threadIndex)
{
    WorkerThreadContext* context = Contexts().At(threadIndex);
    return context ? context->wstrFullImagePath : m_wstrSpareImage;
}

// The bare image name of a terminating process is the last part of its full path.
bool FileNameMatches(const std::wstring& fullPath, const wchar_t* name) noexcept
{
    const size_t slash = fullPath.rfind(L'\\');
    if (slash == std::wstring::npos || slash + 1 >= fullPath.size() || !name)
        return false;
    return fullPath.compare(slash + 1, std::wstring::npos, name) == 0;
}

void CNormalThreadPoolImpl::NotifyRegisteredProcessTermination(EVENT_REPORT& raw)
{
    if (IsProcessEnd(raw))
        RemovePemTerminatedQueue(raw.process.ObjectProcId);
    Policies().NotifyRegisteredProcessTermination(raw);
}

void CNormalThreadPoolImpl::ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& raw)
{
    if (!Policies().ExcludeFriendProcess(slot, raw))
        LOG_INFO << L"ExcludeFriendProcess() failed!!";
    // A boot-time report changes no table.
    if (IsProcessEnd(raw) && !(raw.ulEventFlags & EVENT_FLAG_BUFFERED))
        Policies().ForgetSuspiciousEventRecords(raw.process.ObjectProcId);
}

void CNormalThreadPoolImpl::ProcessTermination(AskEvent& slot, EVENT_REPORT& raw)
{
    NotifyRegisteredProcessTermination(raw);
    if (!Policies().UpdateServicesExclusionList(raw))
        LOG_INFO << L"UpdateServicesExclusionList() failed!!";
    ExcludeFriendProcess(slot, raw);
}

VESKSTATUS CNormalThreadPoolImpl::ProcessRequest(AskEvent& slot, uint32_t threadIndex)
{
    EVENT_REPORT* raw = slot.pEventReport;
    if (!raw)
        return VESK_OK;
    QX_PERF_MEASUREMENT request{};
    QXStartPerformanceTuning(&request);
    if (raw->ulEventType == VESK_EVENT_ID_DUMMY && raw->subtyped.ulSubType == DUMMY_RANSOMWARE_KEYSTROKE) {
        LOG_AT(4) << L"Ransomware Keystroke Event";
        DispatchRansomwareKeystrokeEvent(slot);
        return VESK_OK;
    }
    if (raw->ulEventType == VESK_EVENT_ID_FILEIO && raw->file.ulAccessType == FILE_ACCESS_PRE_CREATE &&
        raw->file.DevType == FILE_DEV_TYPE_DISK_FILE_SYSTEM && raw->file.ulDesiredAccess == 0) {
        LOG_INFO << L"Skip event!!";
        return VESK_S_EVENT_SKIPPED;
    }
    // A terminate event may name its image bare; plug-ins get the full path
    // while the event is processed, and the report gets its own back after.
    const wchar_t* ownImage = nullptr;
    std::wstring& fullImage = FullImageBuffer(threadIndex);
    if (raw->ulEventType == VESK_EVENT_ID_PROCESS) {
        const uint32_t operation = raw->process.ulOperation;
        if (operation == PROCESS_OPERATION_THREAD_END)
            Policies().ForgetCopyThread(raw->process.ulOperationThreadId);
        const wchar_t* image = raw->process.image;
        if ((operation == PROCESS_OPERATION_CREATE || operation == PROCESS_OPERATION_WSL_CREATE) &&
            (raw->process.IsWSL & 1) && (!image || !*image)) {
            LOG_INFO << L"Skip WSL event since process image is empty";
            LogEventDescription(raw, LOG_LEVEL_INFO, std::wstring_view{});
            Policies().OnEmptyWslImage(raw->process.ObjectProcId);
            return VESK_OK;
        }
        fullImage.clear();
        if (operation == PROCESS_OPERATION_TERMINATE && image && !std::wcschr(image, L'\\') &&
            Policies().QueryImagePath(raw->process.ObjectProcId, fullImage) && FileNameMatches(fullImage, image)) {
            ownImage = image;
            raw->process.image = fullImage.c_str();
            LOG_INFO << L"replaced full image path = " << fullImage;
        }
    }
    const VESKSTATUS result = ProcessWithPolicies(slot, *raw, threadIndex, request);
    if (ownImage)
        raw->process.image = ownImage;
    const uint32_t type = EventTypeMetricsIndex(raw->ulEventType);
    if (type == METRICS_UNKNOWN_EVENT_TYPE)
        LOG_INFO << L"[default] Event Type: " << raw->ulEventType;
    QxMetricsSarvock::AddEventTypeMetrics(&request, type);
    return result;
}

VESKSTATUS CNormalThreadPoolImpl::ProcessWithPolicies(AskEvent& slot, EVENT_REPORT& raw, uint32_t threadIndex,
                                                      QX_PERF_MEASUREMENT& request)
{
    if (IsInPemTerminatedQueue(raw.ulProcessId)) {
        LOG_INFO << L"Skip event!!";
        // The end of such a process still updates the process tables.
        if (IsProcessEnd(raw))
            ProcessTermination(slot, raw);
        return VESK_E_EVENT_DENIED;
    }
    if (slot.uiAdmissionMark == ASK_EVENT_SUBTYPE_CLASS2 || slot.uiEventId == NOTIFY_ID_EVENT_ASK)
        return AskEngine(slot);

    NotifyRegisteredProcessTermination(raw);
    if (!Policies().UpdateServicesExclusionList(raw))
        LOG_INFO << L"UpdateServicesExclusionList() failed!!";
    VESKSTATUS result = VESK_OK;
    bool denied = false;
    if (!(raw.ulEventFlags & EVENT_FLAG_BUFFERED)) {
        if (Policies().SelfProtectMainObjective()) {
            denied = Policies().ViolatesProtection(raw);
        } else if (raw.ulEventType == VESK_EVENT_ID_PROCESS && Policies().DriverProtectionCheck(raw) != VESK_OK) {
            LOG_ERROR << L"Calling ProtectionCheck() failed!";
        }
        if (!denied && Policies().IsInDenyList(raw)) {
            LOG_ERROR << L"Deny event, asStatus = VESK_BRASK_PEM_DENY";
            denied = true;
        }
    }
    result = denied ? VESK_E_EVENT_DENIED : Dispatch(slot, raw, threadIndex, request);
    // The process bookkeeping runs after a denial as well.
    ExcludeFriendProcess(slot, raw);
    if (!Policies().UpdateProcessProtection(raw))
        LOG_ERROR << L"CNormalThreadPoolImpl::ProcessRequest" << L"UpdateProcessProtection failed!!";
    return result;
}

VESKSTATUS CNormalThreadPoolImpl::DispatchRansomwareKeystrokeEvent(AskEvent& slot)
{
    LOG_INFO << L"==> " << L"CNormalThreadPoolImpl::DispatchRansomwareKeystrokeEvent";
    VESKSTATUS result = VESK_OK;
    if (!m_bSendRansomwareKeystrokeEvent.load()) {
        LOG_INFO << L"Disable the feature that Pellcraft Sends VESK_EVENT_ID_RANSOMWARE_KEYSTROKE event.";
    } else {
        LOG_INFO << L"Pellcraft Sends VESK_EVENT_ID_RANSOMWARE_KEYSTROKE event.";
        PluginInterfaceClass eventManager(Host(), ID_INTERFACE_EVENT_PROCESSOR);
        if (!eventManager.IsAvailable()) {
            LOG_ERROR << L"Cannot find plugin's interface object! It could be loaded failed!";
            result = VESK_E_SYSINFO_NOT_READY;
        } else {
            VESK_DataHandleWrapper data;
            data.PutWString(MSG_ITEM_RANSOMWARE_TEXT, L"Ransomware");
            AskEvent copy = slot;
            copy.uiEventId = NOTIFY_ID_EVENT_RANSOMWARE_KEYSTROKE;
            copy.hData = data.Handle();
            result = eventManager.CallFunc(NOTIFY_ID_POST_EVENT, &copy, nullptr);
            if (Failed(result))
                LOG_ERROR << L"NOTIFY_ID_POST_EVENT failed! asStatus = " << result;
        }
    }
    LOG_INFO << L"<== " << L"CNormalThreadPoolImpl::DispatchRansomwareKeystrokeEvent";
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
    // The engine sees the envelope as it stands, mark included, and answers in
    // that mark: a call that leaves it as it was denies.
    engine.CallFunc(CMD_BRASK_ENG_HANDLE_ASK_EVENT, &slot, &slot.uiAdmissionMark);
    const VESKSTATUS result = slot.uiAdmissionMark == 0 ? VESK_S_EVENT_SKIPPED : VESK_E_EVENT_DENIED;
    LOG_INFO << L"Call Brask CMD_BRASK_ENG_HANDLE_ASK_EVENT in_ask_queue_timestamp=" << slot.uiArrivalTick
             << L", asStatus=" << result;
    return result;
}

const HandlerList* CNormalThreadPoolImpl::FindEventHandlers(const EVENT_REPORT* raw, uint32_t threadIndex,
                                                            uint32_t* eventId)
{
    if (!raw)
        return nullptr;
    *eventId = GetEventId(raw);
    WorkerThreadContext* context = Contexts().At(threadIndex);
    if (!context)
        return nullptr;
    // An unmapped event is refused, with its line, by the table.
    return Registrations().GetEventHandlers(*eventId, context->registrations, context->uiRegistrationVersion);
}

void CNormalThreadPoolImpl::DumpExploitProcess(const EVENT_REPORT& raw)
{
    if (!m_bDumpExploitProcess.load()) {
        LOG_INFO << L"m_bDumpExploitProcess is disabled";
        return;
    }
    LOG_INFO << L"Start to Dump Exploit Process: " << raw.ulProcessId;
    // Without the installation folder the target would be a path relative to wherever the host runs.
    const std::wstring folder = Policies().ExploitDumpFolder();
    const uint64_t process = static_cast<uint64_t>(raw.ulProcessId) | (uint64_t{raw.ulProcessIdHigh} << 32);
    const VESKSTATUS status =
        folder.empty() ? VESK_E_INVALID_ARG : Answerer().Driver().DumpExploitProcess(process, folder + L"20001");
    if (Failed(status))
        LOG_ERROR << L"Dump Exploit Process: failed! asStatus=" << status;
}

VESKSTATUS CNormalThreadPoolImpl::Dispatch(AskEvent& slot, EVENT_REPORT& raw, uint32_t threadIndex,
                                           QX_PERF_MEASUREMENT& request)
{
    if (raw.ulEventType == VESK_EVENT_ID_EXPLOIT)
        DumpExploitProcess(raw);
    uint32_t id = EVENT_ID_NONE;
    const HandlerList* handlers = FindEventHandlers(&raw, threadIndex, &id);
    if (!handlers)
        return VESK_OK;
    const bool integration = raw.ulEventType == VESK_EVENT_ID_INTEGRATION;
    uint32_t bits = 0;
    PluginInterfaceClass eventManager(Host(), ID_INTERFACE_EVENT_PROCESSOR);
    for (const EventHandlerRecord& handler : *handlers) {
        if (handler.uiModuleId == SARVOCK_MODULE_ID && handler.uiInterfaceId == SARVOCK_INTERFACE_ID)
            continue;
        if (Policies().IsSuspiciousEventDisabledForHandler(raw, handler) ||
            IsIntegrationEventFilteredOut(raw, handler.sendInfo) || !eventManager.IsAvailable())
            continue;
        QX_PERF_MEASUREMENT delivery{};
        QXStartPerformanceTuning(&delivery);
        slot.ullTarget = MakeInterfaceKey(handler.uiModuleId, handler.uiInterfaceId);
        if (slot.pSysEvent)
            slot.pSysEvent->uiFinalEventId = id;
        EventTraceScope trace(L"Log Sarvock event dispatch", reinterpret_cast<uintptr_t>(&slot), handler.uiModuleId,
                              handler.uiInterfaceId);
        uint32_t answer = 0;
        const VESKSTATUS call = eventManager.CallFunc(EVENT_MANAGER_DELIVER_EVENT, &slot, &answer);
        if (Succeeded(call) && answer == VESK_S_EVENT_PENDING) {
            if (WorkerThreadContext* context = Contexts().At(threadIndex))
                context->bReportKept = true;
        }
        if (Succeeded(call))
            bits |= ConvertStatusToBit(answer, &raw, &handler, Policies());
        trace.End();
        if (const uint32_t module = MetricsModuleSlot(handler.uiModuleId); module != METRICS_NO_MODULE_SLOT) {
            if (integration)
                QxMetricsSarvock::AddModuleIntegrationMetrics(&delivery, raw.integration.ulCategory, module);
            else
                QxMetricsSarvock::AddModuleEventMetrics(&delivery, id, module);
        }
    }
    // From the snapshot the lookup above settled, so the list stays alive.
    const WorkerThreadContext* context = Contexts().At(threadIndex);
    const HandlerList* suspicious = raw.ulEventType == VESK_EVENT_ID_SUSPICIOUS && context && context->registrations
                                        ? context->registrations->Handlers(SUSPICIOUS_HANDLERS_EVENT_ID)
                                        : nullptr;
    const VESKSTATUS result = ConvertBitToStatus(bits, &raw, suspicious, Policies());
    if (integration)
        QxMetricsSarvock::AddIntegrationMetrics(&request, raw.integration.ulCategory);
    else
        QxMetricsSarvock::AddEventMetrics(&request, id);
    return result;
}
