// Binding of the helper library, status translation and tear-down.
#include "DriverTestSupport.h"

namespace {

TEST(DriverBinding, ConstructionStatusFollowsWhatTheFolderHolds)
{
    struct Case {
        const wchar_t* folder;
        VESKSTATUS expected;
        const wchar_t* line;
    };
    const Case cases[] = {
        {L"", VESK_S_HELPER_BOUND, nullptr},
        {L"\\qxsysevt-nocheck", VESK_S_HELPER_BOUND, L"No report check api"},
        {L"\\qxsysevt-partial", VESK_E_HELPER_EXPORT_MISSING, L"Get dorn function pointer failed"},
        {L"\\no-such-folder", VESK_E_INVALID_ARG, L"construct BraskHelper base failed. asStatus = 0xe0030015"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "folder " << testing::PrintToString(std::wstring(c.folder)));
        LogCapture log(1);
        RecordingPlatform platform;
        VESKSTATUS status = 0;
        CBraskSysEvtHelper helper(&status, BinDir() + c.folder, &platform);
        EXPECT_EQ(status, c.expected);
        if (c.line)
            EXPECT_TRUE(log.Contains(c.line));
    }
}

TEST(DriverBinding, PartialLibraryKeepsWhatItFoundAndTheFullOneReadsItsVersion)
{
    RecordingPlatform platform;
    VESKSTATUS status = 0;
    CBraskSysEvtHelper partial(&status, BinDir() + L"\\qxsysevt-partial", &platform);
    EXPECT_EQ(partial.Api().pfInitializeEx, nullptr);
    EXPECT_NE(partial.Api().pfStartExecute, nullptr);

    CBraskSysEvtHelper full(&status, BinDir(), &platform);
    const uint32_t* version = full.HelperFileVersion();
    // The stand-in's file version is 8.50.1.2: major, minor, then low and high
    // words of the least significant half.
    EXPECT_EQ(version[0], 8u);
    EXPECT_EQ(version[1], 50u);
    EXPECT_EQ(version[2], 2u);
    EXPECT_EQ(version[3], 1u);
    EXPECT_EQ(full.RCMStatus(), VESK_S_HELPER_BOUND);
}

TEST(DriverBinding, TranslationTable)
{
    LogCapture log(1);
    const std::pair<QXCESTATUS, VESKSTATUS> cases[] = {
        {0x20000000, 0x20FF0000}, {0x60000001, 0x60030000}, {0x60000003, 0x60030002}, {0x60090001, 0x6003004C},
        {0xE0090001, 0xE003004D}, {0xE0090002, 0xE0030062}, {0xE0000001, 0xE003001E}, {0xE0000002, 0xE0030020},
        {0xE0000004, 0xE0030021}, {0xE000000C, 0xE0030029}, {0xE000000D, 0xE0030030}, {0xE000000E, 0xE0030031},
        {0xE0000019, 0xE003003C}, {0xE0000020, 0xE003003D}, {0xE0000021, 0xE0030044}, {0xE0000022, 0xE0030046},
        {0xE0000026, 0xE003004A}, {0xE0000031, 0xE0030055}, {0xE0000037, 0xE003005B}, {0xE0000038, 0xE003005E},
        {0xE000003B, 0xE0030061}, {0xE0000003, 0xE0FF0001}, {0xE000001A, 0xE0FF0001}, {0xE000001F, 0xE0FF0001},
        {0xE0000027, 0xE0FF0001}, {0xE0000030, 0xE0FF0001}, {0x20000001, 0xE0FF0001}, {0x60000000, 0xE0FF0001},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(CBraskSysEvtHelper::TranslateStatus(input), expected) << std::hex << input;
    EXPECT_TRUE(log.Contains(L"Invalid parameter 0xe0000027"));
}

class DriverTearDown : public DriverHelperTest {};

TEST_F(DriverTearDown, StopsTheServiceOnlyAfterAStoppedFlowAndASuccessfulDeInitialize)
{
    ASSERT_EQ(Helper().StartExecute(), VESK_OK);
    ASSERT_EQ(Helper().StopExecute(), VESK_OK);

    QxStandin_SetFailure("DeInitialize", 0xE0000001, 1);
    EXPECT_EQ(Helper().DeInitialize(), VESK_E_HELPER_CALL_FAILED);
    EXPECT_NE(Helper().Api().pfStartExecute, nullptr) << "a failed de-initialisation keeps the table";
    Helper().StopDriver();
    EXPECT_TRUE(m_platform.calls.empty());

    EXPECT_EQ(Helper().DeInitialize(), VESK_OK);
    EXPECT_TRUE(m_log.Contains(L"BraskHelperDeInitialize, status=20000000"));
    EXPECT_EQ(Helper().Api().pfStartExecute, nullptr);
    EXPECT_EQ(Helper().StartExecute(), VESK_E_HELPER_CALL_FAILED);
    Helper().StopDriver();
    EXPECT_TRUE(m_log.Contains(L"Stop Dorn driver."));
    EXPECT_EQ(m_platform.calls, std::vector<std::wstring>{L"stop qxdorn"});
}

TEST_F(DriverTearDown, NotStopDornDriverLogsTheStopButLeavesTheService)
{
    PrivateHklm::SetDword(L"SOFTWARE\\Orlith\\VESK", L"NotStopDornDriver", 1);
    VESKSTATUS status = 0;
    CBraskSysEvtHelper helper(&status, BinDir(), &m_platform);
    EXPECT_FALSE(helper.AllowToStopDornDriver());
    EXPECT_TRUE(m_log.Contains(L"bAllowToStopDornDriver = false. Not allow to stop dorn driver."));
    helper.StopExecute();
    EXPECT_EQ(helper.DeInitialize(), VESK_OK);
    helper.StopDriver();
    EXPECT_TRUE(m_log.Contains(L"Stop Dorn driver."));
    EXPECT_TRUE(m_platform.calls.empty());
}

TEST_F(DriverTearDown, DeInitializeWhileUnavailableCallsNothing)
{
    Helper().m_bDriverUnavailable = true;
    EXPECT_EQ(Helper().DeInitialize(), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("DeInitialize"), 0u);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand"), 0u);
}

}  // namespace
