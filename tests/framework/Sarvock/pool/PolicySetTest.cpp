// The pool on the policies it ships with: copy bursts answered at admission and
// still delivered, file events the skip rules settle answered without delivery,
// and a thread's end forgetting its copy hints.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "FakeDriver.h"
#include "ExceptionListRecords.h"
#include "FileReputation.h"
#include "PoolPolicySet.h"
#include "SystemStateMonitor.h"
#include "VeskEventIds.h"
#include "VeskSystemState.h"

namespace {

constexpr InterfaceKey SCANNER{10030, 100301};
constexpr uint32_t kOffice = 20;
constexpr uint32_t kGenericWrite = 0x40000000;

// The event manager's deliveries, with the driver's ledger as the handler saw it.
struct Deliveries {
    std::mutex lock;
    FakeDriver* driver = nullptr;
    // The number of answers already booked when the event reached the handler: 0 means inspected
    // first, 1 means answered at admission. A report with no entry was not delivered.
    std::map<EVENT_REPORT*, int> answersAtDelivery;
    std::atomic<int> count{0};
} g_deliveries;

// Only the addresses of these three variables matter. Query hands them out as interface handles,
// and Call compares the handle it gets with them to tell which plug-in is meant.
int g_eventManager = 0;
int g_whiteListEngine = 0;  // white-lists every file
int g_exceptionList = 0;    // takes every item, knows no exception

// The processes the exception list was told to exclude.
std::mutex g_excludedLock;
std::set<uint32_t> g_excluded;

std::set<uint32_t> Excluded()
{
    std::lock_guard guard(g_excludedLock);
    return g_excluded;
}

HostInterfaceHandle Query(PluginInterfaceOrganizer*, uint64_t key)
{
    if (key == MakeInterfaceKey(ID_INTERFACE_WHITELIST_ENGINE))
        return &g_whiteListEngine;
    if (key == MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION))
        return &g_exceptionList;
    return key == MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR) ? &g_eventManager : nullptr;
}
void Release(PluginInterfaceOrganizer*, HostInterfaceHandle) {}
VESKSTATUS Call(PluginInterfaceOrganizer*, HostInterfaceHandle handle, uint32_t functionId, void* input, void* output)
{
    if (handle == &g_whiteListEngine) {
        // The verdict goes through the result pointer inside the output structure, not into the
        // output itself. The function id is not looked at, so every call on this handle says
        // white-listed.
        auto* answer = static_cast<WhiteListQueryOutput*>(output);
        static_cast<WhiteListResult*>(answer->pResult)->uiInWhiteList = 1;
        return VESK_OK;
    }
    if (handle == &g_exceptionList) {
        if (functionId == UTIL_EXCEPTION_ADD_ITEMS || functionId == UTIL_EXCEPTION_REMOVE_ITEMS) {
            // The set is keyed by process id alone: adding an id twice leaves one entry, and a
            // single removal clears it. Other function ids on this handle succeed without changing
            // anything.
            const uint32_t pid = static_cast<ExceptionItemRequest*>(input)->item.ulProcessId;
            std::lock_guard guard(g_excludedLock);
            if (functionId == UTIL_EXCEPTION_ADD_ITEMS)
                g_excluded.insert(pid);
            else
                g_excluded.erase(pid);
        }
        return VESK_OK;
    }
    if (functionId != EVENT_MANAGER_DELIVER_EVENT)
        return VESK_E_INVALID_ARG;
    EVENT_REPORT* report = static_cast<AskEvent*>(input)->pEventReport;
    {
        // The driver's own lock is taken inside this one. FakeDriver never takes this lock in
        // return, so the two cannot block each other.
        std::lock_guard guard(g_deliveries.lock);
        g_deliveries.answersAtDelivery[report] = g_deliveries.driver->Entry(report).answers;
    }
    ++g_deliveries.count;
    *static_cast<uint32_t*>(output) = VESK_OK;
    return VESK_OK;
}

// Runs the real process policy, policy set and pool against the fake driver and the host functions
// above. The deliveries and the excluded processes are globals, because the host table takes plain
// function pointers, so SetUp clears what an earlier test left.
class PolicySetTest : public testing::Test {
protected:
    void SetUp() override
    {
        host.pfQueryInterface = Query;
        host.pfReleaseInterface = Release;
        host.pfCallFunc = Call;
        g_deliveries.driver = &driver;
        g_deliveries.count = 0;
        g_deliveries.answersAtDelivery.clear();
        {
            std::lock_guard guard(g_excludedLock);
            g_excluded.clear();
        }
        ProcessPolicyArgs args;
        args.pHost = &host;
        args.dwOwnPid = GetCurrentProcessId();
        processes = std::make_unique<CProcessPolicy>(args);
        PoolPolicyClocks clocks;
        // The policies see the time the test sets. The fixture's tests leave it at 500000, so no
        // copy burst runs out by time in the middle of a test.
        clocks.tick = [this] { return now.load(); };
        policies = std::make_unique<CPoolPolicySet>(&host, *processes, std::move(clocks));
        VESKSTATUS status = 0;
        pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, *policies, &host, PoolHooks{});
        ASSERT_EQ(status, VESK_OK);
        impl = pool->Impl();
        // The state monitor is reached through the pool, and the pool needs the policies to be
        // built, so the policies can learn of the monitor only now. TearDown undoes this link
        // first.
        policies->UseStateMonitor(&impl->StateMonitor());
        const VESK_SysEventInfo types[] = {{0, 1}, {1, 1}, {48, 1}};
        // The pairs are event type and priority. They are registered under the file event id only;
        // the tests wait for the release of their process reports and do not expect a delivery.
        impl->Registrations().RegRawEvents(NOTIFY_ID_EVENT_FILEIO, types, 3, SCANNER);
        ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    }
    void TearDown() override
    {
        // The order matters: the policies let go of the monitor while the pool still exists, then
        // the pool goes with its workers, then the policies it refers to, and last the process
        // policy those refer to. The check covers a SetUp that stopped early.
        if (policies)
            policies->UseStateMonitor(nullptr);
        pool.reset();
        policies.reset();
        processes.reset();
    }
    EVENT_REPORT* FileEvent(uint32_t pid, uint32_t tid, uint32_t accessType, bool hint)
    {
        // The fixture keeps every report until the test ends. Workers hold plain pointers to them,
        // and the ledger is keyed by address, so a report freed early could hand its entry to a
        // new one.
        reports.push_back(MakeReport(VESK_EVENT_ID_FILEIO, true, pid));
        EVENT_REPORT* report = reports.back().get();
        report->ulThreadId = tid;
        report->file.path = L"C:\\data\\copied.bin";
        report->file.ulAccessType = accessType;
        report->file.ulDesiredAccess = kGenericWrite;
        report->file.ulFileOptionFlags = hint ? FILE_OPTION_COPY_HINT : 0;
        return report;
    }
    bool Admit(EVENT_REPORT* report, uint32_t eventId = NOTIFY_ID_EVENT_FILEIO)
    {
        AskEvent evt{};
        evt.uiEventId = eventId;
        evt.pEventReport = report;
        return impl->AddNewEvent(evt);
    }
    EVENT_REPORT* ProcessEvent(uint32_t parent, uint32_t pid, uint32_t operation, const wchar_t* image)
    {
        // The parent is the process that reports the event; the started or ended process is the
        // object. Operation 8 is used for a start and 9 for an end.
        reports.push_back(MakeReport(VESK_EVENT_ID_PROCESS, true, parent));
        EVENT_REPORT* report = reports.back().get();
        report->process.ObjectProcId = pid;
        report->process.ulOperation = operation;
        report->process.image = image;
        return report;
    }
    bool WaitReleased(EVENT_REPORT* report)
    {
        // Polls for up to 2000 times 5 ms, about ten seconds. The final comparison with 1 fails
        // both for a report that was never released and for one seen released twice.
        for (int i = 0; i < 2000 && driver.Entry(report).releases == 0; ++i)
            Sleep(5);
        return driver.Entry(report).releases == 1;
    }
    int AnswersAtDelivery(EVENT_REPORT* report)
    {
        std::lock_guard guard(g_deliveries.lock);
        const auto it = g_deliveries.answersAtDelivery.find(report);
        return it == g_deliveries.answersAtDelivery.end() ? -1 : it->second;
    }

    PluginInterfaceOrganizer host{};
    FakeDriver driver;
    std::unique_ptr<CProcessPolicy> processes;
    std::atomic<uint32_t> now{500000};
    std::unique_ptr<CPoolPolicySet> policies;
    std::unique_ptr<CAdapterEventWorkerThreadPool> pool;
    CAdapterEventWorkerThreadPoolImpl* impl = nullptr;
    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
};

}  // namespace

// The busy states behind the policy set, with the test's hooks where the
// monitor reads its clock (inside an entry) and where it calls other plug-ins.
class HookedStateMonitor final : public CSystemStateMonitor {
public:
    // The base class is built before m_onEntryClock, so the clock function must not be called
    // during the base constructor. Initialize runs in the body, when the member is already set and
    // the overrides below are in effect.
    explicit HookedStateMonitor(std::function<void()> onEntryClock)
        : CSystemStateMonitor(
              Environment{.tick =
                              [this] {
                                  if (m_onEntryClock)
                                      m_onEntryClock();
                                  // This clock stands still and is separate from the time the copy
                                  // monitor reads, so moving the test's time on does not age the
                                  // busy states.
                                  return 1000u;
                              },
                          .readDiskUsageConfig = [](PluginInterfaceOrganizer*, DiskUsageConfigQuery&) {}}),
          m_onEntryClock(std::move(onEntryClock))
    {
        Initialize(&m_host, 15, 3600);
    }
    std::function<void()> onCallsOut;

private:
    // These three overrides stand where the monitor would turn to other plug-ins. They report
    // success, so the monitor carries on without a host behind it.
    bool _registerTaskHandler(bool) override { return true; }
    bool _scheduleTaskCheckSystemState(uint32_t) override
    {
        if (onCallsOut)
            onCallsOut();
        return true;
    }
    bool _sendNotification(uint32_t) override { return true; }
    std::function<void()> m_onEntryClock;
    PluginInterfaceOrganizer m_host{};
};

// Two admission threads: one starts a copy burst, the other finds it ended. The
// start reaches the busy states before the copy monitor lets the end be found,
// so the end cannot be applied first and leave the state on; and the calls the
// start owes other plug-ins are made once the copy monitor's lock is free.
TEST(CopyBurstStates, ABurstsEndWaitsForItsStartAndItsCallsForTheCopyLock)
{
    std::atomic<uint32_t> now{500000};
    PluginInterfaceOrganizer host{};
    ProcessPolicyArgs args;
    args.pHost = &host;
    args.dwOwnPid = GetCurrentProcessId();
    CProcessPolicy processes(args);
    PoolPolicyClocks clocks;
    clocks.tick = [&] { return now.load(); };
    CPoolPolicySet policies(&host, processes, std::move(clocks));

    EVENT_REPORT quiet{};  // no copy hint, another thread
    quiet.ulThreadId = 99;
    // Bounded: another thread's look at the copy monitor, done or not after a while.
    const auto answersMeanwhile = [&](uint32_t advance) {
        // Shared with the thread, because the wait below may give up after 60 times 5 ms while the
        // thread is still blocked on the copy monitor. The thread can then set the flag later, and
        // the test can go on watching it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([&policies, &quiet, &now, advance, done] {
            // An advance of the burst duration plus one millisecond makes this thread's look find
            // the burst over; an advance of 0 only asks whether the copy monitor answers.
            now += advance;
            policies.IsCopyBehavior(quiet);
            *done = true;
        }).detach();
        for (int i = 0; i < 60 && !done->load(); ++i)
            Sleep(5);
        return done;
    };
    std::shared_ptr<std::atomic<bool>> endFinder, callsAsker;
    // Both results start at the value that fails the test, so a hook that never runs cannot pass
    // for a good outcome.
    bool endFoundMeanwhile = true;
    bool callsAnsweredMeanwhile = false;
    HookedStateMonitor states([&] {
        // Only the first burst start is watched. Once the helper is stored, later clock readings
        // return at once, or the burst's end would start yet another helper.
        if (endFinder)
            return;
        endFinder = answersMeanwhile(CopyBehaviorMonitor::kDefaultDurationMs + 1);
        // Taken while the start is still inside its entry to the busy states. A burst still in
        // progress here means that the helper has not been able to end it.
        endFoundMeanwhile = !policies.Copies().IsBurstInProgress();
    });
    states.onCallsOut = [&] {
        if (callsAsker)
            return;
        // Time stays where it is, so this helper tests nothing but the lock. It must finish within
        // the bounded wait, while the start is still making its outward call.
        callsAsker = answersMeanwhile(0);
        callsAnsweredMeanwhile = callsAsker->load();
    };
    policies.UseStateMonitor(&states);

    EVENT_REPORT hinted{};
    hinted.ulThreadId = 7;
    hinted.file.ulFileOptionFlags = FILE_OPTION_COPY_HINT;
    // The hook sets endFinder on this thread, inside IsCopyBehavior, so the loop stops at the very
    // event that begins the burst.
    for (uint32_t i = 0; i < CopyBehaviorMonitor::kDefaultHitCounts && !endFinder; ++i)
        policies.IsCopyBehavior(hinted);
    ASSERT_TRUE(endFinder) << "no burst began";
    for (int i = 0; i < 2000 && !endFinder->load(); ++i)
        Sleep(5);
    ASSERT_TRUE(endFinder->load());
    EXPECT_FALSE(endFoundMeanwhile) << "the burst's end was found before its start reached the busy states";
    EXPECT_TRUE(callsAnsweredMeanwhile) << "the start's calls were made under the copy monitor's lock";
    // The start switched the state on and the helper's end switched it off. Applied the other way
    // round, the end would have found nothing to clear and the start would have left the state on.
    EXPECT_EQ(states.ActiveStates(), 0u) << "the burst's state stays on";
    // The detached helper uses policies, quiet and now by reference, so it is waited for before
    // these locals go.
    for (int i = 0; callsAsker && i < 2000 && !callsAsker->load(); ++i)
        Sleep(5);
    // states was declared after policies and is destroyed first, so the policies must drop their
    // pointer to it here.
    policies.UseStateMonitor(nullptr);
}

TEST_F(PolicySetTest, ACopyBurstIsAnsweredAtAdmissionAndStillDelivered)
{
    impl->SetEnableFileCopyMonitor(true);
    for (uint32_t i = 0; i < CopyBehaviorMonitor::kDefaultHitCounts; ++i) {
        EVENT_REPORT* counting = FileEvent(100, 7, 2, true);
        ASSERT_TRUE(Admit(counting));
        // Waiting for each release keeps the events strictly one after another. The event that
        // completes the count is itself still inspected before its answer; the next one is the
        // first to be answered early.
        ASSERT_TRUE(WaitReleased(counting));
        EXPECT_EQ(AnswersAtDelivery(counting), 0) << i;  // inspected before its answer
    }
    EVENT_REPORT* copy = FileEvent(100, 7, 2, true);
    ASSERT_TRUE(Admit(copy));
    ASSERT_TRUE(WaitReleased(copy));
    EXPECT_EQ(AnswersAtDelivery(copy), 1);
    // Still one answer after the release: the worker delivered the event but did not answer a
    // second time.
    EXPECT_EQ(driver.Entry(copy).answers, 1);

    // The thread's end: its next hinted event starts counting again.
    reports.push_back(MakeReport(VESK_EVENT_ID_PROCESS, false, 100));
    // This report does not block, so no answer is due. Its release is awaited so that the next
    // hinted event is admitted after it.
    EVENT_REPORT* threadEnd = reports.back().get();
    threadEnd->process.ulOperation = 21;
    threadEnd->process.ulOperationThreadId = 7;
    ASSERT_TRUE(Admit(threadEnd, NOTIFY_ID_EVENT_PROCESS));
    ASSERT_TRUE(WaitReleased(threadEnd));
    EVENT_REPORT* after = FileEvent(100, 7, 2, true);
    ASSERT_TRUE(Admit(after));
    ASSERT_TRUE(WaitReleased(after));
    EXPECT_EQ(AnswersAtDelivery(after), 0);
}

TEST_F(PolicySetTest, WithTheMonitorOffHintedEventsWaitForInspection)
{
    // The same hinted events as in the burst test, but without SetEnableFileCopyMonitor: the hint
    // alone brings no early answer.
    for (uint32_t i = 0; i < 8; ++i) {
        EVENT_REPORT* report = FileEvent(100, 7, 2, true);
        ASSERT_TRUE(Admit(report));
        ASSERT_TRUE(WaitReleased(report));
        EXPECT_EQ(AnswersAtDelivery(report), 0) << i;
    }
}

TEST_F(PolicySetTest, AnOfficeDeletionIsAllowedUndeliveredAndAnyOtherDeletionIsDelivered)
{
    // Classifying process 20 as Word is what makes the difference below: both events carry access
    // type 7, the deletion, and the same path.
    processes->TrustedProcesses().ClassifyKnownProcess(kOffice, L"C:\\Office\\WINWORD.EXE", nullptr);
    EVENT_REPORT* office = FileEvent(kOffice, 7, 7, false);
    ASSERT_TRUE(Admit(office));
    ASSERT_TRUE(WaitReleased(office));
    EXPECT_EQ(driver.Entry(office).answers, 1);
    EXPECT_EQ(driver.Entry(office).block, 0u);
    // -1 is the helper's value for a report that never reached the handler. The single answer with
    // block 0 therefore came from the skip rule.
    EXPECT_EQ(AnswersAtDelivery(office), -1);

    EVENT_REPORT* other = FileEvent(100, 7, 7, false);
    ASSERT_TRUE(Admit(other));
    ASSERT_TRUE(WaitReleased(other));
    EXPECT_EQ(AnswersAtDelivery(other), 0);
}

TEST_F(PolicySetTest, AnInstallersTreeIsExcludedAndThenRestored)
{
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring folder(own);
    // Keeps the path up to and including its last backslash, so a file name can be appended
    // directly: C:\t\pool.exe becomes C:\t\.
    folder.resize(folder.rfind(L'\\') + 1);
    const std::wstring setup = folder + L"SetupTool.exe";
    const std::wstring helper = folder + L"helper.exe";
    policies->Installers().SetNonMsiInstallerSkipList(L"setup", L"");

    const struct {
        uint32_t parent, pid, operation;
        const wchar_t* image;
        // The complete set expected after the step, not the change it makes. The steps build on
        // each other and cannot be reordered.
        std::set<uint32_t> excluded;
    } steps[] = {
        {1, 300, 8, setup.c_str(), {300}},          // the root installer starts
        {300, 301, 8, helper.c_str(), {300, 301}},  // its child joins the tree
        {1, 400, 8, helper.c_str(), {300, 301}},    // an unrelated program does not
        {1, 300, 9, setup.c_str(), {300}},          // the root ends: the tree is let go
        {300, 302, 8, helper.c_str(), {300}},       // what it starts later is inspected
    };
    // When 300 ends, its child 301 leaves the set but 300 itself stays. 302 names 300 as its
    // parent and is still not added, since the tree no longer exists.
    for (const auto& step : steps) {
        EVENT_REPORT* report = ProcessEvent(step.parent, step.pid, step.operation, step.image);
        ASSERT_TRUE(Admit(report, NOTIFY_ID_EVENT_PROCESS));
        ASSERT_TRUE(WaitReleased(report));
        EXPECT_EQ(Excluded(), step.excluded) << step.pid << L" " << step.operation;
    }
}

TEST_F(PolicySetTest, TheEndOfAnInstallationTakesTheInstallerServicesExclusion)
{
    processes->SkippedProcesses().ClassifyKnownProcess(77, L"C:\\Windows\\System32\\msiexec.exe",
                                                       L"C:\\Windows\\System32\\msiexec.exe /V");
    ASSERT_EQ(processes->SkippedProcesses().MsiServicePid(), 77u);
    // The table entry says that process 77 is excluded and why, by event type 15. The end of the
    // installation works from this record, so it has to be there before the flags change.
    ProcessInfoEntry service{};
    service.dwPid = 77;
    service.bIsExceptionProc = true;
    service.dwExclusionEventType = 15;
    ASSERT_TRUE(processes->ProcessTable().Insert(service));
    {
        std::lock_guard guard(g_excludedLock);
        // Puts the process into the fake list by hand, so that list and process table agree before
        // the flags change.
        g_excluded.insert(77);
    }
    policies->SetPoolModeFlags(VESK_SYSTEM_IO_BUSY_INSTALLAPP | VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(Excluded().count(77), 1u);
    // What counts is the install flag going from set to clear. The file copy flag stays on in both
    // calls, which shows that its presence does not hold the exclusion back.
    policies->SetPoolModeFlags(VESK_SYSTEM_IO_BUSY_FILE_COPY);
    EXPECT_EQ(Excluded().count(77), 0u);
}
