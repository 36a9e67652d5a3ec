#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "LiveHandleCheck.h"
#include "LogCapture.h"
#include "StateTestHost.h"
#include "SystemStateMonitor.h"
#include "VeskEventIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

constexpr uint32_t kHourMs = 3'600'000;

// Configuration that leaves the disk-usage monitor off.
void DiskMonitorOff(PluginInterfaceOrganizer*, DiskUsageConfigQuery& query)
{
    query.asBatch = VESK_OK;
    for (VESKSTATUS& s : query.asItems)
        s = VESK_OK;
    query.values = DiskUsageSettings{};
}

// A monitor on the test host, with a tick the test moves.
class BusyStates : public LiveHandleCheck {
protected:
    void SetUp() override
    {
        LiveHandleCheck::SetUp();
        CSystemStateMonitor::Environment env;
        env.tick = [this] { return m_now.load(); };
        env.readDiskUsageConfig = DiskMonitorOff;
        m_monitor = std::make_unique<CSystemStateMonitor>(env);
    }
    void TearDown() override
    {
        m_monitor.reset();
        EXPECT_EQ(m_host.OpenInterfaces(), 0) << "an interface was not released";
        LiveHandleCheck::TearDown();
    }
    void Initialize(uint32_t delaySec = 15, uint32_t maxBusySec = 3600)
    {
        m_monitor->Initialize(m_host.Table(), delaySec, maxBusySec);
    }

    std::atomic<uint32_t> m_now{100'000};
    StateTestHost m_host;
    std::unique_ptr<CSystemStateMonitor> m_monitor;
};

TEST_F(BusyStates, InitializeRegistersTheCheckTaskHandler)
{
    Initialize();
    EXPECT_TRUE(m_monitor->IsInitialized());
    const std::vector<RecordedRegistration> registrations = m_host.Registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].uiFunctionId, NOTIFY_ID_REGISTER_TASK_HANDLER);
    EXPECT_EQ(registrations[0].uiTaskId, NOTIFY_ID_TASK_CHECK_SYSTEM_STATE);
    EXPECT_EQ(registrations[0].uiReserved, 1000u);
    EXPECT_EQ(registrations[0].uiModuleId, SARVOCK_MODULE_ID);
    EXPECT_EQ(registrations[0].uiInterfaceId, SARVOCK_INTERFACE_ID);
}

TEST_F(BusyStates, AFirstEntryIsScheduledAndAnnouncedWithEveryActiveState)
{
    Initialize();
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP);
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);

    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{0x8, 0xA}));
    const std::vector<RecordedPost> posts = m_host.Posts();
    EXPECT_EQ(posts[0].uiEventId, VESK_EVENT_ID_SYSTEM_STATE_CHANGE);
    EXPECT_EQ(posts[0].uiFormat, 1u);
    EXPECT_EQ(posts[0].uiFirstWord, 0u);

    const std::vector<RecordedTask> tasks = m_host.Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].uiTaskId, NOTIFY_ID_TASK_CHECK_SYSTEM_STATE);
    EXPECT_EQ(tasks[0].llDueTime, -150'000'000);
    EXPECT_EQ(tasks[0].uiFirstWord, 0u);
    EXPECT_EQ(tasks[0].uiState, 8u);
    EXPECT_EQ(tasks[1].uiState, 2u);
}

TEST_F(BusyStates, HoldersAreCountedAndOnlyTheFirstEntryAnnounces)
{
    Initialize();
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    m_monitor->ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(m_monitor->ActiveStates(), 1u);
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(m_host.Tasks().size(), 1u);
}

TEST_F(BusyStates, LeavingAnnouncesNothingUntilTheStatesCheckEndsItsChain)
{
    Initialize();
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);

    // While the state lasts, each check schedules the next.
    m_now += 15'000;
    ASSERT_TRUE(m_host.FireNextTask(*m_monitor));
    ASSERT_EQ(m_host.Tasks().size(), 2u);
    EXPECT_EQ(m_host.Tasks()[1].uiState, 1u);

    m_monitor->ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(m_monitor->ActiveStates(), 0u);
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{1}));

    // The next check finds it off, announces what is left, and schedules no more.
    ASSERT_TRUE(m_host.FireNextTask(*m_monitor));
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{1, 0}));
    EXPECT_FALSE(m_host.FireNextTask(*m_monitor));
}

TEST_F(BusyStates, AStateOlderThanTheLongestBusyTimeIsEndedByAnyCheck)
{
    Initialize();
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);  // a holder that never leaves
    m_now += kHourMs - 1'000;
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);

    m_now += 2'000;  // the install state is now older than an hour, the copy state is not
    const uint32_t copyCheck[2] = {0, VESK_SYSTEM_IO_BUSY_FILE_COPY};
    m_monitor->OnScheduleCheckState(copyCheck);
    EXPECT_EQ(m_monitor->ActiveStates(), 1u);

    // The install state's own check finds it off and announces the copy state alone.
    const uint32_t installCheck[2] = {0, VESK_SYSTEM_IO_BUSY_INSTALLAPP};
    m_monitor->OnScheduleCheckState(installCheck);
    EXPECT_EQ(m_host.PostedMasks().back(), 1u);

    // The old holder's exit finds the state inactive.
    LogCapture log(1);
    m_monitor->ExitingBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(BusyStates, AWrappedTickCountEndsAState)
{
    m_now = 0xFFFFF000;
    Initialize();
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP);
    m_now = 0x100;  // 4.6 s later, but the counter wrapped
    const uint32_t check[2] = {0, VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP};
    m_monitor->OnScheduleCheckState(check);
    EXPECT_EQ(m_monitor->ActiveStates(), 0u);
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{8, 0}));
}

TEST_F(BusyStates, ALongestBusyTimeBeyondTheMillisecondRangeDoesNotWrap)
{
    // 4,294,968 s is 4,294,968,000 ms: wrapped to 32 bits it would be 704 ms.
    Initialize(15, 4'294'968);
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    m_now += kHourMs;
    ASSERT_TRUE(m_host.FireNextTask(*m_monitor));
    EXPECT_EQ(m_monitor->ActiveStates(), 1u);
}

TEST_F(BusyStates, ALongCheckDelayGivesAFarDueTime)
{
    Initialize(0xFFFFFFFF);
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    ASSERT_EQ(m_host.Tasks().size(), 1u);
    EXPECT_EQ(m_host.Tasks()[0].llDueTime, -int64_t{0xFFFFFFFF} * 10'000'000);
}

TEST_F(BusyStates, UnsupportedStatesAndUnbalancedExitsAreLoggedAndIgnored)
{
    Initialize();
    LogCapture log(1);
    for (uint32_t state : {0u, 3u, 16u}) {
        m_monitor->EnteringBusyState(state);
        m_monitor->ExitingBusyState(state);
    }
    EXPECT_EQ(log.Count(L"EnteringBusyState - unsupported state: "), 3u);
    EXPECT_EQ(log.Count(L"ExitingBusyState - unsupported state: "), 3u);
    EXPECT_TRUE(log.Contains(L"EnteringBusyState - unsupported state: 0x10"));

    log.Clear();
    m_monitor->ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);  // inactive: silent
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(m_host.Posts().empty());
    EXPECT_TRUE(m_host.Tasks().empty());
}

TEST_F(BusyStates, NothingHappensBeforeInitializeOrAfterAFailedRegistration)
{
    const uint32_t check[2] = {0, 1};
    for (const bool registered : {false, true}) {
        if (registered) {
            m_host.registerAnswer = 0xE0FF0001;
            Initialize();
        }
        m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
        m_monitor->OnScheduleCheckState(check);
        m_monitor->ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
        EXPECT_FALSE(m_monitor->IsInitialized());
        EXPECT_EQ(m_monitor->ActiveStates(), 0u);
        EXPECT_TRUE(m_host.Posts().empty());
        EXPECT_TRUE(m_host.Tasks().empty());
    }
}

TEST_F(BusyStates, WithoutAHostTableTheMonitorStaysUninitialised)
{
    LogCapture log(1);
    m_monitor->Initialize(nullptr, 15, 3600);
    EXPECT_FALSE(m_monitor->IsInitialized());
    EXPECT_TRUE(log.Contains(L"CSystemStateMonitor::Initialize(): m_pPluginOrg is NULL!"));
    EXPECT_TRUE(log.Contains(L"_registerTaskHandler: m_pPluginOrg is null"));
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(m_monitor->ActiveStates(), 0u);
}

TEST_F(BusyStates, AnUnscheduledFirstEntryStaysActiveButUnannounced)
{
    Initialize();
    m_host.addTaskAnswer = 0xE0FF0001;
    LogCapture log(1);
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    EXPECT_EQ(m_monitor->ActiveStates(), 2u);
    EXPECT_TRUE(m_host.Posts().empty());
    EXPECT_TRUE(
        log.Contains(L"_scheduleTaskCheckSystemState: add task NOTIFY_ID_TASK_CHECK_SYSTEM_STATE failed. nRet"
                     L"0xe0ff0001"));

    // It shows in the mask of the next state's first entry.
    m_host.addTaskAnswer = VESK_OK;
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{3}));
}

TEST_F(BusyStates, MissingPlugInsAreLoggedAndChangeNoState)
{
    Initialize();
    m_host.bHasEventProcessor = false;
    LogCapture log(1);
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_TRUE(log.Contains(L"_sendNotification: ID_INTERFACE_EVENT_PROCESSOR is not ready"));
    EXPECT_TRUE(log.Contains(L"[DUMon] _sendNotification(): nState = 0x1"));

    m_host.bHasEventProcessor = true;
    m_host.postAnswer = 0xE0FF0001;
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    EXPECT_TRUE(log.Contains(L"_sendNotification: post event VESK_EVENT_ID_SYSTEM_STATE_CHANGE failed."));

    m_host.bHasTaskManager = false;
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP);
    EXPECT_TRUE(log.Contains(L"_scheduleTaskCheckSystemState: ID_INTERFACE_TASK_MANAGER is not ready"));
    EXPECT_EQ(m_monitor->ActiveStates(), 0xBu);
}

TEST_F(BusyStates, AResetAnnouncesNothingBusyAndKeepsStatesAndTheStoredHost)
{
    Initialize();
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);

    // The registration import passes the same host table; a separate one shows which is used.
    StateTestHost other;
    LogCapture log(2);
    m_monitor->SendResetNotification(other.Table());
    EXPECT_EQ(other.PostedMasks(), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(log.Contains(L"<== CSystemStateMonitor::SendResetNotification,bRet=1"));
    EXPECT_EQ(m_monitor->ActiveStates(), 2u);

    // Busy states are still announced and checked through the table Initialize stored.
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{2, 3}));
    ASSERT_TRUE(m_host.FireNextTask(*m_monitor));
    EXPECT_EQ(m_host.Tasks().size(), 3u);
    EXPECT_EQ(other.OpenInterfaces(), 0);
}

TEST_F(BusyStates, AnExpiredDiskStateWithoutADiskMonitorSignalsNoEvent)
{
    Initialize();
    ASSERT_FALSE(m_monitor->HasDiskUsageThread());
    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_DISK_USAGE);
    m_now += kHourMs + 1;
    LogCapture log(1);
    ASSERT_TRUE(m_host.FireNextTask(*m_monitor));
    EXPECT_EQ(m_monitor->ActiveStates(), 0u);
    EXPECT_FALSE(log.Contains(L"Signal the Force exit event of Disk Busy mode."));
    EXPECT_FALSE(m_monitor->TakeForceExit());
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{4, 0}));
}

// Runs body on a thread of its own and tells whether it ended within 30 s,
// which only a deadlock takes on a machine however loaded. The thread never
// outlives the call: a late body is still waited for, so that it cannot run on
// into the fixture's destruction and the next test; one that has not ended
// after a further two minutes is a deadlock, and the program stops here with
// that message instead of crashing later.
bool EndsInTime(std::function<void()> body)
{
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread runner([&] {
        body();
        done.set_value();
    });
    const bool inTime = ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!inTime && ended.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        std::fputs("EndsInTime: the body is deadlocked; stopping the program\n", stderr);
        std::fflush(nullptr);
        std::_Exit(3);
    }
    runner.join();
    return inTime;
}

// A neighbour that enters a state from inside the monitor's calls, on the
// calling thread or on one of its own that it waits for: each change is
// scheduled and announced once, in the order of the changes.
TEST_F(BusyStates, ANeighbourThatEntersAStateFromInsideTheCallsIsServedInOrder)
{
    Initialize();
    // On the calling thread, inside the first entry's announcement.
    m_host.onCall = [this](uint32_t functionId) {
        if (functionId == NOTIFY_ID_POST_EVENT && m_host.PostedMasks().size() == 1)
            m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    };
    ASSERT_TRUE(EndsInTime([this] { m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY); }));
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{0x1, 0x3}));
    std::vector<RecordedTask> tasks = m_host.Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].uiState, 1u);
    EXPECT_EQ(tasks[1].uiState, 2u);

    // On a thread of the neighbour's own, inside a check's announcement.
    m_host.ClearRecords();
    m_host.onCall = [this](uint32_t functionId) {
        if (functionId == NOTIFY_ID_POST_EVENT && m_host.PostedMasks().size() == 1)
            ASSERT_TRUE(EndsInTime([this] { m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP); }))
                << "the neighbour's thread waits for the caller";
    };
    m_monitor->ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    const uint32_t words[2] = {0, VESK_SYSTEM_IO_BUSY_FILE_COPY};
    ASSERT_TRUE(EndsInTime([&] { m_monitor->OnScheduleCheckState(words); }));
    EXPECT_EQ(m_host.PostedMasks(), (std::vector<uint32_t>{0x2, 0xA}));
    tasks = m_host.Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].uiState, 8u);
    m_host.onCall = nullptr;
}

TEST_F(BusyStates, ConcurrentHoldersBalanceOut)
{
    Initialize();
    constexpr int kThreads = 6;
    std::vector<std::thread> holders;
    for (int t = 0; t < kThreads; ++t)
        holders.emplace_back([this] {
            for (int i = 0; i < 500; ++i) {
                m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
                m_monitor->ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
            }
        });
    for (std::thread& h : holders)
        h.join();
    EXPECT_EQ(m_monitor->ActiveStates(), 0u);
    // Every activation was scheduled and announced as one step.
    EXPECT_EQ(m_host.Tasks().size(), m_host.Posts().size());
}

}  // namespace
