// The file-operation (RCM) interface: its state, the table that other
// plug-ins copy, and the open routine's choice between the two opens.
#include <cwchar>

#include "DriverTestSupport.h"

namespace {

class DriverRcm : public DriverHelperTest {
protected:
    void TearDown() override
    {
        g_bRcmEnabled = true;
        DriverHelperTest::TearDown();
    }
    QxStandinOpenCall LastOpen()
    {
        QxStandinOpenCall call{};
        QxStandin_GetLastOpen(&call);
        return call;
    }
    std::wstring TempFile()
    {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        // Named for this process: test programs run side by side in one prefix.
        return std::wstring(folder) + L"sarvock_rcm_test_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    }
};

TEST_F(DriverRcm, SwitchingOffAndOnOnlyMovesBetweenGoodAndDisabled)
{
    ASSERT_EQ(Helper().Initialize(), VESK_OK);
    EXPECT_EQ(Helper().RCMStatus(), VESK_OK);
    Helper().SetEnableRCM(false);
    EXPECT_EQ(Helper().RCMStatus(), VESK_E_RCM_DISABLED);
    EXPECT_TRUE(m_log.Contains(L"SetEnableRCM. bEnableRCM = 0,m_asRCMStatus = 0xe003005d"));
    RCM_API_TABLE copy{RCM_TABLE_VERSION, RCM_TABLE_MINOR_VERSION};
    EXPECT_EQ(Helper().CopyRCMData(&copy), VESK_E_RCM_DISABLED);
    Helper().SetEnableRCM(true);
    EXPECT_EQ(Helper().RCMStatus(), VESK_OK);

    QxStandin_SetFailure("InitializeTAPI", 629, 1);
    VESKSTATUS constructed = 0;
    CBraskSysEvtHelper stopped(&constructed, BinDir(), &m_platform);
    EXPECT_EQ(stopped.Initialize(), VESK_OK);
    EXPECT_EQ(stopped.RCMStatus(), VESK_E_DRIVER_STOP_MODE);
    stopped.SetEnableRCM(true);
    stopped.SetEnableRCM(false);
    EXPECT_EQ(stopped.RCMStatus(), VESK_E_DRIVER_STOP_MODE) << "a failed RCM stays failed";
}

TEST_F(DriverRcm, InitializationRetriesAReinitialisingDeviceAndNamesOtherErrors)
{
    // Error 1164 is tried again up to 10 more times, a second apart.
    struct Row {
        uint32_t failures;
        VESKSTATUS expected;
        uint32_t calls;
    } const rows[] = {
        {1, VESK_OK, 2},
        {9, VESK_OK, 10},
        {10, VESK_OK, 11},
        {11, 0xE003005C, 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failures);
        QxStandin_Reset();
        m_platform.pauses.clear();
        QxStandin_SetFailure("InitializeTAPI", 1164, row.failures);
        EXPECT_EQ(Helper().InitializeRCM(), row.expected);
        EXPECT_EQ(QxStandin_CallCount("InitializeTAPI"), row.calls);
        EXPECT_EQ(m_platform.pauses, std::vector<uint32_t>(row.calls - 1, 1000));
    }
    EXPECT_EQ(m_log.Count(L"call QXTAPI_InitializeTAPI() failure!, the Dorn driver requires reinitialization due "
                          L"to hardware errors."),
              1u);
    QxStandin_Reset();
    QxStandin_SetFailure("InitializeTAPI", 629, 1);
    EXPECT_EQ(Helper().InitializeRCM(), VESK_E_DRIVER_STOP_MODE);
    EXPECT_EQ(QxStandin_CallCount("InitializeTAPI"), 1u) << "no retry for another error";
    QxStandin_SetFailure("InitializeTAPI", 5, 1);
    EXPECT_EQ(Helper().InitializeRCM(), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(m_log.Contains(L"call QXTAPI_InitializeTAPI() failure!, GetLastError() = 0x5"));
}

// The RCM side is de-initialised unless its status is a failure other than
// being switched off.
TEST_F(DriverRcm, DeInitializationCallsOrdinal32UnlessRcmFailed)
{
    struct Row {
        const char* name;
        uint32_t reinitFailures;  // of the initialisation at start-up
        bool switchedOff;
        VESKSTATUS status;
        bool called;
    } const rows[] = {
        {"initialised", 0, false, VESK_OK, true},
        {"switched off", 0, true, 0xE003005D, true},
        {"needs reinitialisation", 11, false, 0xE003005C, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QxStandin_Reset();
        QxStandin_SetFailure("InitializeTAPI", 1164, row.reinitFailures);
        VESKSTATUS constructed = 0;
        CBraskSysEvtHelper helper(&constructed, BinDir(), &m_platform);
        ASSERT_EQ(helper.Initialize(), VESK_OK);
        helper.SetEnableRCM(!row.switchedOff);
        ASSERT_EQ(helper.RCMStatus(), row.status);
        EXPECT_EQ(helper.DeInitializeRCM(), row.called);
        EXPECT_EQ(QxStandin_CallCount("DeInitializeTAPI"), row.called ? 1u : 0u);
        EXPECT_EQ(helper.RCMStatus(), row.status) << "de-initialisation leaves the status";
    }
    EXPECT_TRUE(m_log.Contains(L"No need to uninit driver since m_asRCMStatus = 0xe003005c"));

    QxStandin_Reset();
    QxStandin_SetFailure("DeInitializeTAPI", 5, 1);
    VESKSTATUS constructed = 0;
    CBraskSysEvtHelper helper(&constructed, BinDir(), &m_platform);
    ASSERT_EQ(helper.Initialize(), VESK_OK);
    EXPECT_FALSE(helper.DeInitializeRCM());
    EXPECT_TRUE(m_log.Contains(L"call QXTAPI_DeInitializeTAPI() failure!, GetLastError() = 0x5"));
}

TEST_F(DriverRcm, CopyChecksTheVersionPairAndGivesTheWholeTable)
{
    ASSERT_EQ(Helper().Initialize(), VESK_OK);
    RCM_API_TABLE copy{RCM_TABLE_VERSION, RCM_TABLE_MINOR_VERSION};
    ASSERT_EQ(Helper().CopyRCMData(&copy), VESK_OK);
    EXPECT_EQ(copy.uiVersion, 104u);
    EXPECT_EQ(copy.uiMinorVersion, 64u);
    EXPECT_EQ(copy.pfCreateFile, &RcmCreateFile);
    EXPECT_NE(copy.pfPlainOpen, nullptr);
    EXPECT_NE(copy.pfRcmOpen, nullptr);
    // The stand-in's other file operations answer their own ordinal.
    auto ordinalOf = [](FARPROC slot) { return slot ? static_cast<uint32_t>(slot()) : 0u; };
    const std::vector<uint32_t> slots = {
        ordinalOf(copy.pfOrdinal40),         ordinalOf(copy.apfOrdinal69To76[0]), ordinalOf(copy.apfOrdinal69To76[1]),
        ordinalOf(copy.apfOrdinal69To76[2]), ordinalOf(copy.apfOrdinal69To76[3]), ordinalOf(copy.apfOrdinal69To76[4]),
        ordinalOf(copy.apfOrdinal69To76[5]), ordinalOf(copy.apfOrdinal69To76[6]), ordinalOf(copy.apfOrdinal69To76[7]),
        ordinalOf(copy.pfOrdinal79),         ordinalOf(copy.pfOrdinal82),         ordinalOf(copy.pfOrdinal83),
        ordinalOf(copy.pfOrdinal88)};
    EXPECT_EQ(slots, (std::vector<uint32_t>{40, 69, 70, 71, 72, 73, 74, 75, 76, 79, 82, 83, 88}));
    for (FARPROC reserved : copy.apfReserved)
        EXPECT_EQ(reserved, nullptr);

    RCM_API_TABLE wrongMinor{RCM_TABLE_VERSION, 63};
    EXPECT_EQ(Helper().CopyRCMData(&wrongMinor), VESK_E_INVALID_ARG);
    EXPECT_TRUE(m_log.Contains(L"Minor version error, should be win0x40 not win0x3f"));
    RCM_API_TABLE wrongVersion{103, RCM_TABLE_MINOR_VERSION};
    EXPECT_EQ(Helper().CopyRCMData(&wrongVersion), VESK_E_INVALID_ARG);
    EXPECT_TRUE(m_log.Contains(L"RCM function not support version : 0x67"));
    EXPECT_EQ(Helper().CopyRCMData(nullptr), VESK_E_INVALID_ARG);
    EXPECT_TRUE(m_log.Contains(L"NULL pointer checking: pDest = 0, pSource = 0x1"));
}

TEST_F(DriverRcm, OpenRoutineChoosesTheOpenAndFallsBackOnTheNamedErrors)
{
    const std::wstring path = TempFile();
    auto open = [&](const wchar_t* name, DWORD access) {
        HANDLE h = RcmCreateFile(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE && h != nullptr)
            CloseHandle(h);
        return h;
    };

    open(path.c_str(), GENERIC_WRITE);
    EXPECT_EQ(LastOpen().uiOrdinal, 39u);
    open(L"\\\\.\\C:", GENERIC_READ);
    EXPECT_EQ(LastOpen().uiOrdinal, 38u) << "a volume path takes the plain open";
    open(path.c_str(), 0xFFFFFFFF);
    EXPECT_EQ(LastOpen().uiOrdinal, 39u);
    EXPECT_EQ(LastOpen().uiDesiredAccess, GENERIC_READ);
    EXPECT_EQ(LastOpen().uiShareMode, static_cast<DWORD>(FILE_SHARE_READ));

    struct Fallback {
        DWORD error;
        bool plain;
    };
    for (const Fallback f : {Fallback{1, true}, Fallback{50, true}, Fallback{87, true}, Fallback{120, true},
                             Fallback{300, true}, Fallback{802, true}, Fallback{5, false}}) {
        QxStandin_SetFailure("RcmOpen", f.error, 1);
        const HANDLE h = open(path.c_str(), GENERIC_READ);
        EXPECT_EQ(LastOpen().uiOrdinal, f.plain ? 38u : 39u) << f.error;
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, f.plain) << f.error;
    }
    // Error 802 falls back as the oplock retry setting says; the common utility reads it once.

    g_bRcmEnabled = false;
    open(path.c_str(), GENERIC_READ);
    EXPECT_EQ(LastOpen().uiOrdinal, 38u);
    DeleteFileW(path.c_str());
}

TEST_F(DriverRcm, OpenRoutineAfterTheHelperIsGoneReturnsTheInvalidHandle)
{
    m_helper.reset();
    EXPECT_EQ(RcmCreateFile(TempFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    g_bRcmEnabled = false;
    EXPECT_EQ(RcmCreateFile(TempFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

}  // namespace
