#pragma once
// Reads the entries of a metrics export back from its reply message.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "DataHandleWrapper.h"
#include "VeskMetrics.h"

struct ExportedItem {
    uint32_t uiItemId;
    int64_t llCount;
    int64_t llTotalTime;
};

inline std::vector<ExportedItem> ReadExport(const VESK_DataHandleWrapper& reply)
{
    std::vector<ExportedItem> items;
    for (uint32_t i = 0;; ++i) {
        VESK_DataHandle record{};
        if (Failed(VESK_Msg_GetDataAt(reply.Handle(), MSG_RECORD_METRICS_ITEM, i, &record)))
            break;
        ExportedItem item{};
        uint32_t version = ~0u;
        uint32_t size = 0;
        VESK_Msg_GetUInt32At(record, MSG_ITEM_RECORD_VERSION, 0, &version);
        VESK_Msg_GetUInt32At(record, MSG_ITEM_METRICS_ITEM_ID, 0, &item.uiItemId);
        VESK_Msg_GetBinaryAt(record, MSG_ITEM_METRICS_COUNT, 0, &item.llCount, 8, &size);
        EXPECT_EQ(size, 8u);
        VESK_Msg_GetBinaryAt(record, MSG_ITEM_METRICS_TOTAL_TIME, 0, &item.llTotalTime, 8, &size);
        EXPECT_EQ(version, 0u);
        VESK_Msg_DestroyDataHandle(&record);
        items.push_back(item);
    }
    return items;
}

// The entries by item id, and how much one grew between two exports.
inline std::map<uint32_t, ExportedItem> ExportById(const VESK_DataHandleWrapper& reply)
{
    std::map<uint32_t, ExportedItem> items;
    for (const ExportedItem& item : ReadExport(reply))
        items[item.uiItemId] = item;
    return items;
}

inline std::pair<int64_t, int64_t> Growth(const std::map<uint32_t, ExportedItem>& before,
                                          const std::map<uint32_t, ExportedItem>& after, uint32_t itemId)
{
    const auto read = [itemId](const std::map<uint32_t, ExportedItem>& items) {
        const auto it = items.find(itemId);
        return it == items.end() ? ExportedItem{itemId, 0, 0} : it->second;
    };
    const ExportedItem a = read(after);
    const ExportedItem b = read(before);
    return {a.llCount - b.llCount, a.llTotalTime - b.llTotalTime};
}
