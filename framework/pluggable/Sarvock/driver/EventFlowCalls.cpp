// The event flow between the plug-in and the driver: answers, releases, the
// callback, the send configuration, configuration items and the flow itself.
// Each call is made only when its function is bound and the driver is available.
#include "BraskSysEvtHelper.h"
#include "LogLine.h"

VESKSTATUS CBraskSysEvtHelper::ReplyEventReport(EVENT_REPORT* pReport, uint32_t answer)
{
    const auto pfReplyEventReport = ReadOnce(m_api.pfReplyEventReport);
    if (!CanCall(pfReplyEventReport))
        return VESK_E_HELPER_CALL_FAILED;
    return Failed(pfReplyEventReport(pReport, answer)) ? VESK_E_HELPER_CALL_FAILED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::ReleaseEventReport(EVENT_REPORT* pReport)
{
    const auto pfReleaseEventReport = ReadOnce(m_api.pfReleaseEventReport);
    if (!CanCall(pfReleaseEventReport))
        return VESK_E_HELPER_CALL_FAILED;
    pfReleaseEventReport(pReport);  // the report is gone whatever the library says
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::ReplyEventReportEx(EVENT_REPORT* pReport, uint32_t flag, const EventReplyRecord* pReply)
{
    const auto pfReplyEventReportEx = ReadOnce(m_api.pfReplyEventReportEx);
    if (!CanCall(pfReplyEventReportEx))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = pfReplyEventReportEx(pReport, flag, pReply); Failed(status)) {
        const VESKSTATUS translated = TranslateStatus(status);
        LOG_ERROR << L"m_pfBraskHelperReplyEventReportEx failed! QXCESTATUS = " << status << L" VESKSTATUS = "
                  << translated;
        return translated;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::RegisterCallback(PFN_QxSysEvtCallback callback)
{
    const auto pfRegisterCallbackFunction = ReadOnce(m_api.pfRegisterCallbackFunction);
    if (!CanCall(pfRegisterCallbackFunction))
        return VESK_E_HELPER_CALL_FAILED;
    pfRegisterCallbackFunction(1, callback);  // its result is not used
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::UnRegisterCallback()
{
    const auto pfUnRegisterCallbackFunction = ReadOnce(m_api.pfUnRegisterCallbackFunction);
    if (!CanCall(pfUnRegisterCallbackFunction))
        return VESK_E_HELPER_CALL_FAILED;
    return Failed(pfUnRegisterCallbackFunction(1)) ? VESK_E_HELPER_CALL_FAILED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::QueryFuncInterface(uint64_t first, uint64_t second)
{
    const auto pfQueryFuncInterface = ReadOnce(m_api.pfQueryFuncInterface);
    if (!CanCall(pfQueryFuncInterface))
        return VESK_E_HELPER_CALL_FAILED;
    return Failed(pfQueryFuncInterface(first, second)) ? VESK_E_HELPER_CALL_FAILED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::SetEventSendConfig(const EventSendConfig* pConfig)
{
    const auto pfSetEventSendConfig = ReadOnce(m_api.pfSetEventSendConfig);
    if (!CanCall(pfSetEventSendConfig))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = pfSetEventSendConfig(pConfig); Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelperSetEventSendConfig failed! status = " << status;
        return VESK_E_HELPER_CALL_FAILED;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::SetConfigToDevice(uint32_t ulID, void* pData)
{
    const auto pfSetConfigToDevice = ReadOnce(m_api.pfSetConfigToDevice);
    if (!CanCall(pfSetConfigToDevice))
        return VESK_E_HELPER_CALL_FAILED;
    const QXCESTATUS status = pfSetConfigToDevice(ulID, pData);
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
    const auto pfStartExecute = ReadOnce(m_api.pfStartExecute);
    if (!CanCall(pfStartExecute))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = pfStartExecute(); Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelperStartExecute failed! status = " << status;
        return VESK_E_HELPER_CALL_FAILED;
    }
    m_bExecutionStopped = false;
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::StopExecute()
{
    CLockEventGuard guard(m_lock);
    const auto pfStopExecute = ReadOnce(m_api.pfStopExecute);
    if (!CanCall(pfStopExecute))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = pfStopExecute(); Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelperStopExecute failed! status = " << status;
        return VESK_E_HELPER_CALL_FAILED;
    }
    m_bExecutionStopped = true;
    return VESK_OK;
}
