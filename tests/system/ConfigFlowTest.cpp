// Settings from the host's repository through the shipped library: at the
// ready-to-initialise notification and at a configuration-change event they
// reach the pool and the driver, and changing the workers' weights and the
// queues' size while events stream in loses none of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "LogCapture.h"
#include "SystemFixture.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kThreadPool = 0x0282000C;
constexpr ConfigId kQueueSize = 0x02870010;
constexpr ConfigId kAntiExploitFirst = 0x00210004;
constexpr ConfigId kAntiExploitSecond = 0x00210005;
constexpr ConfigId kSuspicious = 0x00210006;
constexpr ConfigId kDisabledDornEvents = 0x00220001;
constexpr ConfigId kSelfProtection = 0x0FF10003;

constexpr wchar_t kDefaultWeights[] = L"Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6";
constexpr wchar_t kOtherWeights[] = L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6";

uint64_t Accepted()
{
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    return totals.ullAccepted;
}

// Until the plug-in has taken `count` more reports (false after 10 s).
bool WaitForMoreAccepted(uint64_t count)
{
    const uint64_t target = Accepted() + count;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (Accepted() < target && GetTickCount64() < deadline)
        SwitchToThread();
    return Accepted() >= target;
}

uint32_t SendMode(uint32_t type)
{
    uint32_t mode = 0xFFFFFFFF;
    return QxStandin_GetSendConfig(type, &mode) ? mode : 0xFFFFFFFF;
}

class ConfigFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        QxStandin_Reset();
        repository.Install();
        for (const ConfigId id : {kTrustedList, kSkippedList, kMsiSkipExtList})
            repository.Set(id, std::wstring(L""));
        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
        plugin.pfPostInitialize();
    }
    void TearDown() override { StopDemoPlugin(plugin); }

    void Ready() { ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK); }

    // The event manager's delivery of a configuration-change event.
    VESKSTATUS Change(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        EventNotifyRecord record{};
        record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
        record.hEvent = message.Handle();
        return plugin.pfCallFunc(object, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

TEST_F(ConfigFlowTest, LoadAndChangeReachThePoolAndTheDriver)
{
    repository.Set(kThreadPool, std::wstring(kOtherWeights));
    repository.Set(kQueueSize, 600u);
    repository.Set(kAntiExploitFirst, true);
    repository.Set(kAntiExploitSecond, true);
    repository.Set(kSuspicious, false);
    repository.Set(kDisabledDornEvents, std::wstring(L"4,15"));
    LogCapture log;
    Ready();

    EXPECT_TRUE(log.Contains(L"Apply new setting for real time thread pool, result="));
    EXPECT_TRUE(log.Contains(L"Create resource type=0 queue successfully"));
    EXPECT_TRUE(log.Contains(L"<== CAdapterEventWorkerThreadPoolImpl::BuildTrustedAndSkippedProcesses,"));
    EXPECT_EQ(SendMode(0x68), 1u);
    EXPECT_EQ(SendMode(0x75), 0u);
    EXPECT_EQ(SendMode(4), 0u);
    EXPECT_EQ(SendMode(15), 0u);

    log.Clear();
    Change({{kSelfProtection, true},
            {kThreadPool, std::wstring(kDefaultWeights)},
            {kAntiExploitSecond, false},
            {kDisabledDornEvents, std::wstring(L"4")}});
    EXPECT_TRUE(log.Contains(L"Apply new setting for real time thread pool, result="));
    EXPECT_EQ(SendMode(0x68), 0u);
    EXPECT_EQ(SendMode(15), 1u);  // left the list
    EXPECT_EQ(SendMode(4), 0u);
}

TEST_F(ConfigFlowTest, ChangingWeightsAndQueueSizeUnderLoadLosesNoEvent)
{
    Ready();
    QxStandin_SetGuardPages(0);
    QxStandin_SetDeliveryThreads(4);

    std::atomic<bool> bStop{false};
    std::vector<std::thread> senders;
    const DemoEvent kinds[] = {
        {L"robocopy.exe", 7100, L"write", L"C:\\Share\\a.bin", true, L"allowed"},
        {L"notepad.exe", 7200, L"read", L"C:\\Docs\\b.txt", false, L"not asked"},
        {L"reg.exe", 7300, L"set value", L"HKLM\\Software\\Sample", true, L"allowed"},
        {L"cmd.exe", 7400, L"start", L"C:\\Windows\\System32\\calc.exe", true, L"allowed"},
    };
    for (const DemoEvent& kind : kinds)
        senders.emplace_back([&bStop, kind] {
            const QxStandinEvent event = MakeDemoEvent(kind);
            while (!bStop.load())
                QxStandin_InjectEvent(&event);
        });

    LogCapture log(2);  // information and above
    // Each change lands between reports the plug-in is taking.
    const uint32_t sizes[] = {50, 1, 2600, 0, 2, 700, 2500};
    bool bFlowing = true;
    for (int round = 0; round < 14 && bFlowing; ++round) {
        bFlowing = WaitForMoreAccepted(20);
        Change({{kThreadPool, std::wstring(round % 2 ? kDefaultWeights : kOtherWeights)},
                {kQueueSize, sizes[round % std::size(sizes)]}});
    }
    bFlowing = bFlowing && WaitForMoreAccepted(20);
    bStop.store(true);
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_TRUE(bFlowing) << "the plug-in stopped taking reports";
    ASSERT_TRUE(QxStandin_WaitIdle(10000));
    // Events still flow once the changes are done: a probe is taken as soon as
    // the workers have made room for it, and answered.
    const QxStandinEvent probe = MakeDemoEvent(kinds[0]);
    QxStandinOutcome outcome{};
    const ULONGLONG deadline = GetTickCount64() + 10000;
    do {
        ASSERT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&probe), QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
    } while (outcome.uiState == QXSTANDIN_EVENT_REFUSED && GetTickCount64() < deadline);
    EXPECT_EQ(outcome.uiState, QXSTANDIN_EVENT_RELEASED);
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    StopDemoPlugin(plugin);

    const uint32_t violationCount = QxStandin_CheckLedger();
    const std::wstring violations = QxStandinDescribeViolations();
    EXPECT_EQ(violationCount, 0u) << std::string(violations.begin(), violations.end());
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    EXPECT_GE(totals.ullAccepted, 15u * 20u);
    EXPECT_EQ(totals.ullOpen, 0u);
    EXPECT_EQ(totals.ullReleased, totals.ullAccepted);
    // The changes did happen while the events streamed in.
    EXPECT_GE(log.Count(L"Apply new setting for real time thread pool, result="), 14u);
    EXPECT_GT(log.Count(L"Create resource type="), 0u);
    EXPECT_GE(log.Count(L"holds no event; the queues stay as they are"), 4u);
}

}  // namespace
