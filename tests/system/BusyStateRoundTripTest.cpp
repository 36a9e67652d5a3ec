// A busy state's round trip through the shipped library: a copy burst from the
// driver enters the file-copy state; the state monitor announces it through the
// host's event manager and schedules its check with the task manager; the host
// posts the announcement back to the plug-in, which then answers it to the
// busy-state query, and runs the check when its due time comes. The check
// keeps the state while the burst lasts, and announces it left once the burst
// is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "EventReport.h"
#include "ExceptionListRecords.h"
#include "HostRecords.h"
#include "LogCapture.h"
#include "SceneNeighbours.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kFileCopyMonitor = 0x02A10004;
constexpr ConfigId kCopyHitCounts = 0x02A70009;
constexpr ConfigId kCopyHitDuration = 0x02A7000A;
constexpr uint32_t kCheckDelaySec = 15;
constexpr uint32_t kCopyDurationMs = 15000;      // the copy monitor's default: no burst ends within a test
constexpr uint32_t kShortCopyDurationMs = 1000;  // for the test that waits for a burst to end
constexpr uint32_t kCopier = 7100;               // a process with no image path: neither trusted nor skipped
constexpr uint32_t kCopyingThread = 7104;
constexpr uint32_t kOtherThread = 7108;
constexpr uint32_t kWaitMs = 10000;

// The exception list: the Windows Installer service is an exception process;
// the queries and the removals of exception items are recorded.
struct ExceptionList {
    uint32_t uiExceptionPid = 0;
    std::mutex lock;
    std::vector<uint32_t> vecRemoved;                         // under lock
    std::vector<SceneNeighbours::ExceptionQuery> vecQueries;  // under lock

    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void* out)
    {
        auto& list = *static_cast<ExceptionList*>(context);
        if (functionId == UTIL_EXCEPTION_QUERY_PROCESS && in && out) {
            const auto& query = *static_cast<const ProcessExceptionQuery*>(in);
            {
                std::lock_guard guard(list.lock);
                list.vecQueries.push_back({query.ulProcessId, query.ulParentProcessId, query.ulScope, query.ulKind,
                                           query.pwszImagePath ? query.pwszImagePath : L"(null)"});
            }
            const bool excluded = query.ulProcessId == list.uiExceptionPid;
            *static_cast<ProcessExceptionAnswer*>(out) = {excluded ? EXCEPTION_FLAG_EXCLUDED : 0u,
                                                          excluded ? EXCLUSION_ALL_EVENT_TYPES : 0u, 0};
        } else if (functionId == UTIL_EXCEPTION_REMOVE_ITEMS && in) {
            std::lock_guard guard(list.lock);
            list.vecRemoved.push_back(static_cast<const ExceptionItemRequest*>(in)->item.ulProcessId);
        }
        return VESK_OK;
    }
    std::vector<uint32_t> Removed()
    {
        std::lock_guard guard(lock);
        return vecRemoved;
    }
    std::vector<SceneNeighbours::ExceptionQuery> Queries()
    {
        std::lock_guard guard(lock);
        return vecQueries;
    }
};

uint32_t MaskOf(const VESK_DataHandle& data)
{
    VESK_DataHandleWrapper message(&data);
    VESK_DataHandleWrapper record;
    uint32_t mask = 0xFFFFFFFF;
    if (Succeeded(message.ReadDataAt(MSG_RECORD_SYSTEM_STATE, record)))
        record.GetUInt32At(MSG_ITEM_SYSTEM_BUSY_STATE, &mask);
    return mask;
}

// The masks of the system-state events posted so far, in order.
std::vector<uint32_t> AnnouncedMasks()
{
    std::vector<uint32_t> ids(HostStandin_PostedEvents(nullptr, 0));
    HostStandin_PostedEvents(ids.data(), static_cast<uint32_t>(ids.size()));
    std::vector<uint32_t> masks;
    for (uint32_t i = 0; i < ids.size(); ++i) {
        VESK_DataHandle data{};
        if (ids[i] != VESK_EVENT_ID_SYSTEM_STATE_CHANGE || !HostStandin_PostedEventData(i, &data))
            continue;
        masks.push_back(MaskOf(data));
        VESK_Msg_DestroyDataHandle(&data);
    }
    return masks;
}

struct StateCheck {
    StandinTask task;
    uint32_t uiState;
};

std::vector<StateCheck> PendingStateChecks()
{
    std::vector<StandinTask> tasks(HostStandin_PendingTasks(nullptr, 0));
    HostStandin_PendingTasks(tasks.data(), static_cast<uint32_t>(tasks.size()));
    std::vector<StateCheck> checks;
    for (uint32_t i = 0; i < tasks.size(); ++i) {
        VESK_DataHandle data{};
        if (tasks[i].uiTaskId != NOTIFY_ID_TASK_CHECK_SYSTEM_STATE || !HostStandin_PendingTaskData(i, &data))
            continue;
        checks.push_back({tasks[i], MaskOf(data)});
        VESK_Msg_DestroyDataHandle(&data);
    }
    return checks;
}

class BusyStateRoundTrip : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        QxStandin_Reset();
        repository.Install();
        for (const ConfigId id : {kTrustedList, kSkippedList, kMsiSkipExtList})
            repository.Set(id, std::wstring(L""));
        repository.Set(kFileCopyMonitor, true);
        repository.Set(kCopyHitCounts, 5u);
        repository.Set(kCopyHitDuration, m_uiCopyDurationMs);
        repository.Set(VESK_CFG_SYSTEM_BUSY_STATE_ENABLED, true);
        repository.Set(VESK_CFG_SYSTEM_STATE_CHECK_DELAY_SEC, kCheckDelaySec);
        repository.Set(VESK_CFG_SYSTEM_STATE_MAX_BUSY_TIME_SEC, 3600u);
        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
        plugin.pfPostInitialize();
        ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    }
    void TearDown() override { StopDemoPlugin(plugin); }

    // A blocking open of the copy's target, with or without the driver's copy hint.
    void SendFileEvent(uint32_t threadId, bool bCopyHint)
    {
        QxStandinEvent event = MakeDemoEvent({L"", kCopier, L"open", L"C:\\Share\\image.iso", true, L""});
        event.report.ulThreadId = threadId;
        event.report.file.ulFileOptionFlags = bCopyHint ? FILE_OPTION_COPY_HINT : 0;
        QxStandinOutcome outcome{};
        ASSERT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome));
        EXPECT_EQ(outcome.uiAnswerCount, 1u);
    }
    // The default hit count: the fifth hinted event of one thread starts the burst.
    void StartCopyBurst()
    {
        for (int i = 0; i < 4; ++i)
            SendFileEvent(kCopyingThread, true);
        EXPECT_TRUE(AnnouncedMasks().empty()) << "four hints are no burst yet";
        SendFileEvent(kCopyingThread, true);
    }
    uint32_t BusyStateAnswer()
    {
        CommandRecord record{};
        EXPECT_EQ(plugin.pfCallFunc(object, NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE, nullptr, &record), VESK_OK);
        VESK_DataHandleWrapper reply(&record.hReply);
        VESK_Msg_DestroyDataHandle(&record.hReply);
        uint32_t mask = 0xFFFFFFFF;
        reply.GetUInt32At(MSG_ITEM_SYSTEM_BUSY_STATE, &mask);
        return mask;
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
    uint32_t m_uiCopyDurationMs = kCopyDurationMs;  // the copy-hit duration setting the load reads
};

// A burst that ends after a second without a copy, so that its end comes soon.
class ShortBurstRoundTrip : public BusyStateRoundTrip {
protected:
    ShortBurstRoundTrip() { m_uiCopyDurationMs = kShortCopyDurationMs; }
};

TEST_F(BusyStateRoundTrip, TheBurstIsAnnouncedReceivedBackAndKeptByItsCheckWhileItLasts)
{
    uint32_t tasks[8] = {};
    const uint32_t registered = HostStandin_RegisteredTasks(tasks, 8);
    EXPECT_NE(std::find(tasks, tasks + registered, NOTIFY_ID_TASK_CHECK_SYSTEM_STATE), tasks + registered);

    StartCopyBurst();
    EXPECT_EQ(AnnouncedMasks(), std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_FILE_COPY});
    std::vector<StateCheck> checks = PendingStateChecks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].uiState, VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(checks[0].task.llDueTime, RelativeDueTime(kCheckDelaySec));
    const uint64_t due = checks[0].task.ullDueAtMs;
    EXPECT_EQ(due, HostStandin_TaskClock() + kCheckDelaySec * 1000);

    // The plug-in learns the state from the event it posted, not before.
    EXPECT_EQ(BusyStateAnswer(), 0u);
    EXPECT_EQ(HostStandin_DeliverPostedEvents(), 1u);
    EXPECT_EQ(BusyStateAnswer(), VESK_SYSTEM_IO_BUSY_FILE_COPY);

    // The copy goes on; at its due time the check finds the state held and schedules the next one.
    SendFileEvent(kCopyingThread, true);
    EXPECT_EQ(HostStandin_AdvanceTaskClock(static_cast<uint32_t>(due - HostStandin_TaskClock() - 1)), 0u);
    EXPECT_EQ(HostStandin_AdvanceTaskClock(1), 1u);
    EXPECT_EQ(AnnouncedMasks(), std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_FILE_COPY});
    checks = PendingStateChecks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].uiState, VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(checks[0].task.ullDueAtMs, due + kCheckDelaySec * 1000);
    EXPECT_EQ(BusyStateAnswer(), VESK_SYSTEM_IO_BUSY_FILE_COPY);
}

TEST_F(BusyStateRoundTrip, TheAnnouncedMaskReachesThePool)
{
    // The Windows Installer service starts as an exception process.
    constexpr uint32_t kParent = 7200;
    constexpr uint32_t kInstallerService = kParent + 100;  // the started process's id
    ExceptionList exceptions{kInstallerService};
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION), ExceptionList::Call, &exceptions);
    QxStandinEvent start = MakeDemoEvent({L"", kParent, L"start", L"C:\\Windows\\System32\\msiexec.exe", true, L""});
    start.report.process.pwszCommandLine = L"C:\\Windows\\System32\\msiexec.exe /V";
    QxStandinOutcome outcome{};
    ASSERT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&start), QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome));
    const std::vector<SceneNeighbours::ExceptionQuery> queries = exceptions.Queries();
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries.back(), (SceneNeighbours::ExceptionQuery{kInstallerService, kParent, 15, 3,
                                                               L"C:\\Windows\\System32\\msiexec.exe"}));

    // A mask without an installation going on takes the service's exclusion
    // away, once the pool has it; announcing it alone does not.
    StartCopyBurst();
    EXPECT_TRUE(exceptions.Removed().empty());
    ASSERT_EQ(HostStandin_DeliverPostedEvents(), 1u);
    EXPECT_EQ(exceptions.Removed(), std::vector<uint32_t>{kInstallerService});
}

TEST_F(ShortBurstRoundTrip, TheCheckAfterTheBurstEndedAnnouncesTheStateLeft)
{
    StartCopyBurst();
    ASSERT_EQ(HostStandin_DeliverPostedEvents(), 1u);
    ASSERT_EQ(BusyStateAnswer(), VESK_SYSTEM_IO_BUSY_FILE_COPY);

    // The burst is over once the copy monitor's clock, the system's, has gone
    // past the configured duration without a copy; the next file event finds it so.
    const LogCapture log(1);
    const ULONGLONG started = GetTickCount64();
    const ULONGLONG deadline = started + kShortCopyDurationMs + 20000;
    while (!log.Contains(L"ExitingBusyState - 0x1") && GetTickCount64() < deadline) {
        SendFileEvent(kOtherThread, false);
        Sleep(100);  // the copy monitor reads the real tick count; nothing else would let its time pass
    }
    ASSERT_TRUE(log.Contains(L"ExitingBusyState - 0x1"));
    EXPECT_LT(GetTickCount64() - started, kCopyDurationMs) << "the configured duration, not the default, ended it";

    // Leaving announces nothing; the state's check does.
    EXPECT_EQ(AnnouncedMasks(), std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_FILE_COPY});
    EXPECT_EQ(HostStandin_AdvanceTaskClock(kCheckDelaySec * 1000), 1u);
    EXPECT_EQ(AnnouncedMasks(), (std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_FILE_COPY, 0}));
    EXPECT_TRUE(PendingStateChecks().empty()) << "the state's chain of checks ends with it";
    EXPECT_EQ(HostStandin_DeliverPostedEvents(), 1u);
    EXPECT_EQ(BusyStateAnswer(), 0u);
}

}  // namespace
