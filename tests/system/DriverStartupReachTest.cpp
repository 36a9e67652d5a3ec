// Driver start-up through the exports: a helper library that does not come
// up at the first initialisation is recovered, or its drivers reinstalled, by
// the platform's installation library, and start-up goes on or stops with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CommonPluginInterface.h"
#include "ComponentInfoStandin.h"
#include "DemoScenario.h"
#include "InstallStandin.h"
#include "SystemFixture.h"
#include "VeskModule.h"

namespace {

constexpr QXCESTATUS kUnsuccessful = 0xE0000001;
constexpr QXCESTATUS kOtherFailure = 0xE0000005;
constexpr uint32_t kDornComponentId = 0x48000241;
constexpr uint32_t kAlways = 0xFFFFFFFF;

TEST(DriverStartupReach, AHelperThatDoesNotComeUpIsRecoveredOrItsDriversReinstalled)
{
    struct Row {
        const char* name;
        uint32_t initializeFailures;  // of the first initialisations
        QXCESTATUS initializeStatus;
        bool serviceStopped;
        bool reinstallRequired;
        VESKSTATUS uninstallResult;
        bool initialized;  // the library is initialised in the end
        uint32_t recoveries, uninstalls, installs;
    } const rows[] = {
        {"ready at once", 0, 0, false, false, VESK_OK, true, 0, 0, 0},
        {"the running service initialises the second time", 1, kUnsuccessful, false, false, VESK_OK, true, 0, 0, 0},
        {"the stopped service's file is put back", 1, kUnsuccessful, true, false, VESK_OK, true, 1, 0, 0},
        {"the drivers are reinstalled", 2, kUnsuccessful, false, true, VESK_OK, true, 0, 1, 1},
        {"the reinstall needs a reboot", kAlways, kOtherFailure, false, true, VESK_S_REBOOT_TO_UNINSTALL, false, 0, 1,
         0},
        {"nothing helps", kAlways, kOtherFailure, false, false, VESK_OK, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostStandin_Reset();
        QxStandin_Reset();
        InstallStandin_Reset();
        ComponentInfoStandin_Reset();
        ComponentInfoStandin_AddComponent(9, 934, L"Sarvock");
        if (row.initializeFailures)
            QxStandin_SetFailure("InitializeEx", row.initializeStatus, row.initializeFailures);
        if (row.serviceStopped)
            InstallStandin_SetServiceState(SERVICE_STOPPED, 0x435, VESK_OK);
        if (row.reinstallRequired)
            QxStandin_SetFailure("IntegrityCheck", QXCE_E_REINSTALL_REQUIRED, 1);
        InstallStandin_SetWrapperResults(VESK_OK, row.uninstallResult, VESK_OK);

        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        HostStandinPlugin plugin{};
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        const bool started = Succeeded(plugin.pfInitialize(HostStandin_Table()));
        EXPECT_EQ(QxStandin_IsInitialized() != 0, row.initialized);
        InstallStandinActions actions{};
        InstallStandin_GetActions(&actions);
        EXPECT_EQ(actions.uiRecoveries, row.recoveries);
        if (row.recoveries)
            EXPECT_EQ(actions.uiLastComponentId, kDornComponentId);
        EXPECT_EQ(actions.uiUninstalls, row.uninstalls);
        EXPECT_EQ(actions.uiInstalls, row.installs);
        if (started) {
            plugin.pfPreUninitialize();
            plugin.pfUninitialize();
        }
        HostStandin_UnloadPlugin(&plugin);
        QxStandin_SetFailure("InitializeEx", 0, 0);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
    }
}

}  // namespace
