// The engine's AMSI application-exclusion mask, written on request.
#include "AMSIHelper.h"
#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "RegistryValues.h"

VESKSTATUS CAMSIHelper::SetAmsiExcludeAppname(const CommandRecord* in)
{
    if (!in)
        return VESK_E_INVALID_ARG;

    uint32_t mask = 0;  // a request without the item asks for 0
    {
        const VESK_DataHandleWrapper request(&in->hRequest);
        request.GetUInt32At(MSG_ITEM_AMSI_EXCLUDE_APPNAME, &mask);
    }

    // Checked before the comparison, so an unreadable stored mask can never
    // make an out-of-range request look already in force.
    if ((mask & ~AMSI_EXCLUDE_APPNAME_MAX) != 0) {
        LOG_ERROR << L"Setting AMSI Appname mask: " << mask << L", exceeding the max value : "
                  << AMSI_EXCLUDE_APPNAME_MAX;
        return VESK_E_INVALID_ARG;
    }
    if (m_settings.m_uiAmsiExcludeAppname == mask) {
        LOG_INFO << L"Current AmsiExcludeAppname is " << mask << L", no need to set again.";
        return VESK_OK;
    }

    if (const LONG error = CreateKeyAndSetDWORDValue(HKEY_LOCAL_MACHINE, kBraskKeyPath, mask, kAmsiExcludeAppnameValue);
        error != ERROR_SUCCESS) {
        LOG_ERROR << L"Fail to set AmsiExcludeAppname to " << mask << L" error: " << error;
        return VESK_E_REGISTRY_WRITE;
    }
    LOG_INFO << L"Success to set AmsiExcludeAppname to " << mask << L".";
    m_settings.m_uiAmsiExcludeAppname = mask;
    return VESK_OK;
}
