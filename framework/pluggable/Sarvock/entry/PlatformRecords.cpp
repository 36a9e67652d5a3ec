#include "PlatformRecords.h"

#include <cstring>
#include <vector>

#include "VeskMsgItems.h"
#include "VeskSystemState.h"

void ReadPowerStateRecord(VESK_DataHandleWrapper& message, PowerStateRecord& record)
{
    VESK_DataHandleWrapper child(nullptr);
    if (Failed(message.ReadDataAt(MSG_RECORD_POWER_STATE, child)))
        return;
    child.GetUInt32At(MSG_ITEM_SYSTEM_STATE_FIRST_WORD, &record.uiVersion);
    std::vector<uint8_t> value;
    if (Succeeded(child.GetBinaryAt(MSG_ITEM_POWER_STATE_VALUE, 0, value)) && value.size() == sizeof record.ullValue)
        std::memcpy(&record.ullValue, value.data(), sizeof record.ullValue);
    child.GetUInt32At(MSG_ITEM_POWER_STATE_CODE, &record.uiCode);
    if (record.uiVersion != 0)
        child.GetUInt32At(MSG_ITEM_POWER_STATE_FLAGS, &record.uiFlags);
}

void ReadSystemStateRecord(VESK_DataHandleWrapper& message, SystemStateRecord& record)
{
    VESK_DataHandleWrapper child(nullptr);
    if (Failed(message.ReadDataAt(MSG_RECORD_SYSTEM_STATE, child)))
        return;
    child.GetUInt32At(MSG_ITEM_SYSTEM_STATE_FIRST_WORD, &record.uiVersion);
    child.GetUInt32At(MSG_ITEM_SYSTEM_BUSY_STATE, &record.uiBusyStateMask);
}
