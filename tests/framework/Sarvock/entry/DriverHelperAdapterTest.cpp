// The driver helper as the entry layer drives it, over the helper-library stand-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "DriverHelperAdapter.h"
#include "PrivateHklm.h"
#include "QxSysEvtStandin.h"

namespace {

// Post-initialisation hands the server's share names over; they are recorded
// only while the helper's redirection status is not negative.
TEST(DriverHelperAdapterTest, ServerSharesAreRecordedOnlyWhileTheHelperIsHealthy)
{
    struct Row {
        const char* name;
        bool bInitialisedBefore;  // false: the status is still the positive "bound" of construction
        bool bDisabledWhileAdding;
        uint8_t expectedNotShared;
    };
    const Row rows[] = {
        {"healthy", true, false, 0},
        {"redirection switched off", true, true, 1},
        {"bound, not initialised yet", false, false, 0},
    };
    const std::wstring multiString = std::wstring(L"Path=C:\\Data") + L'\0' + L'\0';
    for (const Row& row : rows) {
        PrivateHklm hklm;
        ASSERT_TRUE(hklm.Ready());
        hklm.WriteRaw(L"SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares", L"Data", REG_MULTI_SZ,
                      multiString.data(), static_cast<DWORD>(multiString.size() * sizeof(wchar_t)));
        QxStandin_Reset();
        VESKSTATUS constructed = 0;
        CDriverHelperAdapter adapter(&constructed, CBraskHelper::OwnModuleDir());
        if (row.bInitialisedBefore)
            ASSERT_EQ(adapter.Initialize(), VESK_OK) << row.name;
        if (row.bDisabledWhileAdding)
            adapter.SetEnableRCM(false);
        adapter.AddServerShares({L"Data"});
        if (!row.bInitialisedBefore)
            ASSERT_EQ(adapter.Initialize(), VESK_OK) << row.name;
        adapter.SetEnableRCM(true);
        adapter.Helper().OverrideCheckSharePath(true);  // the check runs on one system version only
        uint8_t notShared = 0;                          // the caller clears it; only "not shared" is written
        EXPECT_EQ(adapter.CheckNonSharedPath(L"C:\\Data\\x.txt", &notShared), VESK_OK) << row.name;
        EXPECT_EQ(notShared, row.expectedNotShared) << row.name;
        adapter.DeInitialize();
    }
    QxStandin_Reset();
}

}  // namespace
