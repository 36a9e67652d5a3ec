// The stand-in driver library is what every driver test trusts: each breach of
// the report contract must show up in its ledger, its reports must fault when
// read out of bounds or late, and it must call back only while the flow runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>

#include "ModuleExport.h"
#include "PassThroughRecords.h"
#include "QxSysEvtStandin.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"

namespace {

// The library's named exports, bound the way the plug-in binds them.
struct Exports {
    // Must stay the first member: the pointers below are initialised in order of declaration and
    // look themselves up in it. GetModuleHandleW doesn't load anything, so the library has to be
    // in the process already.
    HMODULE module = GetModuleHandleW(L"QxSysEvt.dll");
    template <typename F>
    F Get(const char* name) const
    {
        return ModuleExport<F>(module, name);
    }
    PFN_QXSYSEVT_RegisterCallbackFunction registerCallback =
        Get<PFN_QXSYSEVT_RegisterCallbackFunction>("QXSYSEVT_RegisterCallbackFunction");
    PFN_QXSYSEVT_StartExecute start = Get<PFN_QXSYSEVT_StartExecute>("QXSYSEVT_StartExecute");
    PFN_QXSYSEVT_StopExecute stop = Get<PFN_QXSYSEVT_StopExecute>("QXSYSEVT_StopExecute");
    PFN_QXSYSEVT_ReplyEventReport reply = Get<PFN_QXSYSEVT_ReplyEventReport>("QXSYSEVT_ReplyEventReport");
    PFN_QXSYSEVT_ReplyEventReportEx replyEx = Get<PFN_QXSYSEVT_ReplyEventReportEx>("QXSYSEVT_ReplyEventReportEx");
    PFN_QXSYSEVT_ReleaseEventReport release = Get<PFN_QXSYSEVT_ReleaseEventReport>("QXSYSEVT_ReleaseEventReport");
    PFN_QXSYSEVT_CheckEventValid checkValid = Get<PFN_QXSYSEVT_CheckEventValid>("QXSYSEVT_CheckEventValid");
};

// What the callback does with each report; runs on the library's thread.
std::function<bool(EVENT_REPORT*)> g_onEvent;
// Written on the library's thread and read on the test's, hence atomic.
std::atomic<DWORD> g_callbackThread{0};

// The library takes a plain function pointer, so the test's handler is reached through a global.
// True accepts the report and false refuses it; with no handler set, reports are refused. The
// handler is read without a lock and must therefore be in place before an event is injected.
bool Callback(uint32_t, EVENT_REPORT* report)
{
    g_callbackThread = GetCurrentThreadId();
    return g_onEvent ? g_onEvent(report) : false;
}

// Builds a file event of process 1234, the id the exclusion test works with. The path is borrowed
// from the caller, so it has to last until the event has been injected.
QxStandinEvent FileEvent(bool blocking, const wchar_t* path = L"C:\\data\\a.txt")
{
    QxStandinEvent event{};
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    event.report.ulEventType = 8;
    event.report.ulEventFlags = blocking ? EVENT_FLAG_BLOCKING : 0;
    event.report.ulProcessId = 1234;
    event.report.file.path = path;
    event.report.file.ulAccessType = 1;
    return event;
}

// The guarded read is a call of its own: a fault inside __try is caught only there.
__attribute__((noinline)) uint8_t ReadByte(const volatile uint8_t* address)
{
    // Volatile keeps the read in the program although its result isn't used.
    return *address;
}

// Gives true for an access violation alone. Any other exception is passed on, so an unrelated
// crash can't be taken for a guard page.
bool FaultsOnRead(const volatile uint8_t* address)
{
    __try {
        ReadByte(address);
    } __except (GetExceptionCode() == EXCEPTION_ACCESS_VIOLATION ? EXCEPTION_EXECUTE_HANDLER
                                                                 : EXCEPTION_CONTINUE_SEARCH) {
        return true;
    }
    return false;
}

// Gives each test an empty ledger and a running flow with the callback registered. What the
// callback does is left to the test, which sets its handler before injecting.
class StandinDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        QxStandin_Reset();
        g_onEvent = nullptr;
        ASSERT_NE(api.registerCallback, nullptr);
        ASSERT_EQ(api.registerCallback(1, &Callback), QXCE_OK);
        ASSERT_EQ(api.start(), QXCE_OK);
    }
    void TearDown() override
    {
        // The stop comes first because it waits for a running callback; after it the handler can
        // be cleared without the library's thread still being inside it.
        api.stop();
        QxStandin_Reset();
        g_onEvent = nullptr;
    }

    // Runs one event through `handler` and returns the violations it caused.
    std::vector<uint32_t> Violations(const QxStandinEvent& event, std::function<bool(EVENT_REPORT*)> handler)
    {
        // The handler is in place before the injection, as the callback may run at once on the
        // other thread.
        g_onEvent = std::move(handler);
        const uint64_t id = QxStandin_InjectEvent(&event);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_CALLBACK, 5000, nullptr));
        // The callback's return isn't the end of the work: its answer, accepted or refused, still
        // has to be dealt with.
        EXPECT_TRUE(QxStandin_WaitIdle(5000));
        // Things left undone, such as a report never released, can be judged only when all is
        // over, so the ledger is checked before the violations are collected.
        QxStandin_CheckLedger();
        std::vector<uint32_t> kinds;
        QxStandinViolation violation{};
        // Reads by index until there is no further entry, so the kinds come in the order they were
        // recorded.
        for (uint32_t i = 0; QxStandin_GetViolation(i, &violation); ++i)
            kinds.push_back(violation.uiKind);
        return kinds;
    }

    Exports api;
};

TEST_F(StandinDriver, AnsweredAndReleasedReportLeavesACleanLedgerAndItsRecord)
{
    // Remembered to show below that the callback ran on another thread.
    const DWORD self = GetCurrentThreadId();
    g_onEvent = [&](EVENT_REPORT* report) {
        EXPECT_STREQ(report->file.path, L"C:\\data\\a.txt");
        const EventReplyRecord record{EVENT_REPLY_RECORD_SIZE, EVENT_REPLY_RECORD_KIND, 2, 0, {}};
        // The record lives on the callback's stack, but the reply is compared after the callback
        // has ended, so the library has to copy it during this call.
        EXPECT_EQ(api.replyEx(report, 1, &record), QXCE_OK);
        api.release(report);
        return true;
    };
    const QxStandinEvent event = FileEvent(true);
    const uint64_t id = QxStandin_InjectEvent(&event);
    QxStandinOutcome outcome{};
    // The release happens inside the callback, so waiting for it alone could end while the handler
    // still runs. Waiting for both keeps the locals it refers to alive long enough.
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED | QXSTANDIN_WAIT_CALLBACK, 5000, &outcome));
    EXPECT_EQ(outcome.uiState, QXSTANDIN_EVENT_RELEASED);
    EXPECT_EQ(outcome.uiAnswerExport, 19u);
    EXPECT_EQ(outcome.uiAnswer, 1u);
    EXPECT_TRUE(outcome.bHasReplyRecord);
    EXPECT_EQ(outcome.reply.uiVerdict, 2u);
    EXPECT_NE(g_callbackThread.load(), self);
    EXPECT_NE(outcome.ullCallbackTime, 0u);
    EXPECT_GE(outcome.ullAnswerTime, outcome.ullCallbackTime);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
}

// Long runs forget finished reports; an open one stays known and can still be released.
TEST_F(StandinDriver, ForgettingFinishedReportsKeepsOpenOnesAndTheTotals)
{
    // Written by the callback and read after the wait for the second event, so it is set by then.
    EVENT_REPORT* kept = nullptr;
    g_onEvent = [&](EVENT_REPORT* report) {
        // The flag tells the two events apart: the blocking one is answered and released, the
        // notice is accepted and held.
        if (report->ulEventFlags & EVENT_FLAG_BLOCKING) {
            api.reply(report, 0);
            api.release(report);
        } else {
            kept = report;
        }
        return true;
    };
    const QxStandinEvent blocking = FileEvent(true), notice = FileEvent(false);
    const uint64_t done = QxStandin_InjectEvent(&blocking);
    const uint64_t open = QxStandin_InjectEvent(&notice);
    ASSERT_TRUE(QxStandin_WaitEvent(done, QXSTANDIN_WAIT_RELEASED, 5000, nullptr));
    ASSERT_TRUE(QxStandin_WaitEvent(open, QXSTANDIN_WAIT_CALLBACK, 5000, nullptr));

    QxStandin_ForgetFinished();
    QxStandinOutcome outcome{};
    // The released report is forgotten, so its outcome can't be asked for any more.
    EXPECT_FALSE(QxStandin_GetOutcome(done, &outcome));
    ASSERT_TRUE(QxStandin_GetOutcome(open, &outcome));
    // Accepted means the callback returned true and the release is still to come.
    EXPECT_EQ(outcome.uiState, QXSTANDIN_EVENT_ACCEPTED);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(api.release(kept), QXCE_OK);
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    // The totals go on counting forgotten reports: the two accepted and the two released both
    // include the first one.
    EXPECT_EQ(totals.ullAccepted, 2u);
    EXPECT_EQ(totals.ullReleased, 2u);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
}

// One way to break the contract. The exports come in as an argument, so the handlers in the table
// need no captures.
struct Misuse {
    const char* name;
    bool blocking;
    std::function<bool(const Exports&, EVENT_REPORT*)> handler;
    std::vector<uint32_t> expected;
};

// The whole list of violations is compared, so a breach that records too much fails as well as one
// that records too little.
TEST_F(StandinDriver, EveryBreachOfTheReportContractIsRecorded)
{
    // A refusal is known only when the callback returns false. In the refused case the answer and
    // the release come before that, are judged afterwards and together count as one violation.
    const Misuse cases[] = {
        {"second answer",
         true,
         [](const Exports& a, EVENT_REPORT* r) {
             a.reply(r, 0);
             a.reply(r, 0);
             a.release(r);
             return true;
         },
         {QXSTANDIN_V_SECOND_ANSWER}},
        {"answer to a non-blocking event",
         false,
         [](const Exports& a, EVENT_REPORT* r) {
             a.reply(r, 0);
             a.release(r);
             return true;
         },
         {QXSTANDIN_V_ANSWER_NOT_BLOCKING}},
        {"answer after the release",
         true,
         [](const Exports& a, EVENT_REPORT* r) {
             a.reply(r, 0);
             a.release(r);
             a.replyEx(r, 0, nullptr);
             return true;
         },
         {QXSTANDIN_V_ANSWER_AFTER_RELEASE}},
        {"second release",
         false,
         [](const Exports& a, EVENT_REPORT* r) {
             a.release(r);
             a.release(r);
             return true;
         },
         {QXSTANDIN_V_SECOND_RELEASE}},
        {"blocking report released unanswered",
         true,
         [](const Exports& a, EVENT_REPORT* r) {
             a.release(r);
             return true;
         },
         {QXSTANDIN_V_NEVER_ANSWERED}},
        {"accepted and kept",
         true,
         [](const Exports&, EVENT_REPORT*) { return true; },
         {QXSTANDIN_V_NEVER_ANSWERED, QXSTANDIN_V_NEVER_RELEASED}},
        {"touch of a refused report",
         true,
         [](const Exports& a, EVENT_REPORT* r) {
             a.reply(r, 0);
             a.release(r);
             return false;
         },
         {QXSTANDIN_V_TOUCH_REFUSED}},
        {"a pointer never handed out",
         false,
         [](const Exports& a, EVENT_REPORT* r) {
             EVENT_REPORT stranger{};
             a.release(&stranger);
             a.release(r);
             return true;
         },
         {QXSTANDIN_V_UNKNOWN_REPORT}},
        {"check after the release",
         false,
         [](const Exports& a, EVENT_REPORT* r) {
             a.release(r);
             a.checkValid(r);
             return true;
         },
         {QXSTANDIN_V_TOUCH_AFTER_RELEASE}},
    };
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the ledger of the case before. The callback is then registered and the flow
        // started again, in the same order as in SetUp.
        QxStandin_Reset();
        api.registerCallback(1, &Callback);
        api.start();
        const Exports& a = api;
        EXPECT_EQ(Violations(FileEvent(c.blocking), [&](EVENT_REPORT* r) { return c.handler(a, r); }), c.expected)
            << QxStandinDescribeViolations();
    }
}

TEST_F(StandinDriver, RefusedReportTouchedAfterTheCallbackIsRecordedAndFaults)
{
    // Outlives the callback on purpose: the test goes on to use a report it has already refused.
    std::atomic<EVENT_REPORT*> kept{nullptr};
    g_onEvent = [&](EVENT_REPORT* report) {
        kept = report;
        return false;
    };
    const QxStandinEvent event = FileEvent(true);
    const uint64_t id = QxStandin_InjectEvent(&event);
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_CALLBACK, 5000, nullptr));
    // Refusing hands the report back, so its memory can't be read once the callback is over.
    EXPECT_TRUE(FaultsOnRead(reinterpret_cast<const uint8_t*>(kept.load())));
    // With the memory out of reach, the library has to recognise the report by its address alone.
    api.release(kept.load());
    // The read above leaves no entry in the ledger, as it never passed through the library; the
    // one violation is the release.
    ASSERT_EQ(QxStandin_ViolationCount(), 1u);
    QxStandinViolation violation{};
    QxStandin_GetViolation(0, &violation);
    EXPECT_EQ(violation.uiKind, QXSTANDIN_V_TOUCH_REFUSED);
}

TEST_F(StandinDriver, ExcusedReportsAreNoFault)
{
    // Accepts and keeps both reports, which without an excuse would be recorded as never answered
    // and never released.
    g_onEvent = [](EVENT_REPORT*) { return true; };
    const QxStandinEvent event = FileEvent(true);
    const uint64_t pending = QxStandin_InjectEvent(&event);
    const uint64_t stopped = QxStandin_InjectEvent(&event);
    ASSERT_TRUE(QxStandin_WaitEvent(pending, QXSTANDIN_WAIT_CALLBACK, 5000, nullptr));
    ASSERT_TRUE(QxStandin_WaitEvent(stopped, QXSTANDIN_WAIT_CALLBACK, 5000, nullptr));
    // One report is excused by its id, and the other is covered by the call below for all that are
    // open.
    QxStandin_Excuse(pending, QXSTANDIN_EXCUSE_PENDING);
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    // An excuse doesn't close a report, so both still count as open.
    EXPECT_EQ(totals.ullOpen, 2u);
    QxStandin_ExcuseOpen(QXSTANDIN_EXCUSE_FORCED_STOP);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
}

TEST_F(StandinDriver, ReportEndsAtAGuardPageAndIsUnmappedOnRelease)
{
    std::atomic<EVENT_REPORT*> kept{nullptr};
    std::atomic<bool> overRead{false};
    std::atomic<bool> pathCopied{false};
    const wchar_t* testPath = L"C:\\mine.txt";
    g_onEvent = [&](EVENT_REPORT* report) {
        // The first byte after the report. A read there faults because the report is laid out to
        // end right at the guard page.
        const auto* end = reinterpret_cast<const uint8_t*>(report) + report->ulSize;
        overRead = FaultsOnRead(end);
        // A different pointer with the same text: the library made its own copy and didn't pass on
        // the caller's.
        pathCopied = report->file.path != testPath && std::wcscmp(report->file.path, testPath) == 0;
        kept = report;
        api.release(report);
        return true;
    };
    const QxStandinEvent event = FileEvent(false, testPath);
    const uint64_t id = QxStandin_InjectEvent(&event);
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED | QXSTANDIN_WAIT_CALLBACK, 5000, nullptr));
    EXPECT_TRUE(overRead);
    EXPECT_TRUE(pathCopied);
    // The same address could be read in the callback; the release took the memory away.
    EXPECT_TRUE(FaultsOnRead(reinterpret_cast<const uint8_t*>(kept.load())));
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
}

// Guarded reports carry a long run: the regions of released reports are given
// back once they are old, while the latest still fault when read.
TEST_F(StandinDriver, GuardedReportsCarryALongRunAndTheLatestReleasedStillFault)
{
    constexpr uint32_t kEvents = 50000;  // more reserved regions than a process may map at once
    // The 50000 events run in 50 waves. After each wave the test waits for quiet and forgets what
    // is finished, so the records don't pile up.
    constexpr uint32_t kWave = 1000;
    std::atomic<EVENT_REPORT*> last{nullptr};
    g_onEvent = [&](EVENT_REPORT* report) {
        api.release(report);
        // The address alone is stored, which is allowed after the release since nothing is read
        // through it.
        last = report;
        return true;
    };
    const QxStandinEvent event = FileEvent(false);
    // An injection that isn't taken returns 0 and doesn't count, so equality with kEvents shows
    // that none was lost.
    uint32_t injected = 0;
    for (uint32_t wave = 0; wave < kEvents / kWave; ++wave) {
        for (uint32_t i = 0; i < kWave; ++i)
            injected += QxStandin_InjectEvent(&event) != 0 ? 1 : 0;
        ASSERT_TRUE(QxStandin_WaitIdle(20000));
        QxStandin_ForgetFinished();
    }
    EXPECT_EQ(injected, kEvents);
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    EXPECT_EQ(totals.ullReleased, kEvents);
    // The newest released report is not old enough to have its region given back, so its address
    // must still fault.
    EXPECT_TRUE(FaultsOnRead(reinterpret_cast<const uint8_t*>(last.load())));
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
}

TEST_F(StandinDriver, CallsBackOnlyWhileTheFlowRunsAndStopWaitsForARunningCallback)
{
    // Both events are reset by hand, so a signal set before the other side begins to wait isn't
    // lost.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> returned{false};
    g_onEvent = [&](EVENT_REPORT* report) {
        SetEvent(entered);
        // The limit lets the callback end even if the test gives up before it sets the event.
        WaitForSingleObject(proceed, 5000);
        api.release(report);
        // Set as the last step before the return, so finding it true after the stop shows that the
        // stop waited.
        returned = true;
        return true;
    };
    const QxStandinEvent event = FileEvent(false);
    const uint64_t id = QxStandin_InjectEvent(&event);
    ASSERT_EQ(WaitForSingleObject(entered, 5000), WAIT_OBJECT_0);

    std::atomic<bool> stopReturned{false};
    // The stop needs a thread of its own: it blocks until the callback ends, and this thread is
    // the one that lets the callback go on.
    HANDLE stopper = CreateThread(
        nullptr, 0,
        [](void* context) -> DWORD {
            auto* flags = static_cast<std::pair<const Exports*, std::atomic<bool>*>*>(context);
            flags->first->stop();
            *flags->second = true;
            return 0;
        },
        new std::pair<const Exports*, std::atomic<bool>*>(&api, &stopReturned), 0, nullptr);
    // The stop cannot return while the callback runs.
    EXPECT_EQ(WaitForSingleObject(stopper, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    // The time-out shows that the thread is still alive, and the flag shows that it is the stop it
    // is held in.
    EXPECT_FALSE(stopReturned);
    SetEvent(proceed);
    ASSERT_EQ(WaitForSingleObject(stopper, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 5000, nullptr));

    EXPECT_EQ(QxStandin_InjectEvent(&event), 0u) << "no events while the flow is stopped";
    CloseHandle(stopper);
    CloseHandle(entered);
    CloseHandle(proceed);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
}

TEST_F(StandinDriver, FailureHitsTheChosenNumberOfCallsAndCallsAreCounted)
{
    // The fixture has already started the flow, so it is stopped first to make the next start a
    // real one.
    api.stop();
    // Names are given here without the prefix of the exports. The count of 1 makes the first start
    // fail and lets the second through.
    QxStandin_SetFailure("StartExecute", 0xE0000005, 1);
    EXPECT_EQ(api.start(), 0xE0000005u);
    EXPECT_EQ(QxStandin_IsFlowStarted(), 0);
    EXPECT_EQ(api.start(), QXCE_OK);
    // Failed calls are counted too: the fixture's start, the failing one and the good one make 3.
    EXPECT_EQ(QxStandin_CallCount("StartExecute"), 3u);  // with the fixture's own start

    QxStandin_SetFailure("StopExecute", 0xE0000006, 0xFFFFFFFF);
    EXPECT_EQ(api.stop(), 0xE0000006u);
    EXPECT_EQ(api.stop(), 0xE0000006u);
    // A count of 0 lifts the failure, so this stop and the one in TearDown work again.
    QxStandin_SetFailure("StopExecute", 0, 0);
    EXPECT_EQ(api.stop(), QXCE_OK);
}

// Once switched on, the driver keeps an excluded process's reports back, but
// never its start or end, and the end of the process ends its exclusion.
TEST_F(StandinDriver, ExcludedProcessesReportsAreKeptBackUntilItEnds)
{
    const auto setConfig = api.Get<PFN_QXSYSEVT_SetConfigToDevice>("QXSYSEVT_SetConfigToDevice");
    ASSERT_NE(setConfig, nullptr);
    g_onEvent = [&](EVENT_REPORT* report) {
        api.reply(report, 0);
        api.release(report);
        return true;
    };
    // Injects one event and returns the state it ended in. An excluded event never reaches the
    // callback and so is never released, yet the wait must succeed for it as well.
    const auto stateOf = [](const QxStandinEvent& event) {
        QxStandinOutcome outcome{};
        EXPECT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, 5000, &outcome));
        return outcome.uiState;
    };
    ProcessExclusionTypesRecord byTypes{1234, EXCLUSION_EVENT_TYPES_ALL, 0};
    ASSERT_EQ(setConfig(DRIVER_CONFIG_ADD_EXCLUDED_PID_TYPES, &byTypes), QXCE_OK);
    EXPECT_TRUE(QxStandin_IsExcludedPid(1234));
    EXPECT_EQ(stateOf(FileEvent(true)), QXSTANDIN_EVENT_RELEASED) << "kept, not yet honoured";
    QxStandin_SetHonourExclusion(1);
    EXPECT_EQ(stateOf(FileEvent(true)), QXSTANDIN_EVENT_EXCLUDED);
    QxStandinEvent other = FileEvent(true);
    other.report.ulProcessId = 1235;
    EXPECT_EQ(stateOf(other), QXSTANDIN_EVENT_RELEASED);

    // The excluded process 1234 is the one acting here, starting process 1300, and the report must
    // come through all the same.
    QxStandinEvent start{};
    start.uiClass = QXSYSEVT_CLASS_REPORT;
    start.report.ulEventType = VESK_EVENT_ID_PROCESS;
    start.report.ulEventFlags = EVENT_FLAG_BLOCKING;
    start.report.ulProcessId = 1234;
    start.report.process.ulOperation = 8;
    start.report.process.ObjectProcId = 1300;
    EXPECT_EQ(stateOf(start), QXSTANDIN_EVENT_RELEASED) << "a process start is always reported";
    // Reported by process 4 about process 1234, so the exclusion has to be lifted by the process
    // that ended and not by the one reporting.
    QxStandinEvent end = start;
    end.report.ulProcessId = 4;
    end.report.process.ulOperation = 9;
    end.report.process.ObjectProcId = 1234;
    EXPECT_EQ(stateOf(end), QXSTANDIN_EVENT_RELEASED);
    EXPECT_FALSE(QxStandin_IsExcludedPid(1234)) << "the exclusion ends with its process";
    EXPECT_EQ(stateOf(FileEvent(true)), QXSTANDIN_EVENT_RELEASED);

    // The same effect by another command, with a plain id and no event types, and this time lifted
    // by hand.
    ProcessExclusionRecord byPid{1235};
    ASSERT_EQ(setConfig(DRIVER_CONFIG_ADD_EXCLUDED_PID, &byPid), QXCE_OK);
    EXPECT_EQ(stateOf(other), QXSTANDIN_EVENT_EXCLUDED);
    ASSERT_EQ(setConfig(DRIVER_CONFIG_REMOVE_EXCLUDED_PID, &byPid), QXCE_OK);
    EXPECT_EQ(stateOf(other), QXSTANDIN_EVENT_RELEASED);
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    // The two are the file event of 1234 after the switch was turned on and the one of 1235 while
    // it was excluded.
    EXPECT_EQ(totals.ullExcluded, 2u);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
}

}  // namespace
