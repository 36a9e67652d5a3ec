// Driver start-up run against the stand-in library and installation library
// through each of its ends.
#include <functional>

#include "ComponentInfoStandin.h"
#include "DriverTestSupport.h"
#include "InstallStandin.h"

namespace {

struct StartupCase {
    const char* name;
    std::function<void(RecordingPlatform&)> arrange;
    VESKSTATUS expectedStatus;
    bool expectedUnavailable;
    VESKSTATUS expectedRcm;
    const wchar_t* expectedLine;
    std::vector<std::wstring> expectedServiceCalls;
    uint32_t expectedRecoveries;
    uint32_t expectedInstalls;
};

class DriverStartup : public DriverHelperTest {
protected:
    void SetUp() override
    {
        InstallStandin_Reset();
        ComponentInfoStandin_Reset();
        ComponentInfoStandin_AddComponent(9, 934, L"Sarvock");
        DriverHelperTest::SetUp();
    }
};

TEST_F(DriverStartup, EachEndOfStartUp)
{
    const StartupCase cases[] = {
        {"ready", [](RecordingPlatform&) {}, VESK_OK, false, VESK_OK, nullptr, {L"start qxdorn"}, 0, 0},
        {"stop mode",
         [](RecordingPlatform&) { QxStandin_SetFailure("InitializeEx", QXCE_E_STOP_MODE, 0xFFFFFFFF); },
         VESK_OK,
         true,
         VESK_E_DRIVER_STOP_MODE,
         L"Dorn is in Stop Mode!",
         {L"start qxdorn"},
         0,
         0},
        {"stopped by crash-loop prevention",
         [](RecordingPlatform& platform) {
             QxStandin_SetFailure("InitializeEx", 0xE0000001, 0xFFFFFFFF);
             platform.stoppedByBlp = true;
         },
         VESK_OK,
         true,
         VESK_E_DRIVER_STOP_MODE,
         L"Dorn is in BSOD loop prevention!",
         {L"start qxdorn", L"blp check"},
         0,
         0},
        {"recovered: the service was down and its file is put back",
         [](RecordingPlatform&) {
             QxStandin_SetFailure("InitializeEx", 0xE0000001, 1);
             InstallStandin_SetServiceState(SERVICE_STOPPED, 0x435, VESK_OK);
         },
         VESK_OK,
         false,
         VESK_OK,
         L"[Unexpected] Dorn drivers not running!! QXDORN status=0x1, err=0x435",
         {L"start qxdorn", L"blp check", L"stop qxdorn", L"start qxdorn"},
         1,
         0},
        {"running service: straight to a second initialisation",
         [](RecordingPlatform&) { QxStandin_SetFailure("InitializeEx", 0xE0000001, 1); },
         VESK_OK,
         false,
         VESK_OK,
         nullptr,
         {L"start qxdorn", L"blp check"},
         0,
         0},
        {"reinstalled",
         [](RecordingPlatform&) {
             QxStandin_SetFailure("InitializeEx", 0xE0000001, 2);
             QxStandin_SetFailure("IntegrityCheck", QXCE_E_REINSTALL_REQUIRED, 1);
         },
         VESK_OK,
         false,
         VESK_OK,
         L"QXSYSEVT_IntegrityCheck() returns: 0x20000000",
         {L"start qxdorn", L"blp check", L"blp check", L"start qxdorn"},
         0,
         1},
        {"reinstall needs a reboot",
         [](RecordingPlatform&) {
             QxStandin_SetFailure("InitializeEx", 0xE0000005, 0xFFFFFFFF);
             QxStandin_SetFailure("IntegrityCheck", QXCE_E_REINSTALL_REQUIRED, 1);
             InstallStandin_SetWrapperResults(VESK_OK, VESK_S_REBOOT_TO_UNINSTALL, VESK_OK);
         },
         VESK_E_REINSTALL_NEEDS_REBOOT,
         false,
         VESK_E_REINSTALL_NEEDS_REBOOT,
         L"Cannot reinstall drivers because reboot is required to uninstall drivers.",
         {L"start qxdorn", L"blp check", L"blp check", L"start qxdorn"},
         0,
         0},
        {"failed",
         [](RecordingPlatform&) { QxStandin_SetFailure("InitializeEx", 0xE0000005, 0xFFFFFFFF); },
         0xE0030022,
         false,
         0xE0030022,
         L"QXSYSEVT_InitializeEx() returns: 0xe0000005",
         {L"start qxdorn", L"blp check", L"blp check"},
         0,
         0},
        {"failed: the service is down and its file cannot be put back",
         [](RecordingPlatform&) {
             QxStandin_SetFailure("InitializeEx", 0xE0000005, 0xFFFFFFFF);
             InstallStandin_SetServiceState(SERVICE_STOPPED, 0, VESK_OK);
             InstallStandin_SetRecoveryResult(VESK_E_NOT_INITIALIZED);
         },
         VESK_E_HELPER_CALL_FAILED,
         false,
         VESK_E_HELPER_CALL_FAILED,
         L"RecoveryDriverFile() failed!",
         {L"start qxdorn", L"blp check"},
         1,
         0},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        QxStandin_Reset();
        InstallStandin_Reset();
        m_log.Clear();
        RecordingPlatform platform;
        c.arrange(platform);
        VESKSTATUS constructed = 0;
        CBraskSysEvtHelper helper(&constructed, BinDir(), &platform);
        ASSERT_EQ(constructed, VESK_S_HELPER_BOUND);

        EXPECT_EQ(helper.Initialize(), c.expectedStatus);
        EXPECT_EQ(helper.IsDriverUnavailable(), c.expectedUnavailable);
        EXPECT_EQ(helper.RCMStatus(), c.expectedRcm);
        EXPECT_EQ(QxStandin_LastInitializeVersion(), 0x10003u);
        EXPECT_EQ(QxStandin_LastIntegrityKind(), QxStandin_CallCount("IntegrityCheck") ? 1u : 0u);
        if (c.expectedLine)
            EXPECT_TRUE(m_log.Contains(c.expectedLine)) << testing::PrintToString(std::wstring(c.expectedLine));
        EXPECT_EQ(platform.calls, c.expectedServiceCalls);
        InstallStandinActions actions{};
        InstallStandin_GetActions(&actions);
        EXPECT_EQ(actions.uiRecoveries, c.expectedRecoveries);
        EXPECT_EQ(actions.uiInstalls, c.expectedInstalls);
        if (c.expectedRecoveries)
            EXPECT_EQ(actions.uiLastComponentId, 0x48000241u);
        EXPECT_TRUE(m_log.Contains(L"==> CBraskSysEvtHelper::Initialize,"));
        if (c.expectedUnavailable)
            EXPECT_EQ(helper.StartExecute(), VESK_E_HELPER_CALL_FAILED) << "an unavailable driver is never called";
    }
}

TEST_F(DriverStartup, MissingInitializeSkipsRecoveryAndRepair)
{
    RecordingPlatform platform;
    VESKSTATUS constructed = 0;
    CBraskSysEvtHelper partial(&constructed, BinDir() + L"\\qxsysevt-partial", &platform);
    EXPECT_EQ(partial.Initialize(), VESK_E_HELPER_CALL_FAILED);
    InstallStandinActions actions{};
    InstallStandin_GetActions(&actions);
    EXPECT_EQ(actions.uiRecoveries, 0u);
    EXPECT_FALSE(m_log.Contains(L"QXSYSEVT_IntegrityCheck() returns"));
}

TEST_F(DriverStartup, NotStopDornDriverOnlyStartsOnRestart)
{
    PrivateHklm::SetDword(L"SOFTWARE\\Orlith\\VESK", L"NotStopDornDriver", 1);
    QxStandin_SetFailure("InitializeEx", 0xE0000001, 1);
    InstallStandin_SetServiceState(SERVICE_STOPPED, 0, VESK_OK);
    RecordingPlatform platform;
    VESKSTATUS constructed = 0;
    CBraskSysEvtHelper helper(&constructed, BinDir(), &platform);
    EXPECT_EQ(helper.Initialize(), VESK_OK);
    EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"start qxdorn", L"blp check", L"start qxdorn"}));
}

TEST_F(DriverStartup, ReinstallStopsAtEachFailingStep)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        VESKSTATUS expected;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"no installed folder", [] { InstallStandin_SetInstalledFolder(nullptr); }, VESK_E_NOT_INITIALIZED,
         L"Failed to get VESK installed folder."},
        {"component info fails", [] { ComponentInfoStandin_SetInitializeResult(0xE0FF0031); }, 0xE0FF0031,
         L"Failed to initialize componentInfoHelper. asRet = 0xe0ff0031"},
        {"component missing", [] { ComponentInfoStandin_Reset(); }, VESK_E_NOT_INITIALIZED,
         L"Failed to find the component info entry of Sarvock"},
        {"installer fails", [] { InstallStandin_SetWrapperResults(0xE01A0001, VESK_OK, VESK_OK); }, 0xE01A0001,
         L"driverWrapper.Initialize() fail, asRet = 0xe01a0001"},
        {"install fails", [] { InstallStandin_SetWrapperResults(VESK_OK, VESK_OK, 0xE01A0004); }, 0xE01A0004,
         L"driverWrapper.DoAction(INSTALL) fail, asRet = 0xe01a0004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QxStandin_Reset();
        InstallStandin_Reset();
        ComponentInfoStandin_Reset();
        ComponentInfoStandin_AddComponent(9, 934, L"Sarvock");
        c.arrange();
        QxStandin_SetFailure("InitializeEx", 0xE0000005, 0xFFFFFFFF);
        QxStandin_SetFailure("IntegrityCheck", QXCE_E_REINSTALL_REQUIRED, 1);
        RecordingPlatform platform;
        VESKSTATUS constructed = 0;
        CBraskSysEvtHelper helper(&constructed, BinDir(), &platform);
        EXPECT_EQ(helper.Initialize(), c.expected);
        EXPECT_TRUE(m_log.Contains(c.line));
    }
}

}  // namespace
