// The configuration file: applied when its version differs from the driver's
// registry record, which the stand-in driver writes when it applies the file,
// so that a restart finds them equal.
#include <fstream>

#include "DriverTestSupport.h"

namespace {

class VersionedHelper : public CBraskSysEvtHelper {
public:
    using CBraskSysEvtHelper::CBraskSysEvtHelper;
    void SetHelperVersion(uint32_t major, uint32_t minor)
    {
        m_aulHelperFileVersion[0] = major;
        m_aulHelperFileVersion[1] = minor;
    }
};

class DriverConfigFile : public DriverHelperTest {
protected:
    void SetUp() override
    {
        DriverHelperTest::SetUp();
        WriteConfig("1.2.3");
    }
    void TearDown() override
    {
        DeleteFileW(ConfigPath().c_str());
        DriverHelperTest::TearDown();
    }
    static std::wstring ConfigPath() { return BinDir() + L"\\qxcomm.cfg"; }
    static void WriteConfig(const char* version)
    {
        std::ofstream(ConfigPath().c_str()) << "Version=" << version << "\n";
    }
};

TEST_F(DriverConfigFile, AppliedOnceThenARestartFindsItCurrentUntilItChanges)
{
    {
        RecordingPlatform platform;
        VESKSTATUS constructed = 0;
        CBraskSysEvtHelper helper(&constructed, BinDir(), &platform);
        EXPECT_EQ(helper.Initialize(), VESK_OK);
        EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"stop qxdorn", L"start qxdorn"}));
        EXPECT_TRUE(m_log.Contains(L"Open DRIVER_CONFIG_REG_PATH registry failed. error code = 0x2"));
        EXPECT_TRUE(m_log.Contains(L"The version of config file (qxcomm.cfg) is 0x1.0x2.0x3"));
        EXPECT_TRUE(m_log.Contains(L"Dorn driver version = 0x8.0x32.0x2"));
    }
    {
        RecordingPlatform platform;
        VESKSTATUS constructed = 0;
        CBraskSysEvtHelper restarted(&constructed, BinDir(), &platform);
        EXPECT_EQ(restarted.NeedToSetConfig(), VESK_OK);
        EXPECT_TRUE(m_log.Contains(L"RegConfigVersion = 0x1.0x2.0x3"));
        EXPECT_EQ(restarted.Initialize(), VESK_OK);
        EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"start qxdorn"});
    }
    for (const char* changed : {"1.2.4", "1.3.3", "2.2.3"}) {
        WriteConfig(changed);
        VESKSTATUS constructed = 0;
        CBraskSysEvtHelper helper(&constructed, BinDir(), &m_platform);
        EXPECT_EQ(helper.NeedToSetConfig(), VESK_S_DRIVER_CONFIG_REQUIRED) << changed;
    }
}

// The file is applied at start-up; the service is stopped first only while
// the setting allows it, and is started in every case.
TEST_F(DriverConfigFile, AppliedAtStartUpWithoutAStopWhenTheServiceMayNotBeStopped)
{
    PrivateHklm::SetDword(L"SOFTWARE\\Orlith\\VESK", L"NotStopDornDriver", 1);
    RecordingPlatform platform;
    VESKSTATUS constructed = 0;
    CBraskSysEvtHelper helper(&constructed, BinDir(), &platform);
    EXPECT_EQ(helper.Initialize(), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:4"), 1u);
    // The file's path, without its terminator.
    uint32_t command = 0;
    uint64_t size = 0;
    wchar_t sent[MAX_PATH] = {};
    QxStandin_GetLastCommand(&command, &size, reinterpret_cast<uint8_t*>(sent), sizeof sent - sizeof(wchar_t));
    EXPECT_EQ(command, 4u);
    EXPECT_EQ(size, ConfigPath().size() * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(sent), ConfigPath());
    EXPECT_TRUE(m_log.Contains(L"Set driver config and start Dorn driver."));
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"start qxdorn"});
}

TEST_F(DriverConfigFile, NewHelperLibrariesNeedNoFile)
{
    const std::pair<uint32_t, uint32_t> versions[] = {{8, 55}, {8, 60}, {9, 0}};
    for (const auto& [major, minor] : versions) {
        VESKSTATUS constructed = 0;
        VersionedHelper helper(&constructed, BinDir(), &m_platform);
        helper.SetHelperVersion(major, minor);
        EXPECT_EQ(helper.NeedToSetConfig(), VESK_OK);
    }
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:3"), 0u);
    EXPECT_TRUE(m_log.Contains(L"qxcomm.cfg is NOT required, skip configuration"));
    VESKSTATUS constructed = 0;
    VersionedHelper older(&constructed, BinDir(), &m_platform);
    older.SetHelperVersion(8, 54);
    EXPECT_EQ(older.NeedToSetConfig(), VESK_S_DRIVER_CONFIG_REQUIRED);
}

TEST_F(DriverConfigFile, VersionTextAndMissingFile)
{
    std::wstring version = L"unchanged";
    EXPECT_EQ(Helper().GetDriverConfigVersion(version), VESK_OK);
    EXPECT_EQ(version, L"1.2.3");
    uint32_t command = 0;
    uint64_t size = 0;
    wchar_t sent[MAX_PATH + 1] = {};
    QxStandin_GetLastCommand(&command, &size, reinterpret_cast<uint8_t*>(sent), sizeof sent - sizeof(wchar_t));
    EXPECT_EQ(command, 3u);
    EXPECT_EQ(size, ConfigPath().size() * sizeof(wchar_t)) << "the path's bytes without a terminator";
    EXPECT_EQ(std::wstring(sent), ConfigPath());
    DeleteFileW(ConfigPath().c_str());
    version = L"unchanged";
    EXPECT_EQ(Helper().GetDriverConfigVersion(version), VESK_E_HELPER_FILE_NOT_FOUND);
    EXPECT_EQ(version, L"unchanged");
    EXPECT_TRUE(m_log.Contains(L"Get config file attributes failed, error = 0x2"));
    EXPECT_EQ(Helper().SetDriverConfig(), VESK_E_HELPER_FILE_NOT_FOUND);
}

TEST_F(DriverConfigFile, UpdateRestartsOrAppliesAsTheServiceMayBeStopped)
{
    EXPECT_EQ(Helper().UpdateDriverConfig(), VESK_S_RESTART_TO_UPDATE_CONFIG);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:4"), 0u);

    PrivateHklm::SetDword(L"SOFTWARE\\Orlith\\VESK", L"NotStopDornDriver", 1);
    VESKSTATUS constructed = 0;
    CBraskSysEvtHelper pinned(&constructed, BinDir(), &m_platform);
    QxStandin_SetFailure("ExecuteCommand:4", 0xE0000001, 1);
    EXPECT_EQ(pinned.UpdateDriverConfig(), VESK_OK);
    EXPECT_TRUE(m_log.Contains(L"SYS_CMD_SET_DRIVER_CONFIG_REG failed! QXCESTATUS = 0xe0000001"));
    EXPECT_TRUE(m_log.Contains(L"set driver config failed. But update still success"));
    EXPECT_EQ(pinned.UpdateDriverConfig(), VESK_S_CONFIG_SET_REBOOT_REQUIRED);
    EXPECT_EQ(pinned.UpdateDriverConfig(), VESK_OK) << "applied: the versions now agree";
}

}  // namespace
