// The process bookkeeping through the plug-in's exports: a process that another
// plug-in registered is announced to the command manager when it ends, and only
// that process.
#include <gtest/gtest.h>

#include "DemoScenario.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr uint32_t kProcessTerminate = 9;

class ProcessBookkeeping : public testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin);
        ASSERT_TRUE(failure.empty()) << std::string(failure.begin(), failure.end());
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override { StopDemoPlugin(plugin); }

    VESKSTATUS Call(uint32_t functionId, uint32_t pid) { return plugin.pfCallFunc(object, functionId, &pid, nullptr); }
    // A blocking process-end report of the driver, answered and released.
    void EndProcess(uint32_t pid)
    {
        QxStandinEvent event{};
        event.uiClass = QXSYSEVT_CLASS_REPORT;
        event.report.ulSize = sizeof(EVENT_REPORT);
        event.report.ulDataOffset = sizeof(EVENT_REPORT);
        event.report.ulEventType = VESK_EVENT_ID_PROCESS;
        event.report.ulEventFlags = EVENT_FLAG_BLOCKING;
        event.report.ulProcessId = 4;
        event.report.process.ObjectProcId = pid;
        event.report.process.ulOperation = kProcessTerminate;
        QxStandinOutcome outcome{};
        ASSERT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
        EXPECT_EQ(outcome.uiAnswerCount, 1u);
    }
    static uint32_t Announcements()
    {
        return HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_COMMAND_MANAGER), CMD_MGR_REGISTERED_PROCESS_ENDED);
    }

    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

TEST_F(ProcessBookkeeping, ARegisteredProcessThatEndsIsAnnouncedAndItsNeighbourIsNot)
{
    ASSERT_EQ(Call(NOTIFY_ID_ADD_REGISTERED_PID, 7777), VESK_OK);
    EndProcess(7778);
    EXPECT_EQ(Announcements(), 0u);
    EndProcess(7777);
    EXPECT_EQ(Announcements(), 1u);

    ASSERT_EQ(Call(NOTIFY_ID_REMOVE_REGISTERED_PID, 7777), VESK_OK);
    EndProcess(7777);
    EXPECT_EQ(Announcements(), 1u);
}

}  // namespace
