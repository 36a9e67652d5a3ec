// Driver events through the shipped library: every verdict reaches the driver,
// and a shut-down in the middle of a storm leaves every report accounted for.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DemoScenario.h"
#include "SystemFixture.h"

namespace {

TEST(EventRoad, EachVerdictReachesTheDriver)
{
    const DemoRun run = RunDemo(PluginBesideThisProgram());
    ASSERT_TRUE(run.wstrFailure.empty()) << std::string(run.wstrFailure.begin(), run.wstrFailure.end());
    ASSERT_EQ(run.results.size(), DemoEvents().size());
    for (const DemoResult& result : run.results)
        EXPECT_TRUE(result.bAsExpected) << std::string(result.wstrVerdict.begin(), result.wstrVerdict.end());
    EXPECT_EQ(run.uiViolations, 0u) << std::string(run.wstrViolations.begin(), run.wstrViolations.end());
    EXPECT_EQ(run.totals.ullOpen, 0u);
    EXPECT_EQ(run.totals.ullReleased, run.totals.ullAccepted);
    EXPECT_EQ(run.totals.ullAnswered, 4u);  // the blocking ones
    EXPECT_TRUE(run.Passed());
}

// Four driver threads send blocking opens of one file while the host shuts the
// plug-in down: whatever was taken is answered once and released once.
TEST(EventRoad, ShutdownDuringAStormOfSameFileEvents)
{
    HostStandinPlugin plugin{};
    const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin);
    ASSERT_TRUE(failure.empty());
    QxStandin_SetGuardPages(0);
    QxStandin_SetDeliveryThreads(4);

    const DemoEvent same{L"robocopy.exe", 7100, L"write", L"C:\\Share\\same.bin", true, L"allowed"};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            const QxStandinEvent event = MakeDemoEvent(same);
            for (int i = 0; i < 400; ++i)
                if (!QxStandin_InjectEvent(&event))
                    break;  // the flow has stopped
        });
    // One event of our own through the storm shows that it reaches the workers.
    const QxStandinEvent probe = MakeDemoEvent(same);
    QxStandinOutcome outcome{};
    EXPECT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&probe), QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
    StopDemoPlugin(plugin);
    for (std::thread& sender : senders)
        sender.join();
    QxStandin_WaitIdle(10000);

    const uint32_t violationCount = QxStandin_CheckLedger();
    const std::wstring violations = QxStandinDescribeViolations();
    EXPECT_EQ(violationCount, 0u) << std::string(violations.begin(), violations.end());
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    EXPECT_GT(totals.ullAccepted, 0u);
    EXPECT_EQ(totals.ullOpen, 0u);
    EXPECT_EQ(totals.ullReleased, totals.ullAccepted);
    EXPECT_EQ(totals.ullAnswered, totals.ullAccepted);
}

}  // namespace
