// The pool's own busy states, busy-process statistics and event metrics, as
// its admission, its workers, its dispatch and its registration import use them.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "AllocationCounter.h"
#include "DataHandleWrapper.h"
#include "EventMetricsSlots.h"
#include "FakeDriver.h"
#include "FakeHost.h"
#include "LogCapture.h"
#include "MetricsExport.h"
#include "MetricsStandin.h"
#include "QxMetricsSarvock.h"
#include "StateTestHost.h"
#include "VeskEventIds.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

constexpr uint32_t kBurstBegins = 21;
constexpr uint32_t kBurstEnds = 22;
constexpr uint32_t kKnownPid = 100;
constexpr uint32_t kUnknownPid = 200;

class WiringPolicies : public CNeutralPoolPolicies {
public:
    // Enters and leaves the copy state as the pool's policy set does.
    bool IsCopyBehavior(const EVENT_REPORT& report) noexcept override
    {
        if (report.ulProcessId == kBurstBegins)
            states.load()->EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
        if (report.ulProcessId == kBurstEnds)
            states.load()->ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
        return false;
    }
    std::atomic<CSystemStateMonitor*> states{nullptr};
    bool QueryImagePath(uint32_t pid, std::wstring& path) override
    {
        if (pid != kKnownPid)
            return false;
        path = L"C:\\Tools\\Scan.EXE";
        return true;
    }
};

// A pool on either host, with the monitor's clock and disk settings in the test's hands.
class PoolWiring : public testing::Test {
protected:
    void Make(PluginInterfaceOrganizer* table)
    {
        PoolHooks hooks;
        hooks.stateEnvironment.tick = [this] { return now.load(); };
        hooks.stateEnvironment.readDiskUsageConfig = [](PluginInterfaceOrganizer*, DiskUsageConfigQuery&) {};
        VESKSTATUS status = 0;
        pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, table, std::move(hooks));
        ASSERT_EQ(status, VESK_OK);
        impl = pool->Impl();
        policies.states = &impl->StateMonitor();
    }
    void TearDown() override { pool.reset(); }
    EVENT_REPORT* NewReport(uint32_t type, uint32_t pid)
    {
        reports.push_back(MakeReport(type, true, pid));
        EVENT_REPORT* report = reports.back().get();
        if (type == VESK_EVENT_ID_FILEIO) {
            report->file.path = L"C:\\d\\file.txt";
            report->file.ulAccessType = 1;
            report->file.ulDesiredAccess = 1;
        }
        return report;
    }
    bool Admit(EVENT_REPORT* report)
    {
        AskEvent evt{};
        evt.uiEventId = EventIdToNotifyId(report->ulEventType);
        evt.pEventReport = report;
        return impl->AddNewEvent(evt);
    }
    // A loop of its own, so that waiting allocates nothing.
    bool WaitReleased(EVENT_REPORT* report)
    {
        for (int i = 0; i < 2000 && driver.Entry(report).releases == 0; ++i)
            WaitForSingleObject(GetCurrentThread(), 5);
        return driver.Entry(report).releases == 1;
    }

    std::atomic<uint32_t> now{50000};
    FakeDriver driver;
    WiringPolicies policies;
    std::unique_ptr<CAdapterEventWorkerThreadPool> pool;
    CAdapterEventWorkerThreadPoolImpl* impl = nullptr;
    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
};

std::map<uint32_t, ExportedItem> ExportMetrics()
{
    VESK_DataHandleWrapper reply;
    VESKSTATUS status = 0;
    QxMetricsSarvock::DumpAdapterMetrics(reply, &status);
    return ExportById(reply);
}

}  // namespace

TEST_F(PoolWiring, ACopyBurstIsAnnouncedOnceAndEndedByItsCheckAndAnImportResetsTheAnnouncedStates)
{
    StateTestHost host;
    Make(host.Table());
    impl->SetEnableFileCopyMonitor(true);
    impl->InitializeSystemStateMonitor(15, 3600);

    ASSERT_TRUE(Admit(NewReport(VESK_EVENT_ID_FILEIO, kBurstBegins)));
    EXPECT_EQ(host.PostedMasks(), std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_FILE_COPY});
    ASSERT_EQ(host.Tasks().size(), 1u);
    EXPECT_EQ(host.Tasks()[0].uiTaskId, NOTIFY_ID_TASK_CHECK_SYSTEM_STATE);
    EXPECT_EQ(host.Tasks()[0].uiState, VESK_SYSTEM_IO_BUSY_FILE_COPY);

    // The burst's end announces nothing; the state's check finds it off and says so.
    ASSERT_TRUE(Admit(NewReport(VESK_EVENT_ID_FILEIO, kBurstEnds)));
    EXPECT_EQ(host.PostedMasks().size(), 1u);
    EXPECT_EQ(impl->StateMonitor().ActiveStates(), 0u);
    ASSERT_TRUE(host.FireNextTask(impl->StateMonitor()));
    EXPECT_EQ(host.PostedMasks(), (std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_FILE_COPY, 0}));
    EXPECT_FALSE(host.FireNextTask(impl->StateMonitor())) << "a check that found its state off ends its chain";

    // Restored registrations get the mask 0, and the next burst is still announced through the same host.
    VESK_DataHandleWrapper runtimeData;
    impl->ImportRawEventRegistrations(runtimeData);
    ASSERT_TRUE(Admit(NewReport(VESK_EVENT_ID_FILEIO, kBurstBegins)));
    EXPECT_EQ(host.PostedMasks(),
              (std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_FILE_COPY, 0, 0, VESK_SYSTEM_IO_BUSY_FILE_COPY}));
}

TEST_F(PoolWiring, WorkersCountEachEventOfAKnownProcessUnderItsLowerCasedPathWithoutTouchingTheHeap)
{
    FakeHost host;
    Make(&host.table);
    // One file worker: the warm event below meets a worker that has served file events already.
    ASSERT_EQ(impl->ApplyThreadPoolSetting(L"Process=4;File=1;Reg=4;Oth=7;Async=3;Ask=1;Service=6"), VESK_OK);
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    const LogCapture logOff(0);
    const struct {
        uint32_t type, pid;
    } traffic[] = {{VESK_EVENT_ID_FILEIO, kKnownPid},
                   {VESK_EVENT_ID_PROCESS, kKnownPid},
                   {VESK_EVENT_ID_FILEIO, kUnknownPid},
                   {VESK_EVENT_ID_FILEIO, kKnownPid}};
    for (const auto& t : traffic) {
        EVENT_REPORT* report = NewReport(t.type, t.pid);
        ASSERT_TRUE(Admit(report));
        ASSERT_TRUE(WaitReleased(report));
    }
    // Warm now: a further file event of the known process allocates nothing on its way.
    EVENT_REPORT* warm = NewReport(VESK_EVENT_ID_FILEIO, kKnownPid);
    driver.Entry(warm);  // the ledger's own entry
    EXPECT_EQ(AllocationsOf([&] {
                  ASSERT_TRUE(Admit(warm));
                  ASSERT_TRUE(WaitReleased(warm));
              }),
              0u);

    std::vector<TopBusyProcInfo> top;
    ASSERT_EQ(impl->BusyProcesses().GetTopBusyProcesses(top), 1u) << "the process without a path is not counted";
    EXPECT_EQ(top[0].wstrProcessPath, L"c:\\tools\\scan.exe");
    EXPECT_EQ(top[0].ullEventCount, 4u);  // three file events and a start
    std::map<uint32_t, uint64_t> perType;
    for (const BusyEventTypeCount& type : top[0].vecEventTypeCounts)
        perType[type.uiEventBit] = type.ullCount;
    EXPECT_EQ(perType, (std::map<uint32_t, uint64_t>{{VESK_EVENT_ID_PROCESS, 1}, {VESK_EVENT_ID_FILEIO, 3}}));

    // The same list as function 0x210000 answers it.
    CommandRecord record{};
    pool->GetTopBusyProcesses(&record);
    EXPECT_EQ(record.uiReplyNameId, MSG_NAME_POOL_QUERY_REPLY);
    VESK_DataHandleWrapper reply(&record.hReply);
    uint32_t count = 0;
    std::wstring path;
    uint64_t events = 0;
    uint32_t size = 0;
    EXPECT_EQ(reply.GetUInt32At(MSG_ITEM_TOP_BUSY_PROCESS_COUNT, &count), VESK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(reply.GetWStringAt(MSG_ITEM_TOP_BUSY_PROCESS_PATH, path), VESK_OK);
    EXPECT_EQ(path, L"c:\\tools\\scan.exe");
    VESK_Msg_GetBinaryAt(reply.Handle(), MSG_ITEM_PROTECTED_LENGTH, 0, &events, sizeof events, &size);
    EXPECT_EQ(events, 4u);
    VESK_DataHandleWrapper types;
    ASSERT_EQ(reply.ReadDataAt(MSG_ITEM_REGISTRATION_ARRAY, types), VESK_OK);
    EXPECT_EQ(types.GetUInt32At(MSG_ITEM_METRICS_ITEM_COUNT, &count), VESK_OK);
    EXPECT_EQ(count, 2u);
    std::map<uint32_t, uint64_t> notified;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t notifyId = 0;
        uint64_t typeCount = 0;
        VESK_Msg_GetUInt32At(types.Handle(), MSG_ITEM_METRICS_ITEM_ID, i, &notifyId);
        VESK_Msg_GetBinaryAt(types.Handle(), MSG_ITEM_METRICS_COUNT, i, &typeCount, sizeof typeCount, &size);
        notified[notifyId] = typeCount;
    }
    EXPECT_EQ(notified, (std::map<uint32_t, uint64_t>{{NOTIFY_ID_EVENT_PROCESS, 1}, {NOTIFY_ID_EVENT_FILEIO, 3}}));
    VESK_Msg_DestroyDataHandle(&record.hReply);
}

TEST_F(PoolWiring, EachDeliveryIsTimedForItsModuleAndTheWholeRequestForItsEventAndItsType)
{
    FakeHost host;
    Make(&host.table);
    constexpr InterfaceKey kUnlisted{50000, 500001};
    const VESK_SysEventInfo fileCreate[] = {{0, 1}};
    impl->Registrations().RegRawEvents(0, fileCreate, 1, SCANNER);
    impl->Registrations().RegRawEvents(0, fileCreate, 1, kUnlisted);
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    MetricsStandin_SetEnabled(1);
    MetricsStandin_UseManualClock(1);
    // Each delivery takes 5 units: the request spans both.
    FakeHost::Handler() = [](AskEvent&) {
        MetricsStandin_Advance(5);
        return VESK_OK;
    };
    const auto before = ExportMetrics();
    EVENT_REPORT* report = NewReport(VESK_EVENT_ID_FILEIO, kKnownPid);
    ASSERT_TRUE(Admit(report));
    ASSERT_TRUE(WaitReleased(report));
    const auto after = ExportMetrics();
    MetricsStandin_UseManualClock(0);
    MetricsStandin_SetEnabled(0);

    const auto delta = [&](uint32_t itemId) { return Growth(before, after, itemId); };
    constexpr uint32_t kFilePreCreate = 0;
    const struct {
        uint32_t itemId;
        std::pair<int64_t, int64_t> countAndTime;
    } expected[] = {
        {MakeMetricsItemId(MetricsTable::EventType, 0, EventTypeMetricsIndex(VESK_EVENT_ID_FILEIO)), {1, 10}},
        {MakeMetricsItemId(MetricsTable::Event, 0, kFilePreCreate), {1, 10}},
        {MakeMetricsItemId(MetricsTable::Event, MetricsModuleSlot(SCANNER.uiModuleId), kFilePreCreate), {1, 5}},
    };
    for (const auto& e : expected)
        EXPECT_EQ(delta(e.itemId), e.countAndTime) << std::hex << e.itemId;
    int64_t moduleDeliveries = 0;
    for (const auto& [itemId, item] : after)
        if ((itemId >> 20) == static_cast<uint32_t>(MetricsTable::Event) && ((itemId >> 12) & 0xFF) != 0)
            moduleDeliveries += delta(itemId).first;
    EXPECT_EQ(moduleDeliveries, 1) << "a module without a slot is not measured";
}

// An integration event is timed under its category in the integration table,
// for its module and for the whole request, and never as an ordinary event.
TEST_F(PoolWiring, AnIntegrationEventIsTimedInTheIntegrationTableUnderItsCategory)
{
    FakeHost host;
    Make(&host.table);
    const QXENG_EVENT_SEND_CONFIG2 general1{48, 32, {3, 1, 0, 0, 0x1, 0}, 0, 0};
    impl->Registrations().RegRawEventsEx(&general1, 1, SCANNER);
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    MetricsStandin_SetEnabled(1);
    MetricsStandin_UseManualClock(1);
    FakeHost::Handler() = [](AskEvent&) {
        MetricsStandin_Advance(5);
        return VESK_OK;
    };
    const auto before = ExportMetrics();
    EVENT_REPORT* report = NewReport(VESK_EVENT_ID_INTEGRATION, kKnownPid);
    report->integration.ulCategory = 3;
    report->integration.ullGeneralFilter = 0x1;
    ASSERT_TRUE(Admit(report));
    ASSERT_TRUE(WaitReleased(report));
    const auto after = ExportMetrics();
    MetricsStandin_UseManualClock(0);
    MetricsStandin_SetEnabled(0);

    constexpr uint32_t kCategory = 3;
    constexpr uint32_t kScannerSlot = 19;  // module 10030
    const std::pair<int64_t, int64_t> once{1, 5};
    EXPECT_EQ(Growth(before, after, MakeMetricsItemId(MetricsTable::Integration, 0, kCategory)), once);
    EXPECT_EQ(Growth(before, after, MakeMetricsItemId(MetricsTable::Integration, kScannerSlot, kCategory)), once);
    int64_t ordinary = 0;
    for (const auto& [itemId, item] : after)
        if ((itemId >> 20) == static_cast<uint32_t>(MetricsTable::Event))
            ordinary += Growth(before, after, itemId).first;
    EXPECT_EQ(ordinary, 0) << "an integration event counted as an ordinary one";
}

TEST(EventMetricsSlots, ClassesAndModulesFindTheirRows)
{
    const struct {
        uint32_t eventClass, index;
    } classes[] = {{1, 0}, {8, 3}, {0x400, 10}, {0x8000, 15}, {0, METRICS_UNKNOWN_EVENT_TYPE}, {3, 17}, {0x10000, 17}};
    for (const auto& c : classes)
        EXPECT_EQ(EventTypeMetricsIndex(c.eventClass), c.index) << c.eventClass;
    const struct {
        uint32_t moduleId, slot;
    } modules[] = {{11, 17},
                   {10004, 2},
                   {10012, 15},
                   {10015, 14},
                   {10019, 13},
                   {10020, 7},
                   {10027, 6},
                   {10028, 4},
                   {10029, 5},
                   {10030, 19},
                   {20001, 8},
                   {30000, 1},
                   {30004, 9},
                   {30006, 10},
                   {30007, 18},
                   {30008, 16},
                   {40002, 11},
                   {40003, 12},
                   {0, METRICS_NO_MODULE_SLOT},
                   {10031, METRICS_NO_MODULE_SLOT},
                   {12, METRICS_NO_MODULE_SLOT},
                   {40004, METRICS_NO_MODULE_SLOT}};
    for (const auto& m : modules)
        EXPECT_EQ(MetricsModuleSlot(m.moduleId), m.slot) << m.moduleId;
}
