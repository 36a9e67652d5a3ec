#include "PendingDriverListSenders.h"

#include "LogLine.h"

VESKSTATUS ForwardDriverFileList(AdapterSetting setting, const std::wstring& list)
{
    LOG_NOTICE << L"Driver file list " << ADAPTER_SETTINGS[setting].uiConfigId << L" has no sender yet: " << list;
    return VESK_OK;
}

VESKSTATUS ForwardKefList(AdapterSetting setting, uint32_t driverListId, const std::wstring& list)
{
    LOG_NOTICE << L"Driver data set " << ADAPTER_SETTINGS[setting].uiConfigId << L" (list " << driverListId
               << L") has no sender yet: " << list;
    return VESK_OK;
}
