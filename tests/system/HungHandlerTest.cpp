// A handler that does not return: the monitor answers its event once, and the
// worker releases the report only when the handler is done.
#include <gtest/gtest.h>

#include <windows.h>

#include "AskEvent.h"
#include "DemoScenario.h"
#include "SystemFixture.h"
#include "UniqueHandle.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

struct HangingScanner {
    unique_event hEntered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unique_event hRelease{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

VESKSTATUS Hang(void* context, uint32_t functionId, void* in, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !out)
        return VESK_E_NOT_SUPPORTED;
    auto* scanner = static_cast<HangingScanner*>(context);
    SetEvent(scanner->hEntered.get());
    WaitForSingleObject(scanner->hRelease.get(), INFINITE);
    *static_cast<uint32_t*>(out) = VESK_E_VERDICT_BLOCK;  // too late: the monitor has answered
    return VESK_OK;
}

TEST(HungHandler, TheMonitorAnswersOnceAndTheWorkerReleasesAfterwards)
{
    HostStandinPlugin plugin{};
    ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin).empty());
    HangingScanner scanner;
    HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE), Hang, &scanner);

    const DemoEvent stuck{L"winword.exe", 4100, L"open", L"C:\\Users\\ana\\stuck.docx", true, L"allowed"};
    const QxStandinEvent event = MakeDemoEvent(stuck);
    const uint64_t id = QxStandin_InjectEvent(&event);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(scanner.hEntered.get(), 10000), WAIT_OBJECT_0);

    QxStandinOutcome outcome{};
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_ANSWERED, 60000, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiAnswer, 0u);  // let go: the program must not wait on a stuck scanner
    EXPECT_EQ(outcome.uiReleaseCount, 0u);

    SetEvent(scanner.hRelease.get());
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiReleaseCount, 1u);

    StopDemoPlugin(plugin);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u);
}

}  // namespace
