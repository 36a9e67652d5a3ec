// The ten exports as a host finds them in the shipped library.
#include <gtest/gtest.h>

#include "CommonPluginInterface.h"
#include "DemoScenario.h"
#include "PluginExports.h"
#include "PrivateHklm.h"
#include "SystemFixture.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

class PluginExportsTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        QxStandin_Reset();
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
    }
    void TearDown() override { HostStandin_UnloadPlugin(&plugin); }

    HostStandinPlugin plugin{};
};

TEST_F(PluginExportsTest, AnswerBeforeStartUp)
{
    EXPECT_EQ(plugin.pfQueryInterface(SARVOCK_INTERFACE_ID), nullptr);
    EXPECT_EQ(plugin.pfQueryInterface(200010), nullptr);
    EXPECT_EQ(plugin.pfGetModuleID(), SARVOCK_MODULE_ID);
    plugin.pfGetModuleVersion(nullptr);
    uint32_t version[3] = {};
    plugin.pfGetModuleVersion(version);
    EXPECT_EQ(version[0], 6u);
    EXPECT_EQ(version[1], 6u);
    EXPECT_EQ(version[2], 6764u);
    EXPECT_EQ(plugin.pfRelease(), VESK_OK);

    uint8_t in = 0x5A, out = 0xA5;
    EXPECT_EQ(plugin.pfCallFunc(nullptr, NOTIFY_ID_SYSTEM_EVENT, &in, &out), VESK_E_NO_INTERFACE_OBJECT);
    EXPECT_EQ(in, 0x5A);
    EXPECT_EQ(out, 0xA5);
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_SHUTDOWN_QUERY, nullptr, nullptr), VESK_I_SHUTDOWN_DONE);
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_E_PLUGIN_INIT_FAILED);
    EXPECT_EQ(plugin.pfUninitialize(), VESK_E_PLUGIN_NOT_RUNNING);
    EXPECT_FALSE(QxStandin_IsInitialized());
}

// The interface object's table as a host compiled elsewhere calls it.
TEST_F(PluginExportsTest, InterfaceObjectAfterStartUp)
{
    HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
    ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
    ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    ASSERT_NE(object, nullptr);
    using SlotId = uint32_t (*)(ICommonPluginInterface*);
    void* const* table = *reinterpret_cast<void* const* const*>(object);
    EXPECT_EQ(reinterpret_cast<SlotId>(table[1])(object), SARVOCK_MODULE_ID);
    EXPECT_EQ(reinterpret_cast<SlotId>(table[2])(object), SARVOCK_INTERFACE_ID);
    EXPECT_EQ(plugin.pfCallFunc(object, 0xACB6, nullptr, nullptr), VESK_E_UNKNOWN_FUNCTION_ID);
    EXPECT_TRUE(QxStandin_IsInitialized());

    // A second start tears the first down and fails.
    EXPECT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_E_PLUGIN_INIT_FAILED);
    EXPECT_EQ(plugin.pfQueryInterface(SARVOCK_INTERFACE_ID), nullptr);
    EXPECT_EQ(plugin.pfUninitialize(), VESK_E_PLUGIN_NOT_RUNNING);
}

// A helper library that cannot be bound ends start-up, and the next start fails alike.
TEST_F(PluginExportsTest, StartUpWithoutAUsableHelperLibrary)
{
    QxStandin_SetFailure("InitializeEx", 0xE0000001, 0xFFFFFFFF);
    HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
    EXPECT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_E_PLUGIN_INIT_FAILED);
    EXPECT_EQ(plugin.pfQueryInterface(SARVOCK_INTERFACE_ID), nullptr);
    EXPECT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_E_PLUGIN_INIT_FAILED);
    QxStandin_SetFailure("InitializeEx", 0, 0);
}

// A driver that the crash-loop prevention stopped is no failed start: the
// plug-in runs without kernel events, and the prevention's own commands reach
// the driver through the helper that start-up made.
TEST_F(PluginExportsTest, StartUpWithTheDriverStoppedByCrashLoopPrevention)
{
    const PrivateHklm machine;  // the prevention keeps the drivers' status there
    ASSERT_TRUE(machine.Ready());
    QxStandin_SetDriverStatusDocument(R"({"status":[{"driver_name":"qxdorn.sys","driver_version":"1","fail_count":3,)"
                                      R"("driver_service_status":"STOPPED","stop_code":1}]})");
    QxStandin_SetFailure("InitializeEx", 0xE0000001, 0xFFFFFFFF);
    HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
    ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
    ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    ASSERT_NE(object, nullptr);
    RCM_API_TABLE table{};
    table.uiVersion = RCM_TABLE_VERSION;
    table.uiMinorVersion = RCM_TABLE_MINOR_VERSION;
    EXPECT_EQ(plugin.pfCallFunc(object, CMD_COPY_RCM_DATA, nullptr, &table), VESK_E_DRIVER_STOP_MODE);

    const uint32_t resets = QxStandin_CallCount("ExecuteCommand:9");
    plugin.pfCallFunc(object, CMD_RESET_BLP_FAILURE_COUNT, nullptr, nullptr);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:9"), resets + 1);
    EXPECT_EQ(plugin.pfUninitialize(), VESK_OK);
    QxStandin_SetFailure("InitializeEx", 0, 0);
}

// The shut-down event's name is taken by another kind of object: the plug-in
// runs without its shut-down monitor, and its tear-down still runs the
// monitor's steps: the suspended processes are resumed and the flow stopped.
TEST_F(PluginExportsTest, TearDownWithoutTheShutdownEvent)
{
    wchar_t name[20] = {};
    _snwprintf_s(name, _countof(name), _TRUNCATE, L"QX_%d_SSH", static_cast<int>(GetCurrentProcessId()));
    HANDLE squatter = CreateMutexW(nullptr, FALSE, name);
    ASSERT_TRUE(squatter);
    // The system information utility, which resumes the processes it suspended for inspection.
    const uint64_t sysInfo = MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO);
    HostStandin_AddPlugin(
        sysInfo, [](void*, uint32_t, void*, void*) -> VESKSTATUS { return VESK_E_NOT_SUPPORTED; }, nullptr);
    HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
    ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
    ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(plugin.pfCallFunc(object, NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    ASSERT_TRUE(QxStandin_IsFlowStarted());
    const uint32_t stops = QxStandin_CallCount("StopExecute");
    EXPECT_EQ(plugin.pfUninitialize(), VESK_OK);
    EXPECT_EQ(HostStandin_CallCount(sysInfo, SYSINFO_CMD_RESUME_MONITORED_PROCESSES), 1u);
    EXPECT_EQ(QxStandin_CallCount("StopExecute"), stops + 1);
    EXPECT_FALSE(QxStandin_IsFlowStarted());
    EXPECT_FALSE(QxStandin_IsInitialized());
    CloseHandle(squatter);
}

}  // namespace
