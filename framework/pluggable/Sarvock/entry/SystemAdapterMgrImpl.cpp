#include "SystemAdapterMgrImpl.h"

#include <windows.h>

#include "EventTraceScope.h"
#include "HostRecords.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"

CSystemAdapterMgrImpl::CSystemAdapterMgrImpl(ICommonPluginInterface* pInterface, IDriverHelperPort* pDriver,
                                             PluginInterfaceOrganizer* pHost,
                                             PFN_SystemEventCallback pfCallback) noexcept
    : m_pInterface(pInterface), m_pDriver(pDriver), m_pPluginOrg(pHost), m_pfCallback(pfCallback)
{
}

// The pool goes with the manager; its destructor stops what still runs.
CSystemAdapterMgrImpl::~CSystemAdapterMgrImpl() = default;

VESKSTATUS CSystemAdapterMgrImpl::EnableOnAccess()
{
    const bool bCrashing = m_pPool && m_pPool->IsCrashing();
    LOG_INFO << L"==> CSystemAdapterMgrImpl::EnableOnAccess, IsCrashed(): " << bCrashing;
    CLockEventGuard guard(m_lockOnAccess);
    VESKSTATUS status = VESK_E_ONACCESS_NOT_ENABLED_NOW;
    if (!bCrashing && !OnAccessEnabled() && m_pDriver) {
        m_pDriver->RegisterEventCallback(m_pfCallback);
        status = m_pDriver->StartExecute();
        if (Succeeded(status)) {
            m_bOnAccessEnabled.store(true, std::memory_order_release);
            LOG_INFO << L"Enable system hooking functionality";
        } else {
            LOG_ERROR << L"Failed to enable system hooking functionality! asStatus = " << status;
        }
    }
    LOG_INFO << L"<== CSystemAdapterMgrImpl::EnableOnAccess, asStatus = " << status;
    return status;
}

VESKSTATUS CSystemAdapterMgrImpl::DisableOnAccess(bool bShutdown, bool bKeepRTSCache)
{
    LOG_INFO << L"==> CSystemAdapterMgrImpl::DisableOnAccess, bShutdown = " << bShutdown << L", bKeepRTSCache = "
             << bKeepRTSCache;
    CLockEventGuard guard(m_lockOnAccess);
    VESKSTATUS status = VESK_E_ONACCESS_NOT_ENABLED;
    if (OnAccessEnabled()) {
        // Cleared before the driver is told, so that events still arriving are refused.
        m_bOnAccessEnabled.store(false, std::memory_order_release);
        m_pDriver->StopExecute();
        if (bShutdown) {
            // The callback stays registered until the helper library is de-initialised.
            status = VESK_OK;
        } else {
            status = m_pDriver->UnregisterEventCallback();
            if (Succeeded(status)) {
                status = VESK_OK;
                LOG_INFO << L"Disable system hooking functionality";
            } else {
                status = VESK_E_HELPER_CALL_FAILED;
                LOG_ERROR << L"Failed to disable system hooking functionality! asStatus = " << status;
            }
            if (!bKeepRTSCache)
                PostCacheDroppedEvents();
        }
    }
    LOG_INFO << L"<== CSystemAdapterMgrImpl::DisableOnAccess, asStatus = " << status;
    return status;
}

void CSystemAdapterMgrImpl::PostCacheDroppedEvents()
{
    PluginInterfaceClass events(m_pPluginOrg, ID_INTERFACE_EVENT_PROCESSOR);
    if (!events.IsAvailable())
        return;
    for (const uint32_t eventId : {VESK_EVENT_ID_RTS_CACHE_DROPPED, VESK_EVENT_ID_RTS_OFF}) {
        EventNotifyRecord record{};
        record.uiEventId = eventId;
        events.CallFunc(NOTIFY_ID_POST_EVENT, &record, nullptr);
    }
}

bool CSystemAdapterMgrImpl::OnSystemEvent(uint32_t eventClass, EVENT_REPORT* report) noexcept
{
    // A report that is not there cannot be answered or released: leave it to the library.
    if (!report)
        return false;

    AskEvent envelope{};
    envelope.pEventReport = report;
    envelope.uiReportSize = report->ulSize;
    if (eventClass == SYSTEM_EVENT_CLASS_RAW) {
        envelope.uiEventId = EventIdToNotifyId(report->ulEventType);
    } else if (eventClass == SYSTEM_EVENT_CLASS_ASK) {
        envelope.uiEventId = NOTIFY_ID_EVENT_ASK;
        envelope.uiAdmissionMark = ASK_EVENT_SUBTYPE_CLASS2;
    }
    envelope.uiArrivalTick = GetTickCount();

    EventTraceScope trace(L"Log EventLifetime Before InQueue", reinterpret_cast<uint64_t>(&envelope),
                          TRACE_ID_ADD_NEW_EVENT, envelope.uiEventId);
    if (EventTraceScope::TracingOn())
        envelope.ullTraceStart = static_cast<uint64_t>(EventTraceScope::ReadCounter());

    if (!OnAccessEnabled() || !m_pPool)
        return false;
    return m_pPool->AddNewEvent(envelope) == 1;
}

VESKSTATUS CSystemAdapterMgrImpl::ResumeThreadsOfMonitoredProcesses()
{
    PluginInterfaceClass sysInfo(m_pPluginOrg, ID_INTERFACE_UTIL_SYSINFO);
    const VESKSTATUS status = sysInfo.IsAvailable()
                                  ? sysInfo.CallFunc(SYSINFO_CMD_RESUME_MONITORED_PROCESSES, nullptr, nullptr)
                                  : VESK_E_NOT_INITIALIZED;
    LOG_INFO << L"Result: " << status;
    return status;
}
