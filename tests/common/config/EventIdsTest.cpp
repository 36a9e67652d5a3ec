#include <gtest/gtest.h>

#include <string>

#include "VeskEventIds.h"

namespace {

TEST(EventIds, TableAndUnknownValues)
{
    struct Case {
        uint32_t bit;
        uint32_t notify;
        const wchar_t* name;
    };
    const Case cases[] = {
        {1, 0x10002001, L"VESK_EVENT_ID_PROCESS"},
        {8, 0x10002004, L"VESK_EVENT_ID_FILEIO"},
        {2048, 0x10002011, L"VESK_EVENT_ID_EXPLOIT"},
        {32768, 0x10002016, L"VESK_EVENT_ID_INTEGRATION"},
        {0xFFFFFFFF, 0x10002FFF, L"VESK_EVENT_ID_SYSTEM_ALL"},
        {128, 0xFF001, L"VESK_EVENT_ID_UNKNOWN"},
        {3, 0xFF001, L"VESK_EVENT_ID_UNKNOWN"},
        {0, 0xFF001, L"VESK_EVENT_ID_UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventIdToNotifyId(c.bit), c.notify) << c.bit;
        EXPECT_EQ(std::wstring(EventIdToName(c.bit)), c.name) << c.bit;
    }
}

}  // namespace
