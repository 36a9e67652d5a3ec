// The extended send configuration, the event check and the driver commands
// that other plug-ins pass through the plug-in unchanged.
#include "BraskSysEvtHelper.h"
#include "LogLine.h"

// The pass-through command's lines carry an empty module name: the command
// belongs to the plug-in that sent it.
#define LOG_UNNAMED_AT(level)                                                                                       \
    for (CLogStatement vesk_log_statement_(L"", (level), VESK_SOURCE_FILE, __LINE__); vesk_log_statement_.Active(); \
         vesk_log_statement_.Finish())                                                                              \
    vesk_log_statement_.Stream()

VESKSTATUS CBraskSysEvtHelper::SetEventSendConfig2(const VESK_SysEventInfoEx* pConfig)
{
    const auto pfSetEventSendConfig2 = ReadOnce(m_api.pfSetEventSendConfig2);
    if (!CanCall(pfSetEventSendConfig2))
        return VESK_E_HELPER_CALL_FAILED;
    const QXCESTATUS status = pfSetEventSendConfig2(pConfig, sizeof(VESK_SysEventInfoEx));
    if (Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelperSetEventSendConfig2 failed! status = " << status << L" asStatus = "
                  << TranslateStatus(status);
        return VESK_E_HELPER_CALL_FAILED;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::CheckEventValid(EVENT_REPORT* pEvent)
{
    const auto pfCheckEventValid = ReadOnce(m_api.pfCheckEventValid);
    if (!CanCall(pfCheckEventValid))
        return VESK_E_HELPER_CHECK_UNAVAILABLE;
    if (const QXCESTATUS status = pfCheckEventValid(pEvent); status != QXCE_OK) {
        LOG_ERROR << L"m_pfBraskHelperCheckEventValid failed! status = " << status;
        return VESK_E_EVENT_INVALID;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::ExecuteCommand(const SysEvtCommand* pCommand, uint32_t* pDriverStatus)
{
    if (!pCommand) {
        LOG_UNNAMED_AT(LOG_LEVEL_ERROR) << L"Input is nullptr";
        return VESK_E_INVALID_ARG;
    }
    const auto pfExecuteCommand = ReadOnce(m_api.pfExecuteCommand);
    if (!CanCall(pfExecuteCommand))
        return VESK_E_HELPER_CALL_FAILED;
    LOG_UNNAMED_AT(LOG_LEVEL_INFO) << L"pCommand->Command" << L" = " << pCommand->Command << L", ";
    const QXCESTATUS status = pfExecuteCommand(pCommand->Command, pCommand->pInput, pCommand->InputSize,
                                               pCommand->pOutput, pCommand->pOutputSize);
    if (pDriverStatus)
        *pDriverStatus = status;
    if (Succeeded(status))
        return VESK_OK;
    const VESKSTATUS translated = TranslateStatus(status);
    LOG_UNNAMED_AT(LOG_LEVEL_ERROR) << L"m_pfBraskHelperExecuteCommand failed! " << L"status" << L" = " << status
                                    << L", " << L"asRet" << L" = " << translated << L", ";
    return translated;
}
