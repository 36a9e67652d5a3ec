#include "TopBusyProcessReply.h"

#include "VeskEventIds.h"
#include "VeskMetrics.h"

void BuildTopBusyProcessReply(const std::vector<TopBusyProcInfo>& top, VESK_DataHandleWrapper& reply)
{
    reply.PutUInt32(MSG_ITEM_TOP_BUSY_PROCESS_COUNT, static_cast<uint32_t>(top.size()));
    for (const TopBusyProcInfo& process : top) {
        reply.PutWString(MSG_ITEM_TOP_BUSY_PROCESS_PATH, process.wstrProcessPath);
        reply.PutBinary(MSG_ITEM_PROTECTED_LENGTH, &process.ullEventCount, sizeof process.ullEventCount);
        VESK_DataHandleWrapper types(MSG_ITEM_REGISTRATION_ARRAY);
        types.PutUInt32(MSG_ITEM_METRICS_ITEM_COUNT, static_cast<uint32_t>(process.vecEventTypeCounts.size()));
        for (const BusyEventTypeCount& type : process.vecEventTypeCounts) {
            types.PutWString(MSG_ITEM_METRICS_NAME, type.wstrEventTypeName);
            types.PutUInt32(MSG_ITEM_METRICS_ITEM_ID, EventIdToNotifyId(type.uiEventBit));
            types.PutBinary(MSG_ITEM_METRICS_COUNT, &type.ullCount, sizeof type.ullCount);
        }
        reply.PutData(types);
    }
}
