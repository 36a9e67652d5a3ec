// The pool through its own API, with a ledger of the driver's answers and releases.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "DebugLogStandin.h"
#include "FakeDriver.h"
#include "FakeHost.h"
#include "InstallStandin.h"
#include "LogCapture.h"
#include "PrivateHklm.h"
#include "VeskEventIds.h"

namespace {

// The process table as a caller that will not wait for its lock finds it.
class TablePolicies : public CNeutralPoolPolicies {
public:
    ProcessLookup FindProcessImage(uint32_t pid, std::wstring& image, bool wait) override
    {
        // The monitor's look-up, which does not wait, throws while the test asks it to.
        if (!wait && iMonitorLookupsToThrow.load() > 0) {
            iMonitorLookupsToThrow.fetch_sub(1);
            throw std::bad_alloc();
        }
        image.clear();
        if (wait || pid != 100)
            return wait ? ProcessLookup::Missing : ProcessLookup::Busy;
        image = L"c:\\tools\\scanner.exe";
        return ProcessLookup::Found;
    }
    // Events of this process throw before their dispatch, or after it.
    bool UpdateServicesExclusionList(EVENT_REPORT& report) override
    {
        if (report.ulProcessId == uiThrowBefore.load())
            throw std::bad_alloc();
        return true;
    }
    bool UpdateProcessProtection(EVENT_REPORT& report) override
    {
        if (report.ulProcessId == uiThrowAfter.load())
            throw std::bad_alloc();
        return true;
    }
    std::atomic<uint32_t> uiThrowBefore{0};
    std::atomic<uint32_t> uiThrowAfter{0};
    std::atomic<int> iMonitorLookupsToThrow{0};
};

class PoolTest : public testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override { pool.reset(); }
    void Start(PoolHooks hooks = {})
    {
        VESKSTATUS status = 0;
        pool =
            std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, &host.table, std::move(hooks));
        ASSERT_EQ(status, VESK_OK);
        impl = pool->Impl();
        const VESK_SysEventInfo types[] = {{0, 1}, {26, 1}};
        impl->Registrations().RegRawEvents(0, types, 2, SCANNER);
        ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    }
    EVENT_REPORT* NewFileReport(const wchar_t* path, uint32_t pid = 100, bool blocking = true)
    {
        reports.push_back(MakeReport(VESK_EVENT_ID_FILEIO, blocking, pid));
        reports.back()->file.path = path;
        reports.back()->file.ulAccessType = 1;
        reports.back()->file.ulDesiredAccess = 1;
        return reports.back().get();
    }
    bool Admit(EVENT_REPORT* report, uint32_t eventId = NOTIFY_ID_EVENT_FILEIO)
    {
        AskEvent evt{};
        evt.uiEventId = eventId;
        evt.pEventReport = report;
        return impl->AddNewEvent(evt);
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
            Sleep(5);
        return done();
    }
    // A crashing pool is left alive for the dump of a process that is about to
    // end. This process goes on, so a test frees it once its threads ended:
    // that also closes its "<pid>_crashing" event, which the pools of later
    // tests would otherwise find made by someone else and refuse.
    void FreeCrashedPool()
    {
        ASSERT_FALSE(pool);
        delete impl;
        impl = nullptr;
    }
    void ExpectBalanced(EVENT_REPORT* report)
    {
        const LedgerEntry entry = driver.Entry(report);
        EXPECT_EQ(entry.releases, 1);
        EXPECT_EQ(entry.answers, (report->ulEventFlags & EVENT_FLAG_BLOCKING) ? 1 : 0);
        EXPECT_TRUE(entry.answeredBeforeRelease);
    }

    FakeHost host;
    FakeDriver driver;
    TablePolicies policies;
    std::unique_ptr<CAdapterEventWorkerThreadPool> pool;
    CAdapterEventWorkerThreadPoolImpl* impl = nullptr;
    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
};

}  // namespace

TEST_F(PoolTest, EachVerdictReachesTheDriver)
{
    Start();
    const struct {
        VESKSTATUS handler;
        uint32_t block, verdict;
    } cases[] = {{VESK_OK, 0, 0},
                 {VESK_E_VERDICT_BLOCK, 1, 0},
                 {0xE0FF0001, 1, 0},
                 {VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS, 1, 0}};  // a file event cannot be disabled
    for (const auto& c : cases) {
        FakeHost::Handler() = [&](AskEvent& evt) {
            EXPECT_EQ(evt.ullTarget, MakeInterfaceKey(SCANNER));
            return c.handler;
        };
        EVENT_REPORT* report = NewFileReport(L"C:\\v\\verdict.txt");
        ASSERT_TRUE(Admit(report));
        ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; })) << c.handler;
        const LedgerEntry entry = driver.Entry(report);
        EXPECT_EQ(entry.answers, 1) << c.handler;
        EXPECT_EQ(entry.block, c.block) << c.handler;
        EXPECT_EQ(entry.verdict, c.verdict) << c.handler;
    }

    // A pending report is neither answered nor released; one that does not block is released only.
    std::atomic<bool> keptSeen{false};
    FakeHost::Handler() = [&](AskEvent& evt) {
        if (evt.pEventReport->ulProcessId != 555)
            return VESK_OK;
        keptSeen = true;
        return VESK_S_EVENT_PENDING;
    };
    EVENT_REPORT* kept = NewFileReport(L"C:\\v\\kept.txt", 555);
    ASSERT_TRUE(Admit(kept));
    ASSERT_TRUE(WaitFor([&] { return keptSeen.load(); }));
    EVENT_REPORT* async = NewFileReport(L"C:\\v\\async.txt", 100, false);
    ASSERT_TRUE(Admit(async));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(async).releases == 1; }));
    impl->EndWorkerThreads();
    EXPECT_EQ(driver.Entry(kept).answers, 0);
    EXPECT_EQ(driver.Entry(kept).releases, 0);
    ExpectBalanced(async);

    // A null report and a late event are refused untouched.
    AskEvent empty{};
    EXPECT_FALSE(impl->AddNewEvent(empty));
    EVENT_REPORT* late = NewFileReport(L"C:\\v\\late.txt");
    EXPECT_FALSE(Admit(late));
    EXPECT_EQ(driver.Entry(late).releases, 0);
}

TEST_F(PoolTest, AHungHandlersEventIsAnsweredByTheMonitorOnceAndReleasedByItsWorker)
{
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<uint32_t> clock{1000};
    PoolHooks hooks;
    hooks.tickCount = [&] { return clock.load(); };
    Start(std::move(hooks));
    // What the handler reads of the driver's wait, before and after the monitor's answer.
    uint32_t answeredBefore = 99;
    uint32_t answeredAfter = 99;
    FakeHost::Handler() = [&](AskEvent& evt) {
        answeredBefore = evt.pSysEvent ? evt.pSysEvent->uiAnsweredCount : 98;
        SetEvent(entered);
        WaitForSingleObject(proceed, INFINITE);
        answeredAfter = evt.pSysEvent ? evt.pSysEvent->uiAnsweredCount : 98;
        return VESK_E_VERDICT_BLOCK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\h\\hung.txt");
    ASSERT_TRUE(Admit(report));
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);

    LogCapture log(6);
    impl->CheckWorkerThreadTimes(clock.load() + 100);
    EXPECT_EQ(driver.Entry(report).answers, 0);
    impl->CheckWorkerThreadTimes(clock.load() + 9000);
    impl->CheckWorkerThreadTimes(clock.load() + 11000);
    EXPECT_EQ(driver.Entry(report).answers, 1);
    // Each check describes the held event, with the image the table had without waiting.
    EXPECT_EQ(log.Count(L"path=C:\\h\\hung.txt"), 2u);
    EXPECT_EQ(log.Count(L"exe=c:\\tools\\scanner.exe"), 2u);
    EXPECT_EQ(driver.Entry(report).block, 0u);
    EXPECT_EQ(driver.Entry(report).releases, 0);

    SetEvent(proceed);
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
    EXPECT_EQ(driver.Entry(report).answers, 1);
    EXPECT_EQ(answeredBefore, 0u);
    EXPECT_EQ(answeredAfter, 1u);
    CloseHandle(entered);
    CloseHandle(proceed);
}

// The monitor thread outlives a cycle that throws: the next cycle still
// answers for the hung worker.
TEST_F(PoolTest, AMonitorCycleThatThrowsIsLoggedAndTheNextOneAnswers)
{
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<uint32_t> clock{1000};
    PoolHooks hooks;
    hooks.tickCount = [&] { return clock.load(); };
    Start(std::move(hooks));
    FakeHost::Handler() = [&](AskEvent&) {
        SetEvent(entered);
        WaitForSingleObject(proceed, INFINITE);
        return VESK_E_VERDICT_BLOCK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\h\\monitor.txt");
    ASSERT_TRUE(Admit(report));
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);

    LogCapture log(6);
    policies.iMonitorLookupsToThrow = 1;
    clock = 1000 + 30000;  // from now on every cycle finds the worker hung
    ASSERT_EQ(impl->StartMonitorThread(), 0u);
    EXPECT_TRUE(WaitFor([&] { return driver.Entry(report).answers == 1; }));
    EXPECT_EQ(policies.iMonitorLookupsToThrow.load(), 0);
    EXPECT_TRUE(log.Contains(L"CheckWorkerThreadTimes"));
    EXPECT_EQ(driver.Entry(report).block, 0u);  // the monitor's allow, not the handler's block

    SetEvent(proceed);
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
    EXPECT_EQ(driver.Entry(report).answers, 1);
    CloseHandle(entered);
    CloseHandle(proceed);
}

// The two intervals come from the registry, clamped to their ranges: they
// decide when a busy worker counts as hung and when a slow task has run too long.
TEST_F(PoolTest, TheRegistryIntervalsAreClampedToTheirRanges)
{
    constexpr DWORD kMissing = 0xFFFFFFFF;
    constexpr uint32_t kStart = 1000;
    const struct {
        DWORD hang, slowTask;         // as written, or missing
        uint32_t hangMs, slowTaskMs;  // in force
    } cases[] = {
        {kMissing, kMissing, 20000, 25000},
        {1000, 5000, 2000, 8000},
        {50000, 200000, 20000, 120000},
        {5000, 30000, 5000, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hang " << c.hang << ", slow task " << c.slowTask);
        pool.reset();
        PrivateHklm hklm;
        ASSERT_TRUE(hklm.Ready());
        if (c.hang != kMissing)
            hklm.WriteRaw(L"SOFTWARE\\Orlith\\VESK", L"MaxThreadHangInterval", REG_DWORD, &c.hang, sizeof c.hang);
        if (c.slowTask != kMissing)
            hklm.WriteRaw(L"SOFTWARE\\Orlith\\VESK", L"MaxThreadSlowTaskInterval", REG_DWORD, &c.slowTask,
                          sizeof c.slowTask);
        LogCapture log(4);
        PoolHooks hooks;
        hooks.tickCount = [] { return kStart; };
        Start(std::move(hooks));
        EXPECT_EQ(log.Contains(L"MAX_THREAD_HANG_INTERVAL = "), c.hang != kMissing);
        EXPECT_EQ(log.Contains(L"MAX_THREAD_SLOW_TASK_INTERVAL = "), c.slowTask != kMissing);

        HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<DWORD> tid{0};
        FakeHost::Handler() = [&](AskEvent&) {
            tid = GetCurrentThreadId();
            WaitForSingleObject(proceed, INFINITE);
            return VESK_OK;
        };
        EVENT_REPORT* report = NewFileReport(L"C:\\i\\interval.txt");
        EXPECT_TRUE(Admit(report));
        EXPECT_TRUE(WaitFor([&] { return tid.load() != 0; }));
        WorkerThreadContext* busy = nullptr;
        impl->Contexts().ForEach([&](WorkerThreadContext& context) {
            if (context.uiThreadId == tid.load())
                busy = &context;
        });
        EXPECT_TRUE(busy);
        const auto kindAt = [&](uint32_t elapsed) {
            impl->CheckWorkerThreadTimes(kStart + elapsed);
            return busy ? busy->uiTimeoutKind.load() : TIMEOUT_NONE;
        };
        EXPECT_NE(kindAt(c.hangMs - 1), TIMEOUT_HANG);
        EXPECT_EQ(kindAt(c.hangMs), TIMEOUT_HANG);
        impl->UpdateThreadContext(tid.load(), WORKER_SLOW_TASK, kStart);
        EXPECT_EQ(kindAt(c.slowTaskMs - 1), TIMEOUT_NONE);
        EXPECT_EQ(kindAt(c.slowTaskMs), TIMEOUT_SLOW_TASK);

        SetEvent(proceed);
        EXPECT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
        pool.reset();
        CloseHandle(proceed);
    }
}

// A busy state whose start time is not (or no longer) set is the moment between
// the worker's two stores: the monitor must not time it from tick 0 and answer
// in the handler's place.
TEST_F(PoolTest, ABusyWorkerWithoutAStartTimeIsNotTimedOut)
{
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> tid{0};
    PoolHooks hooks;
    hooks.tickCount = [] { return 1000u; };
    Start(std::move(hooks));
    FakeHost::Handler() = [&](AskEvent&) {
        tid = GetCurrentThreadId();
        WaitForSingleObject(proceed, INFINITE);
        return VESK_E_VERDICT_BLOCK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\h\\unstarted.txt");
    EXPECT_TRUE(Admit(report));
    EXPECT_TRUE(WaitFor([&] { return tid.load() != 0; }));
    impl->UpdateThreadContext(tid.load(), WORKER_PROCESSING, 0);
    impl->CheckWorkerThreadTimes(50000);
    EXPECT_EQ(driver.Entry(report).answers, 0);
    SetEvent(proceed);
    EXPECT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
    EXPECT_EQ(driver.Entry(report).answers, 1);
    EXPECT_EQ(driver.Entry(report).block, 1u) << "the handler's verdict, not the monitor's";
    CloseHandle(proceed);
}

// The monitor times a worker, then answers its slots. If the worker finishes
// in between and takes the next event, that event's answer is its handler's.
// The monitor's critical line falls in that gap: the test's log observer holds
// the monitor there until the worker is in the next handler.
TEST_F(PoolTest, TheMonitorAnswersOnlyTheEventItTimed)
{
    PoolHooks hooks;
    hooks.tickCount = [] { return 1000u; };  // both events start at the same tick
    Start(std::move(hooks));
    // One File worker, so that the next event goes to the worker that was timed.
    ASSERT_EQ(impl->ApplyThreadPoolSetting(L"Process=4;File=1;Reg=3;Oth=8;Async=3;Ask=1;Service=6"), VESK_OK);
    HANDLE enteredFirst = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finishFirst = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE enteredNext = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finishNext = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FakeHost::Handler() = [&](AskEvent& evt) {
        if (evt.pEventReport->ulProcessId == 100) {
            SetEvent(enteredFirst);
            WaitForSingleObject(finishFirst, 10000);
            return VESK_OK;
        }
        SetEvent(enteredNext);
        WaitForSingleObject(finishNext, 10000);
        return VESK_E_VERDICT_BLOCK;
    };
    EVENT_REPORT* first = NewFileReport(L"C:\\m\\timed.txt", 100);
    EVENT_REPORT* next = NewFileReport(L"C:\\m\\next.txt", 200);
    ASSERT_TRUE(Admit(first));
    ASSERT_EQ(WaitForSingleObject(enteredFirst, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(Admit(next));

    struct Gap {
        HANDLE finishFirst, enteredNext;
        std::atomic<bool> held{false}, nextBegan{false};
    } gap{finishFirst, enteredNext};
    LogStandin_SetDefaultLevel(LOG_LEVEL_CRITICAL);
    LogStandin_SetObserver(
        [](void* context, const wchar_t*, uint32_t, const wchar_t*, uint32_t, const wchar_t* text, uint32_t bytes) {
            auto* g = static_cast<Gap*>(context);
            if (!text || g->held.load() ||
                std::wstring(text, bytes / sizeof(wchar_t)).find(L"Found timeout") == std::wstring::npos)
                return;
            g->held = true;
            SetEvent(g->finishFirst);
            g->nextBegan = WaitForSingleObject(g->enteredNext, 10000) == WAIT_OBJECT_0;
        },
        &gap);
    impl->CheckWorkerThreadTimes(1000 + 9000);
    LogStandin_SetObserver(nullptr, nullptr);
    LogStandin_SetDefaultLevel(0);
    EXPECT_TRUE(gap.held.load());
    EXPECT_TRUE(gap.nextBegan.load());
    EXPECT_EQ(driver.Entry(next).answers, 0) << "the monitor answered an event it did not time";

    SetEvent(finishNext);
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(next).releases == 1; }));
    ExpectBalanced(first);
    ExpectBalanced(next);
    EXPECT_EQ(driver.Entry(next).block, 1u) << "the handler's deny, not the monitor's allow";
    for (HANDLE h : {enteredFirst, finishFirst, enteredNext, finishNext})
        CloseHandle(h);
}

// The unforced stop gives the monitor its 2000 ms. A monitor still inside its
// check then (held here by the test's clock) must find its terminate event
// when it comes back, not handles the stop has closed.
TEST_F(PoolTest, AMonitorThatOutlastsTheStopsWaitEndsOnItsOwnHandles)
{
    HANDLE inCheck = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE leaveCheck = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> hold{false};
    std::atomic<DWORD> monitorTid{0};
    std::atomic<int> terminateNotices{0};
    PoolHooks hooks;
    hooks.tickCount = [&] {
        if (hold.exchange(false)) {
            monitorTid = GetCurrentThreadId();
            SetEvent(inCheck);
            WaitForSingleObject(leaveCheck, 20000);
        }
        return 1000u;
    };
    hooks.disableOnAccess = [&] { ++terminateNotices; };
    Start(std::move(hooks));
    ASSERT_EQ(impl->StartMonitorThread(), 0u);
    hold = true;  // no event is admitted: the next reading of the clock is the monitor's cycle
    ASSERT_EQ(WaitForSingleObject(inCheck, 10000), WAIT_OBJECT_0);
    HANDLE monitor = OpenThread(SYNCHRONIZE, FALSE, monitorTid.load());
    ASSERT_TRUE(monitor);

    impl->StopMonitorThread(false);
    EXPECT_EQ(WaitForSingleObject(monitor, 0), WAIT_TIMEOUT) << "the monitor was to outlast the stop's wait";
    SetEvent(leaveCheck);
    EXPECT_EQ(WaitForSingleObject(monitor, 10000), WAIT_OBJECT_0) << "the monitor lost its terminate event";
    EXPECT_EQ(terminateNotices.load(), 1);
    pool.reset();
    for (HANDLE h : {inCheck, leaveCheck, monitor})
        CloseHandle(h);
}

TEST_F(PoolTest, EventsQueuedWhileNoWorkerRanLeaveAnsweredAndReleased)
{
    VESKSTATUS status = 0;
    pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, &host.table, PoolHooks{});
    ASSERT_EQ(status, VESK_OK);
    impl = pool->Impl();
    EVENT_REPORT* blocking = NewFileReport(L"C:\\q\\waits.txt");
    EVENT_REPORT* async = NewFileReport(L"C:\\q\\async.txt", 100, false);
    ASSERT_TRUE(Admit(blocking));
    ASSERT_TRUE(Admit(async));
    pool.reset();
    ExpectBalanced(blocking);
    ExpectBalanced(async);
}

// Without the gentle end, the worker stop waits for a worker still in its
// handler; what was queued behind it has left answered allow and released by
// the time the stop returns, not only once the pool is destroyed.
TEST_F(PoolTest, TheWorkerStopWithoutTheGentleEndLetsGoWhatWasQueuedBehindABusyWorker)
{
    Start();
    // One File worker: what comes after the first event waits in the queue.
    ASSERT_EQ(impl->ApplyThreadPoolSetting(L"Process=4;File=1;Reg=3;Oth=8;Async=3;Ask=1;Service=6"), VESK_OK);
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> sawStop{false};
    FakeHost::Handler() = [&](AskEvent&) {
        WorkerThreadContext* own = nullptr;
        impl->Contexts().ForEach([&](WorkerThreadContext& context) {
            if (context.uiThreadId == GetCurrentThreadId())
                own = &context;
        });
        SetEvent(entered);
        // Returns once the stop has begun: the worker then takes nothing more.
        for (int i = 0; i < 2000 && own && !own->uiTerminate.load(); ++i)
            WaitForSingleObject(GetCurrentThread(), 5);
        sawStop = own && own->uiTerminate.load();
        return VESK_E_VERDICT_BLOCK;
    };
    EVENT_REPORT* busy = NewFileReport(L"C:\\d\\busy.txt");
    ASSERT_TRUE(Admit(busy));
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
    EVENT_REPORT* queued[] = {NewFileReport(L"C:\\d\\waits.txt", 200), NewFileReport(L"C:\\d\\later.txt", 300)};
    for (EVENT_REPORT* report : queued)
        ASSERT_TRUE(Admit(report));

    impl->StopMonitorThread(false);
    impl->StopWorkerThreads(false);
    EXPECT_TRUE(sawStop.load());
    ExpectBalanced(busy);
    EXPECT_EQ(driver.Entry(busy).block, 1u) << "its handler's verdict";
    for (EVENT_REPORT* report : queued) {
        ExpectBalanced(report);
        EXPECT_EQ(driver.Entry(report).block, 0u);
    }
    CloseHandle(entered);
}

TEST_F(PoolTest, ARefusedMonitorAnswerIsTriedAgainAtTheNextCheck)
{
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> inHandler{false};
    std::atomic<uint32_t> clock{1000};
    PoolHooks hooks;
    hooks.tickCount = [&] { return clock.load(); };
    Start(std::move(hooks));
    FakeHost::Handler() = [&](AskEvent&) {
        inHandler = true;
        WaitForSingleObject(proceed, INFINITE);
        return VESK_OK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\h\\refused.txt");
    ASSERT_TRUE(Admit(report));
    ASSERT_TRUE(WaitFor([&] { return inHandler.load(); }));
    driver.refuseAnswers = 1;
    impl->CheckWorkerThreadTimes(clock.load() + 9000);
    EXPECT_EQ(driver.Entry(report).answers, 0);
    impl->CheckWorkerThreadTimes(clock.load() + 11000);
    EXPECT_EQ(driver.Entry(report).answers, 1);
    SetEvent(proceed);
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
    EXPECT_EQ(driver.Entry(report).answers, 1);
    CloseHandle(proceed);
}

TEST_F(PoolTest, AStormOfSameFileEventsEndedWithFullQueuesLeavesTheLedgerBalanced)
{
    Start();
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> delivered{0};
    FakeHost::Handler() = [&](AskEvent& evt) {
        ++delivered;
        // Handlers that look workers up while the stop waits for them.
        ThreadContextRecord record{GetCurrentThreadId(), 0, 0};
        impl->GetThreadContext(GetCurrentThreadId(), &record);
        impl->UpdateThreadContext(GetCurrentThreadId(), WORKER_PROCESSING, record.uiStartTime);
        WaitForSingleObject(proceed, 2);
        return (evt.pEventReport->ulProcessId & 1) ? VESK_E_VERDICT_BLOCK : VESK_OK;
    };
    const wchar_t* paths[] = {L"C:\\a\\Same.TXT", L"D:\\b\\same.txt", L"C:\\c\\other.dat"};
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 1500;
    std::vector<std::vector<EVENT_REPORT*>> made(PRODUCERS);
    for (int p = 0; p < PRODUCERS; ++p)
        for (int i = 0; i < PER_PRODUCER; ++i)
            made[p].push_back(NewFileReport(paths[i % 3], 100 + i, i % 5 != 0));
    std::atomic<int> refused{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&, p] {
            for (EVENT_REPORT* report : made[p])
                if (!Admit(report))
                    ++refused;
        });
    for (std::thread& t : producers)
        t.join();
    ASSERT_TRUE(WaitFor([&] { return delivered.load() > 20; }));
    impl->EndWorkerThreads();
    SetEvent(proceed);
    impl->StopMonitorThread(true);
    impl->StopWorkerThreads(false);

    int untouched = 0;
    for (const auto& list : made)
        for (EVENT_REPORT* report : list) {
            const LedgerEntry entry = driver.Entry(report);
            if (entry.releases == 0 && entry.answers == 0) {
                ++untouched;
                continue;
            }
            ExpectBalanced(report);
        }
    EXPECT_EQ(untouched, refused.load());
    CloseHandle(proceed);
}

TEST_F(PoolTest, AnInvalidEventIsAnsweredAndReleasedAndTheNextOneStillRuns)
{
    Start();
    EVENT_REPORT* invalid = NewFileReport(L"C:\\i\\gone.txt");
    invalid->ulReserved0 = 0xDEAD;
    EVENT_REPORT* next = NewFileReport(L"C:\\i\\next.txt");
    ASSERT_TRUE(Admit(invalid));
    ASSERT_TRUE(Admit(next));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(next).releases == 1; }));
    ExpectBalanced(invalid);
    ExpectBalanced(next);
}

// An exception while an event is processed answers it with allow and
// releases it, and the worker goes on: more throwing events than there are
// file workers leave every one of them serving. A report that a handler kept
// (pending) before another handler threw stays the keeper's.
TEST_F(PoolTest, AnExceptionOnTheWorkersRoadAnswersReleasesAndLosesNoWorker)
{
    Start();
    std::atomic<bool> keptSeen{false};
    FakeHost::Handler() = [&](AskEvent& evt) -> uint32_t {
        if (evt.pEventReport->ulProcessId != 555)
            return VESK_E_VERDICT_BLOCK;
        keptSeen = true;
        return VESK_S_EVENT_PENDING;
    };
    policies.uiThrowBefore = 666;
    std::vector<EVENT_REPORT*> thrown;
    for (int i = 0; i < 12; ++i) {
        thrown.push_back(NewFileReport(L"C:\\x\\thrown.txt", 666));
        ASSERT_TRUE(Admit(thrown.back()));
    }
    for (EVENT_REPORT* report : thrown) {
        ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
        ExpectBalanced(report);
        EXPECT_EQ(driver.Entry(report).block, 0u);
    }
    EVENT_REPORT* after = NewFileReport(L"C:\\x\\after.txt");
    ASSERT_TRUE(Admit(after));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(after).releases == 1; }));
    EXPECT_EQ(driver.Entry(after).block, 1u);

    // The handler kept the report before the throw: the pool lets it be.
    policies.uiThrowAfter = 555;
    EVENT_REPORT* kept = NewFileReport(L"C:\\x\\kept.txt", 555);
    ASSERT_TRUE(Admit(kept));
    ASSERT_TRUE(WaitFor([&] { return keptSeen.load(); }));
    // The same file waits behind it on its worker, so its release comes after.
    EVENT_REPORT* last = NewFileReport(L"C:\\x\\kept.txt");
    ASSERT_TRUE(Admit(last));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(last).releases == 1; }));
    impl->EndWorkerThreads();
    EXPECT_EQ(driver.Entry(kept).releases, 0);
    EXPECT_EQ(driver.Entry(kept).answers, 0);
}

TEST_F(PoolTest, AHandlerThatChangesTheWeightsWhileTheStopWaitsForItLetsTheStopEnd)
{
    Start();
    HANDLE stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> inHandler{false};
    std::atomic<VESKSTATUS> applied{VESK_E_INVALID_ARG};
    FakeHost::Handler() = [&](AskEvent&) {
        inHandler = true;
        WaitForSingleObject(stopping, INFINITE);
        applied = impl->ApplyThreadPoolSetting(L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6");
        return VESK_OK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\w\\weights.txt");
    ASSERT_TRUE(Admit(report));
    ASSERT_TRUE(WaitFor([&] { return inHandler.load(); }));

    // Left running if it deadlocks, so that the failure is reported, not a hang.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    CAdapterEventWorkerThreadPoolImpl* pool = impl;
    std::thread([pool, stopped] {
        pool->StopMonitorThread(true);
        pool->StopWorkerThreads(false);
        stopped->store(true);
    }).detach();
    // The stop has begun once admission is refused.
    EVENT_REPORT* late = NewFileReport(L"C:\\w\\late.txt");
    ASSERT_TRUE(WaitFor([&] { return !Admit(late); }));
    SetEvent(stopping);
    ASSERT_TRUE(WaitFor([&] { return stopped->load(); })) << "the stop waits for a handler that waits for it";
    EXPECT_EQ(applied.load(), VESK_OK);
    ExpectBalanced(report);
    CloseHandle(stopping);
}

TEST_F(PoolTest, MovedWorkersServeTheirNewTypeAtOnce)
{
    Start();
    // Four Reg workers become three; the fourth joins Oth and must serve it.
    ASSERT_EQ(impl->ApplyThreadPoolSetting(L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6"), VESK_OK);
    WorkerThreadContext* moved = impl->Contexts().At(13);
    ASSERT_EQ(moved->uiResourceType.load(), RESOURCE_OTH);
    ASSERT_TRUE(WaitFor([&] { return moved->uiScratchType == RESOURCE_OTH; }));
    EXPECT_FALSE(moved->scratch);
    reports.push_back(MakeReport(VESK_EVENT_ID_DRIVER, true));
    ASSERT_TRUE(Admit(reports.back().get(), NOTIFY_ID_EVENT_DRIVER));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(reports.back().get()).releases == 1; }));
    ExpectBalanced(reports.back().get());
}

TEST_F(PoolTest, MoreThanSixtyFourWorkersAreStartedAndWaitedFor)
{
    PoolHooks hooks;
    hooks.autoDetectCPUMode = [] { return uint8_t{1}; };
    hooks.logicalProcessors = [] { return 16u; };
    Start(std::move(hooks));
    EXPECT_EQ(impl->Contexts().Size(), 142u);
    EVENT_REPORT* report = NewFileReport(L"C:\\m\\many.txt");
    ASSERT_TRUE(Admit(report));
    impl->EndWorkerThreads();
    ExpectBalanced(report);
    impl->StopWorkerThreads(false);
    EXPECT_FALSE(impl->WorkerThreadsStarted());
    // A second end changes nothing.
    impl->EndWorkerThreads();
    impl->StopMonitorThread(false);
    EXPECT_EQ(impl->StopWorkerThreads(false), 0u);
    ExpectBalanced(report);
}

// Without hooks of its own the pool asks the installation library and the system.
TEST_F(PoolTest, TheWeightsFollowTheProcessorsOnlyWhenTheInstallationLibrarySaysOne)
{
    const uint32_t processors = LogicalProcessorCount();
    ASSERT_GT(processors, 0u);
    const struct {
        uint8_t mode;
        ThreadWeights weights;
    } cases[] = {{0, DefaultThreadWeights()}, {1, AutoDetectThreadWeights(processors)}, {2, DefaultThreadWeights()}};
    for (const auto& c : cases) {
        InstallStandin_SetAutoDetectCPUMode(c.mode);
        VESKSTATUS status = 0;
        CAdapterEventWorkerThreadPool made(&status, driver, policies, &host.table, PoolHooks{});
        ASSERT_EQ(status, VESK_OK);
        EXPECT_EQ(made.Impl()->AutoDetectCPUMode(), c.mode == 1) << int{c.mode};
        EXPECT_EQ(made.Impl()->Weights(), c.weights) << int{c.mode};
        EXPECT_EQ(made.Impl()->TotalThreadCount(), TotalThreads(c.weights)) << int{c.mode};
    }
    InstallStandin_Reset();
}

// The queue limit is the one start-up asks for, within the pool's own bound.
TEST_F(PoolTest, TheQueueLimitIsTheOneAskedForWithinTheBound)
{
    const struct {
        PoolBounds bounds;
        uint64_t ullQueueLimit;
    } cases[] = {{{7, 3}, 7}, {{2500, 26}, 2500}, {{3000, 40}, 2500}};
    for (const auto& c : cases) {
        VESKSTATUS status = 0;
        CAdapterEventWorkerThreadPool made(&status, driver, policies, &host.table, PoolHooks{}, c.bounds);
        ASSERT_EQ(status, VESK_OK);
        EXPECT_EQ(made.Impl()->Queues().QueueLimit(), c.ullQueueLimit) << c.bounds.ullQueueLimit;
    }
}

TEST_F(PoolTest, AHandlerThatLooksUpWorkersDuringTheStopDoesNotHoldItUp)
{
    Start();
    std::atomic<bool> lookedUp{false};
    FakeHost::Handler() = [&](AskEvent&) {
        WorkerThreadContext* own = nullptr;
        impl->Contexts().ForEach([&](WorkerThreadContext& context) {
            if (context.uiThreadId == GetCurrentThreadId())
                own = &context;
        });
        // Wait until the stop has begun, then ask what other plug-ins ask.
        while (own && !own->uiTerminate.load())
            WaitForSingleObject(GetCurrentThread(), 1);
        ThreadContextRecord record{};
        impl->GetThreadContext(GetCurrentThreadId(), &record);
        impl->UpdateThreadContext(GetCurrentThreadId(), WORKER_SLOW_TASK, record.uiStartTime);
        lookedUp = true;
        return VESK_OK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\s\\stop.txt");
    ASSERT_TRUE(Admit(report));
    ASSERT_TRUE(WaitFor([&] {
        bool busy = false;
        impl->Contexts().ForEach([&](WorkerThreadContext& c) { busy = busy || c.uiState.load() != WORKER_IDLE; });
        return busy;
    }));
    const DWORD start = GetTickCount();
    impl->EndWorkerThreads();
    EXPECT_LT(GetTickCount() - start, 8000u) << "the stop waited out its deadline";
    EXPECT_TRUE(lookedUp.load());
    ExpectBalanced(report);
}

TEST_F(PoolTest, WhileCrashingTheStopAndTheFacadeLeaveThePoolToItsThreads)
{
    std::atomic<bool> hookStopped{false};
    PoolHooks hooks;
    hooks.shutdownSysHookAndWait = [&] { hookStopped = true; };
    Start(std::move(hooks));
    ASSERT_EQ(impl->StartMonitorThread(), 0u);
    wchar_t name[20];
    _snwprintf_s(name, 20, _TRUNCATE, L"%d_crashing", static_cast<int>(GetCurrentProcessId()));
    HANDLE crashing = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
    ASSERT_TRUE(crashing);
    SetEvent(crashing);
    ASSERT_TRUE(WaitFor([&] { return impl->IsCrashing(); }));
    ASSERT_TRUE(WaitFor([&] { return hookStopped.load(); }));
    // The crash handler is told back that it may write its dump.
    EXPECT_EQ(WaitForSingleObject(crashing, 10000), WAIT_OBJECT_0);
    // The stop only tells the workers to end: their handles, contexts and queues stay.
    impl->StopWorkerThreads(false);
    EXPECT_TRUE(impl->WorkerThreadsStarted());
    ASSERT_EQ(impl->Contexts().Size(), 26u);
    CWorkerContextTable& contexts = impl->Contexts();
    std::vector<HANDLE> threads;
    contexts.ForEach([&](WorkerThreadContext& context) { threads.push_back(context.hThread.get()); });
    ASSERT_EQ(threads.size(), 26u);
    EXPECT_NE(threads.front(), nullptr);
    uint32_t priority = 0;
    EXPECT_TRUE(impl->Registrations().FindPriority(0, ID_INTERFACE_SARVOCK, &priority));

    // The facade leaves a crashing pool to its threads; only its registrations go.
    CRegistrationTable& registrations = impl->Registrations();
    pool.reset();
    EXPECT_FALSE(registrations.FindPriority(0, ID_INTERFACE_SARVOCK, &priority));
    EXPECT_EQ(contexts.Size(), 26u);
    for (HANDLE thread : threads)
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(crashing);
    FreeCrashedPool();
}

// The pool withdraws its own registrations while it is destroyed, and the
// driver may still deliver then. No worker may start a request by that time:
// the request handler is already gone.
TEST_F(PoolTest, AnEventOfferedWhileThePoolIsDestroyedIsNeverProcessed)
{
    EVENT_REPORT* late = NewFileReport(L"C:\\late.txt");
    bool offered = false;
    bool taken = false;
    driver.onSendConfig = [&](const EventSendConfig& config) {
        if (config.uiSendMode != EVENT_SEND_OFF || offered || !impl)
            return;
        offered = true;
        taken = Admit(late);
        if (taken)
            WaitFor([&] { return driver.Entry(late).releases == 1; });
    };
    Start();
    pool.reset();
    driver.onSendConfig = nullptr;
    EXPECT_TRUE(offered);
    EXPECT_FALSE(taken);
    EXPECT_EQ(driver.Entry(late).releases, 0);
}

// A file worker held in its handler takes events for a file of the same name,
// from any folder and process, until it holds 32; the next one is processed by
// another worker. The gentle end answers every event the held worker keeps,
// and the worker releases them once its handler returns.
TEST_F(PoolTest, TheSameFileHandOverStopsAt32HeldAndTheGentleEndAnswersThemAll)
{
    Start();
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> holder{0};
    std::atomic<int> elsewhere{0};
    FakeHost::Handler() = [&](AskEvent&) {
        DWORD none = 0;
        if (holder.compare_exchange_strong(none, GetCurrentThreadId()) || holder.load() == GetCurrentThreadId())
            WaitForSingleObject(proceed, INFINITE);
        else
            ++elsewhere;
        return VESK_OK;
    };
    auto held = [&] {
        int32_t count = -1;
        impl->Contexts().ForEach([&](WorkerThreadContext& context) {
            if (context.uiThreadId == holder.load())
                count = context.nSlotCount.load();
        });
        return count;
    };
    std::vector<EVENT_REPORT*> sent{NewFileReport(L"C:\\a\\same.txt")};
    ASSERT_TRUE(Admit(sent.back()));
    ASSERT_TRUE(WaitFor([&] { return holder.load() != 0; }));
    for (int32_t k = 2; k <= 32; ++k) {
        sent.push_back(NewFileReport(L"D:\\b\\SAME.txt", 200 + k));
        ASSERT_TRUE(Admit(sent.back()));
        ASSERT_TRUE(WaitFor([&] { return held() == k; })) << k;
    }
    EXPECT_EQ(elsewhere.load(), 0);
    EVENT_REPORT* overflow = NewFileReport(L"E:\\c\\same.txt", 300);
    ASSERT_TRUE(Admit(overflow));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(overflow).releases == 1; }));
    EXPECT_EQ(elsewhere.load(), 1);
    EXPECT_EQ(held(), 32);

    impl->EndWorkerThreads();
    for (EVENT_REPORT* report : sent) {
        EXPECT_EQ(driver.Entry(report).answers, 1);
        EXPECT_EQ(driver.Entry(report).block, 0u);
        EXPECT_EQ(driver.Entry(report).releases, 0);
    }
    SetEvent(proceed);
    impl->StopMonitorThread(false);
    impl->StopWorkerThreads(false);
    for (EVENT_REPORT* report : sent)
        ExpectBalanced(report);
    ExpectBalanced(overflow);
    CloseHandle(proceed);
}

// After the gentle end, the forced stop suspends and kills the one worker
// still stuck in its handler, and from then on leaves the contexts in place: a
// killed thread may have held their locks. (Only the stuck one is killed, so
// no lock of this program dies with a thread.)
TEST_F(PoolTest, TheForcedStopKillsAStuckWorkerAndLeavesItsContexts)
{
    Start();
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> stuck{0};
    FakeHost::Handler() = [&](AskEvent&) {
        stuck = GetCurrentThreadId();
        WaitForSingleObject(never, INFINITE);
        return VESK_OK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\k\\killed.txt");
    ASSERT_TRUE(Admit(report));
    ASSERT_TRUE(WaitFor([&] { return stuck.load() != 0; }));
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, stuck.load());
    ASSERT_TRUE(thread);

    impl->EndWorkerThreads();
    LogCapture log(2);
    impl->StopMonitorThread(true);
    impl->StopWorkerThreads(true);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0xFFFFFFFFu);
    EXPECT_EQ(log.Count(L" is suspended by "), 1u);
    EXPECT_FALSE(impl->WorkerThreadsStarted());
    EXPECT_EQ(impl->Contexts().Size(), 26u);
    EXPECT_EQ(driver.Entry(report).answers, 1);   // by the gentle end
    EXPECT_EQ(driver.Entry(report).releases, 0);  // it died with its worker
    CloseHandle(thread);
    CloseHandle(never);
}

// Forced, the stop kills a monitor still inside its check once its wait is
// over; the worker stop then leaves the contexts in place.
TEST_F(PoolTest, TheForcedStopKillsAMonitorStuckInItsCheck)
{
    HANDLE inCheck = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE leaveCheck = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> hold{false};
    std::atomic<DWORD> monitorTid{0};
    PoolHooks hooks;
    hooks.tickCount = [&] {
        if (hold.exchange(false)) {
            monitorTid = GetCurrentThreadId();
            SetEvent(inCheck);
            WaitForSingleObject(leaveCheck, INFINITE);
        }
        return 1000u;
    };
    Start(std::move(hooks));
    ASSERT_EQ(impl->StartMonitorThread(), 0u);
    hold = true;  // no event is admitted: the next reading of the clock is the monitor's cycle
    ASSERT_EQ(WaitForSingleObject(inCheck, 10000), WAIT_OBJECT_0);
    HANDLE monitor = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, monitorTid.load());
    ASSERT_TRUE(monitor);

    impl->EndWorkerThreads();
    LogCapture log(2);
    impl->StopMonitorThread(true);
    const DWORD ended = WaitForSingleObject(monitor, 5000);
    SetEvent(leaveCheck);  // a monitor the stop left alive ends on its own
    EXPECT_EQ(ended, WAIT_OBJECT_0) << "the forced stop left the monitor in its check";
    EXPECT_EQ(log.Count(L" is suspended by "), 1u);
    impl->StopWorkerThreads(true);
    EXPECT_FALSE(impl->WorkerThreadsStarted());
    EXPECT_EQ(impl->Contexts().Size(), 26u) << "a killed monitor may have held a context's lock";
    EXPECT_EQ(WaitForSingleObject(monitor, 10000), WAIT_OBJECT_0);
    pool.reset();
    for (HANDLE h : {inCheck, leaveCheck, monitor})
        CloseHandle(h);
}

// A worker that someone else suspended twice, here while it waits in its
// handler, is resumed twice by one monitor check, and runs again.
TEST_F(PoolTest, TheMonitorResumesAWorkerSuspendedTwice)
{
    Start();
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> tid{0};
    FakeHost::Handler() = [&](AskEvent&) {
        tid = GetCurrentThreadId();
        WaitForSingleObject(proceed, INFINITE);
        return VESK_OK;
    };
    EVENT_REPORT* report = NewFileReport(L"C:\\s\\suspended.txt");
    ASSERT_TRUE(Admit(report));
    ASSERT_TRUE(WaitFor([&] { return tid.load() != 0; }));
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, tid.load());
    ASSERT_TRUE(thread);
    ASSERT_EQ(SuspendThread(thread), 0u);
    ASSERT_EQ(SuspendThread(thread), 1u);
    LogCapture log(2);
    impl->CheckWorkerThreadTimes(GetTickCount());
    EXPECT_EQ(log.Count(L"Found abnormal suspended thread["), 2u);
    EXPECT_EQ(SuspendThread(thread), 0u);  // it runs again
    ResumeThread(thread);
    SetEvent(proceed);
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
    CloseHandle(thread);
    CloseHandle(proceed);
}

// With the clean-timeout block on, only a slow task's timeout answers block; a
// hang and a reply timeout still answer allow. A worker of the engine's
// questions is never timed out at all.
TEST_F(PoolTest, OnlyASlowTaskIsBlockedAtItsTimeoutAndAnAskWorkerIsNeverTimedOut)
{
    std::atomic<uint32_t> clock{1000};
    PoolHooks hooks;
    hooks.tickCount = [&] { return clock.load(); };
    Start(std::move(hooks));
    impl->SetEnableCleanTimeoutBlock(true);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<uint32_t> state{WORKER_PROCESSING};
    std::atomic<int> entered{0};
    FakeHost::Handler() = [&](AskEvent&) {
        if (state.load() == WORKER_SLOW_TASK)
            impl->UpdateThreadContext(GetCurrentThreadId(), WORKER_SLOW_TASK, clock.load());
        ++entered;
        WaitForSingleObject(proceed, INFINITE);
        return VESK_OK;
    };
    const struct {
        const char* name;
        uint32_t state, elapsed, block;
    } rows[] = {
        {"reply timeout", WORKER_PROCESSING, 9000, 0},
        {"hang", WORKER_PROCESSING, 21000, 0},
        {"slow task", WORKER_SLOW_TASK, 26000, 1},
    };
    for (const auto& row : rows) {
        ResetEvent(proceed);
        state = row.state;
        const int before = entered.load();
        EVENT_REPORT* report = NewFileReport(L"C:\\t\\timed.txt");
        ASSERT_TRUE(Admit(report));
        ASSERT_TRUE(WaitFor([&] { return entered.load() == before + 1; })) << row.name;
        impl->CheckWorkerThreadTimes(clock.load() + row.elapsed);
        EXPECT_EQ(driver.Entry(report).answers, 1) << row.name;
        EXPECT_EQ(driver.Entry(report).block, row.block) << row.name;
        SetEvent(proceed);
        ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; })) << row.name;
    }

    ResetEvent(proceed);
    std::atomic<bool> asked{false};
    FakeHost::Engine() = [&](const AskEvent&) {
        asked = true;
        WaitForSingleObject(proceed, INFINITE);
        return 0u;
    };
    EVENT_REPORT* question = NewFileReport(L"C:\\t\\question.txt");
    AskEvent evt{};
    evt.uiEventId = NOTIFY_ID_EVENT_ASK;
    evt.uiAdmissionMark = ASK_EVENT_SUBTYPE_CLASS2;
    evt.pEventReport = question;
    ASSERT_TRUE(impl->AddNewEvent(evt));
    ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
    impl->CheckWorkerThreadTimes(clock.load() + 30000);
    impl->CheckWorkerThreadTimes(clock.load() + 60000);
    EXPECT_EQ(driver.Entry(question).answers, 0);
    SetEvent(proceed);
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(question).releases == 1; }));
    ExpectBalanced(question);
    CloseHandle(proceed);
}

// The monitor stops the system hook before it tells the crash handler that
// the dump may be written.
TEST_F(PoolTest, TheCrashStopsTheHookBeforeTheCrashHandlerIsTold)
{
    wchar_t name[20];
    _snwprintf_s(name, 20, _TRUNCATE, L"%d_crashing", static_cast<int>(GetCurrentProcessId()));
    std::atomic<HANDLE> crashing{nullptr};
    std::atomic<int> toldAtHook{-1};
    PoolHooks hooks;
    hooks.shutdownSysHookAndWait = [&] {
        toldAtHook = WaitForSingleObject(crashing.load(), 0) == WAIT_OBJECT_0 ? 1 : 0;
    };
    Start(std::move(hooks));
    ASSERT_EQ(impl->StartMonitorThread(), 0u);
    crashing = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
    ASSERT_TRUE(crashing.load());
    SetEvent(crashing.load());
    ASSERT_TRUE(WaitFor([&] { return toldAtHook.load() != -1; }));
    EXPECT_EQ(toldAtHook.load(), 0);
    EXPECT_EQ(WaitForSingleObject(crashing.load(), 10000), WAIT_OBJECT_0);
    // A crashing pool is left to its threads: they are told to end and waited for.
    impl->StopWorkerThreads(false);
    std::vector<HANDLE> threads;
    impl->Contexts().ForEach([&](WorkerThreadContext& context) { threads.push_back(context.hThread.get()); });
    pool.reset();
    for (HANDLE thread : threads)
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(crashing.load());
    FreeCrashedPool();
}
