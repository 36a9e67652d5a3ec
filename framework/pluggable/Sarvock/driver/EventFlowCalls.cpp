// The event flow between the plug-in and the driver: answers, releases, the
// callback, the send configuration, configuration items and the flow itself.
// Each call is made only when its function is bound and the driver is available.
#include "BraskSysEvtHelper.h"
#include "LogLine.h"

VESKSTATUS CBraskSysEvtHelper::ReplyEventReport(EVENT_REPORT* pReport, uint32_t answer)
{
    if (!CanCall(m_api.pfReplyEventReport))
        return VESK_E_HELPER_CALL_FAILED;
    return Failed(m_api.pfReplyEventReport(pReport, answer)) ? VESK_E_HELPER_CALL_FAILED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::ReleaseEventReport(EVENT_REPORT* pReport)
{
    if (!CanCall(m_api.pfReleaseEventReport))
        return VESK_E_HELPER_CALL_FAILED;
    m_api.pfReleaseEventReport(pReport);  // the report is gone whatever the library says
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::ReplyEventReportEx(EVENT_REPORT* pReport, uint32_t flag, const EventReplyRecord* pReply)
{
    if (!CanCall(m_api.pfReplyEventReportEx))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = m_api.pfReplyEventReportEx(pReport, flag, pReply); Failed(status)) {
        const VESKSTATUS translated = TranslateStatus(status);
        LOG_ERROR << L"m_pfBraskHelperReplyEventReportEx failed! QXCESTATUS = " << status << L" VESKSTATUS = "
                  << translated;
        return translated;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::RegisterCallback(PFN_QxSysEvtCallback callback)
{
    if (!CanCall(m_api.pfRegisterCallbackFunction))
        return VESK_E_HELPER_CALL_FAILED;
    m_api.pfRegisterCallbackFunction(1, callback);  // its result is not used
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::UnRegisterCallback()
{
    if (!CanCall(m_api.pfUnRegisterCallbackFunction))
        return VESK_E_HELPER_CALL_FAILED;
    return Failed(m_api.pfUnRegisterCallbackFunction(1)) ? VESK_E_HELPER_CALL_FAILED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::QueryFuncInterface(uint64_t first, uint64_t second)
{
    if (!CanCall(m_api.pfQueryFuncInterface))
        return VESK_E_HELPER_CALL_FAILED;
    return Failed(m_api.pfQueryFuncInterface(first, second)) ? VESK_E_HELPER_CALL_FAILED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::SetEventSendConfig(const EventSendConfig* pConfig)
{
    if (!CanCall(m_api.pfSetEventSendConfig))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = m_api.pfSetEventSendConfig(pConfig); Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelperSetEventSendConfig failed! status = " << status;
        return VESK_E_HELPER_CALL_FAILED;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::SetConfigToDevice(uint32_t ulID, void* pData)
{
    if (!CanCall(m_api.pfSetConfigToDevice))
        return VESK_E_HELPER_CALL_FAILED;
    const QXCESTATUS status = m_api.pfSetConfigToDevice(ulID, pData);
    if (Succeeded(status))
        return VESK_OK;
    if (status == QXCE_E_BUFFER_TOO_SMALL)
        return VESK_E_HELPER_BUFFER_TOO_SMALL;
    LOG_ERROR << L"m_pfBraskHelperSetConfigToDevice(ulID=" << ulID << L") failed! status = " << status
              << L", asStatus = " << TranslateStatus(status);
    return VESK_E_HELPER_CALL_FAILED;
}

VESKSTATUS CBraskSysEvtHelper::StartExecute()
{
    CLockEventGuard guard(m_lock);
    if (!CanCall(m_api.pfStartExecute))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = m_api.pfStartExecute(); Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelperStartExecute failed! status = " << status;
        return VESK_E_HELPER_CALL_FAILED;
    }
    m_bExecutionStopped = false;
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::StopExecute()
{
    CLockEventGuard guard(m_lock);
    if (!CanCall(m_api.pfStopExecute))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = m_api.pfStopExecute(); Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelperStopExecute failed! status = " << status;
        return VESK_E_HELPER_CALL_FAILED;
    }
    m_bExecutionStopped = true;
    return VESK_OK;
}
