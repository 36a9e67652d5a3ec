// The pool against the stand-in helper library and its ledger: the library
// delivers on its own threads, as the driver does, and checks that every
// accepted report is answered (when it blocks) once before its one release.
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "BraskPoolDriver.h"
#include "DriverTestSupport.h"
#include "FakeHost.h"
#include "VeskEventIds.h"

namespace {

std::atomic<CAdapterEventWorkerThreadPoolImpl*> g_pool{nullptr};

// What the adapter manager does with each delivery.
bool OnSystemEvent(uint32_t eventClass, EVENT_REPORT* report)
{
    CAdapterEventWorkerThreadPoolImpl* pool = g_pool.load();
    if (!pool || !report)
        return false;
    AskEvent evt{};
    evt.pEventReport = report;
    evt.uiReportSize = report->ulSize;
    evt.uiArrivalTick = GetTickCount();
    if (eventClass == QXSYSEVT_CLASS_ASK) {
        evt.uiEventId = NOTIFY_ID_EVENT_ASK;
        evt.uiAdmissionMark = ASK_EVENT_SUBTYPE_CLASS2;
    } else {
        evt.uiEventId = EventIdToNotifyId(report->ulEventType);
    }
    return pool->AddNewEvent(evt);
}

// Threads of this process other than the caller.
int OtherThreadCount()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

class PoolDriverTest : public DriverHelperTest {
protected:
    void SetUp() override
    {
        DriverHelperTest::SetUp();
        m_driver = std::make_unique<CBraskPoolDriver>(Helper());
    }
    void TearDown() override
    {
        g_pool = nullptr;
        m_pool.reset();
        m_driver.reset();
        DriverHelperTest::TearDown();
        // The library's delivery threads leave once idle; a process that ends
        // while they wait can hang in its exit under Wine.
        for (int i = 0; i < 1000 && OtherThreadCount() > 0; ++i)
            WaitForSingleObject(GetCurrentThread(), 10);
        EXPECT_EQ(OtherThreadCount(), 0) << "threads outlived the pool";
    }
    void Start(PoolHooks hooks = {})
    {
        VESKSTATUS status = 0;
        m_pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, *m_driver, m_policies, &m_host.table,
                                                                 std::move(hooks));
        ASSERT_EQ(status, VESK_OK);
        Pool().Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{0, 1}, VESK_SysEventInfo{5, 1}}.data(), 2,
                                            SCANNER);
        ASSERT_EQ(Pool().StartWorkerThreads(), 0u);
        ASSERT_EQ(Pool().StartMonitorThread(), 0u);
        g_pool = &Pool();
        ASSERT_EQ(Helper().RegisterCallback(&OnSystemEvent), VESK_OK);
        ASSERT_EQ(Helper().StartExecute(), VESK_OK);
    }
    // The manager's shut-down: the flow stops, then the pool ends.
    void Stop()
    {
        Helper().StopExecute();
        Pool().EndWorkerThreads();
        Pool().StopMonitorThread(true);
        Pool().StopWorkerThreads(false);
        ASSERT_TRUE(QxStandin_WaitIdle(10000));
    }
    CAdapterEventWorkerThreadPoolImpl& Pool() { return *m_pool->Impl(); }

    static uint64_t Inject(uint32_t type, const wchar_t* path, uint32_t pid = 100, uint32_t subType = 0)
    {
        QxStandinEvent event{};
        event.uiClass = QXSYSEVT_CLASS_REPORT;
        event.report.ulEventType = type;
        event.report.ulEventFlags = EVENT_FLAG_BLOCKING;
        event.report.ulProcessId = pid;
        if (type == VESK_EVENT_ID_FILEIO) {
            event.report.file.path = path;
            event.report.file.ulAccessType = 1;
            event.report.file.ulDesiredAccess = 1;
        } else {
            event.report.subtyped.ulSubType = subType;
        }
        return QxStandin_InjectEvent(&event);
    }

    FakeHost m_host;
    CNeutralPoolPolicies m_policies;
    std::unique_ptr<CBraskPoolDriver> m_driver;
    std::unique_ptr<CAdapterEventWorkerThreadPool> m_pool;
};

}  // namespace

TEST_F(PoolDriverTest, EachVerdictReachesTheDriver)
{
    Start();
    const struct {
        uint32_t type;
        VESKSTATUS handler;
        uint32_t flag;
        bool record;
    } cases[] = {{VESK_EVENT_ID_FILEIO, VESK_OK, 0, false},
                 {VESK_EVENT_ID_FILEIO, VESK_E_VERDICT_BLOCK, 1, false},
                 {VESK_EVENT_ID_SUSPICIOUS, VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS, 0, true},
                 {VESK_EVENT_ID_SUSPICIOUS, VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS, 1, true},
                 {VESK_EVENT_ID_FILEIO, 0xE0FF0001, 1, false}};
    for (const auto& c : cases) {
        FakeHost::Handler() = [&](AskEvent&) { return c.handler; };
        const uint64_t id = Inject(c.type, L"C:\\v\\verdict.txt", 100, 5);
        ASSERT_NE(id, 0u);
        QxStandinOutcome outcome{};
        ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome)) << c.handler;
        EXPECT_EQ(outcome.uiAnswerCount, 1u) << c.handler;
        EXPECT_EQ(outcome.uiAnswerExport, 19u) << c.handler;
        EXPECT_EQ(outcome.uiAnswer, c.flag) << c.handler;
        EXPECT_EQ(outcome.bHasReplyRecord != 0, c.record) << c.handler;
        if (c.record)
            EXPECT_EQ(outcome.reply.uiVerdict, REPLY_VERDICT_DISABLE);
    }
    Stop();
}

TEST_F(PoolDriverTest, AHungHandlersEventIsAnsweredByTheMonitorOnce)
{
    std::atomic<uint32_t> clock{5000};
    PoolHooks hooks;
    hooks.tickCount = [&] { return clock.load(); };
    Start(std::move(hooks));
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FakeHost::Handler() = [&](AskEvent&) {
        SetEvent(entered);
        WaitForSingleObject(proceed, INFINITE);
        return VESK_E_VERDICT_BLOCK;
    };
    const uint64_t id = Inject(VESK_EVENT_ID_FILEIO, L"C:\\h\\hung.txt");
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
    for (uint32_t check = 1; check <= 3; ++check)
        Pool().CheckWorkerThreadTimes(clock.load() + 8000 * check);
    QxStandinOutcome outcome{};
    ASSERT_TRUE(QxStandin_GetOutcome(id, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiAnswerExport, 2u);  // the monitor's plain answer
    EXPECT_EQ(outcome.uiAnswer, 0u);
    EXPECT_EQ(outcome.uiReleaseCount, 0u);  // the worker still holds it
    SetEvent(proceed);
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    Stop();
    CloseHandle(entered);
    CloseHandle(proceed);
}

TEST_F(PoolDriverTest, AStormOfSameFileEventsEndedWithFullQueuesLeavesTheLedgerBalanced)
{
    QxStandin_SetGuardPages(0);
    QxStandin_SetDeliveryThreads(8);
    Start();
    ASSERT_EQ(Pool().CreateResourceTypeQueue(16), VESK_OK);  // small queues fill up
    std::atomic<int> delivered{0};
    FakeHost::Handler() = [&](AskEvent& evt) {
        ++delivered;
        Sleep(evt.pEventReport->ulProcessId % 3);
        return (evt.pEventReport->ulProcessId & 1) ? VESK_E_VERDICT_BLOCK : VESK_OK;
    };
    const wchar_t* paths[] = {L"C:\\a\\Same.TXT", L"D:\\b\\same.txt", L"C:\\c\\other.dat"};
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < 1500; ++i)
                Inject(VESK_EVENT_ID_FILEIO, paths[(i + p) % 3], 100 + i);
        });
    for (std::thread& t : producers)
        t.join();
    Stop();
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
    EXPECT_EQ(totals.ullAccepted, totals.ullReleased);
    EXPECT_GT(totals.ullAccepted, 0u);
    EXPECT_GT(totals.ullRefused, 0u) << "the queues never filled";
    EXPECT_GT(delivered.load(), 0);
}
