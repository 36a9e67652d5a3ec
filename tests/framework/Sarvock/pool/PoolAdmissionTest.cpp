// Admission's early answers, the same-file hand-over and the request
// handler's own steps, through the pool's API against the ledger.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "DataHandleWrapper.h"
#include "FakeDriver.h"
#include "FakeHost.h"
#include "VeskEventIds.h"

namespace {

// Answers each question by comparing the process id with one field. The default 0 matches none of
// the ids these tests use, so a test switches on just the rules it names. The id fields have no
// lock and are set before the pool that reads them is made.
class ScriptedPolicies : public CNeutralPoolPolicies {
public:
    bool IsSkippedProcess(uint32_t pid) noexcept override { return pid == skipped; }
    bool IsTrustedProcess(uint32_t pid) noexcept override { return pid == trusted; }
    bool IsCopyBehavior(const EVENT_REPORT& report) noexcept override { return report.ulProcessId == copying; }
    void ForgetSuspiciousEventRecords(uint32_t pid) override
    {
        std::lock_guard guard(lock);
        forgotten.push_back(pid);
    }
    std::wstring ExploitDumpFolder() override { return dumpFolder; }
    bool IsTrustedOfficeProcess(uint32_t pid) noexcept override { return pid == office; }
    std::vector<uint32_t> Forgotten()
    {
        std::lock_guard guard(lock);
        return forgotten;
    }
    uint32_t skipped = 0;
    uint32_t trusted = 0;
    uint32_t copying = 0;
    uint32_t office = 0;
    std::wstring dumpFolder;  // changed only while no event is in flight
    std::mutex lock;
    std::vector<uint32_t> forgotten;  // lock
};

class PoolAdmissionTest : public testing::Test {
protected:
    // Builds the pool without starting its workers. Tests that use it directly can see what
    // admission alone does, and can fill a queue that nothing empties.
    void Make()
    {
        VESKSTATUS status = 0;
        pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, &host.table, PoolHooks{});
        ASSERT_EQ(status, VESK_OK);
        // The cast is unchecked: it relies on this pool being built on CNormalThreadPoolImpl,
        // whose members the tests call.
        impl = static_cast<CNormalThreadPoolImpl*>(pool->Impl());
        // The temporary array lives until the end of this statement, so the pointer is good for
        // this one call only.
        impl->Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{0, 1}, VESK_SysEventInfo{106, 1}}.data(), 2,
                                           SCANNER);
    }
    void Start()
    {
        Make();
        ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    }
    // The pool has to go before the fixture's members do: reports is declared last and would be
    // destroyed first, while workers could still hold pointers into it.
    void TearDown() override { pool.reset(); }
    EVENT_REPORT* NewReport(uint32_t type, uint32_t pid, const wchar_t* path = L"C:\\d\\file.txt")
    {
        reports.push_back(MakeReport(type, true, pid));
        EVENT_REPORT* report = reports.back().get();
        if (type == VESK_EVENT_ID_FILEIO) {
            report->file.path = path;
            report->file.ulAccessType = 1;
            report->file.ulDesiredAccess = 1;
        }
        return report;
    }
    bool Admit(EVENT_REPORT* report)
    {
        AskEvent evt{};
        // The notification id follows from the report's own type, so a test chooses the route of
        // an event by the type it passes to NewReport.
        evt.uiEventId = EventIdToNotifyId(report->ulEventType);
        evt.pEventReport = report;
        return impl->AddNewEvent(evt);
    }
    static bool WaitFor(const std::function<bool()>& done)
    {
        // A running thread's own handle is not signalled, so this wait simply lasts its 5 ms.
        // After about ten seconds the condition is evaluated a last time and that result is
        // returned.
        for (int i = 0; i < 2000 && !done(); ++i)
            WaitForSingleObject(GetCurrentThread(), 5);
        return done();
    }

    FakeHost host;
    FakeDriver driver;
    ScriptedPolicies policies;
    std::unique_ptr<CAdapterEventWorkerThreadPool> pool;
    CNormalThreadPoolImpl* impl = nullptr;
    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
};

}  // namespace

TEST_F(PoolAdmissionTest, EarlyAnswersComeOnceAndTheWorkerStillInspectsTheEvent)
{
    policies.trusted = 17;
    policies.skipped = 18;
    policies.copying = 21;
    impl = nullptr;
    Make();
    impl->SetEnableFileCopyMonitor(true);
    impl->SetBypassProcessNotificationFromRemote(true);
    EVENT_REPORT* trusted = NewReport(VESK_EVENT_ID_FILEIO, 17);
    EVENT_REPORT* skipped = NewReport(VESK_EVENT_ID_FILEIO, 18);
    EVENT_REPORT* copy = NewReport(VESK_EVENT_ID_FILEIO, 21);
    EVENT_REPORT* copyWrite = NewReport(VESK_EVENT_ID_FILEIO, 21);
    // The one difference from the other event of process 21: with desired access 0x2 instead of 1
    // it gets no early answer, although the policy calls it copy behaviour.
    copyWrite->file.ulDesiredAccess = 0x2;
    EVENT_REPORT* remote = NewReport(VESK_EVENT_ID_PROCESS, 30);
    remote->process.ulOperation = 8;
    remote->process.image = L"\\\\server\\share\\tool.exe";
    // No worker exists yet, so an answer found in the ledger after this loop can only come from
    // admission.
    for (EVENT_REPORT* report : {trusted, skipped, copy, copyWrite, remote})
        ASSERT_TRUE(Admit(report));
    // Before any worker runs: answered at admission are the trusted, the copy and the remote start.
    const struct {
        EVENT_REPORT* report;
        int answers;
    } early[] = {{trusted, 1}, {skipped, 0}, {copy, 1}, {copyWrite, 0}, {remote, 1}};
    for (const auto& e : early)
        EXPECT_EQ(driver.Entry(e.report).answers, e.answers) << e.report->ulProcessId;

    std::atomic<int> delivered{0};
    // Blocks every delivery, so the ledger shows who answered: block 0 comes from admission and
    // block 1 from a worker.
    FakeHost::Handler() = [&](AskEvent&) {
        ++delivered;
        return VESK_E_VERDICT_BLOCK;
    };
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& e : early)
            if (driver.Entry(e.report).releases != 1)
                return false;
        return true;
    }));
    for (const auto& e : early) {
        const LedgerEntry entry = driver.Entry(e.report);
        // For trusted and copy the handler also says block, but the count stays at 1 and the block
        // at 0: the worker's later verdict is not sent to the driver.
        EXPECT_EQ(entry.answers, 1) << e.report->ulProcessId;
        EXPECT_EQ(entry.block, e.answers ? 0u : 1u) << "an early answer allows; the worker blocks the rest";
    }
    EXPECT_EQ(delivered.load(), 4);  // the process start has no handler
}

TEST_F(PoolAdmissionTest, AnEventAnsweredAtAdmissionThatNoQueueTakesIsReleasedAndTaken)
{
    Make();  // no workers: the Process queue fills up
    impl->SetBypassProcessNotificationFromRemote(true);
    int pushed = 0;
    // The loop ends with the first refusal: 2499 events are taken and the 2500th is not. That last
    // one is the report at the back of the list.
    while (Admit(NewReport(VESK_EVENT_ID_PROCESS, 40)))
        ++pushed;
    EXPECT_EQ(pushed, 2499);
    EVENT_REPORT* refused = reports.back().get();
    // A refused admission leaves the report alone, so releasing it remains the caller's business.
    // The remote start below meets the same full queue, but it was already answered, so the pool
    // releases it itself and reports it as taken.
    EXPECT_EQ(driver.Entry(refused).releases, 0);
    EVENT_REPORT* remote = NewReport(VESK_EVENT_ID_PROCESS, 41);
    remote->process.ulOperation = 8;
    remote->process.image = L"\\\\server\\share\\tool.exe";
    EXPECT_TRUE(Admit(remote));
    const LedgerEntry entry = driver.Entry(remote);
    EXPECT_EQ(entry.answers, 1);
    EXPECT_EQ(entry.releases, 1);
}

TEST_F(PoolAdmissionTest, TrustedEventsTurnSynchronousOnceTheirQueueIsHalfFull)
{
    policies.trusted = 17;
    Make();
    // Process 5 is not trusted, so these events only fill the queue. With 1249 waiting, the
    // trusted event below is still answered early and becomes the 1250th; the next one finds 1250
    // waiting and has to wait for inspection.
    for (int i = 0; i < 1249; ++i)
        ASSERT_TRUE(Admit(NewReport(VESK_EVENT_ID_FILEIO, 5)));
    EVENT_REPORT* below = NewReport(VESK_EVENT_ID_FILEIO, 17);
    ASSERT_TRUE(Admit(below));
    EXPECT_EQ(driver.Entry(below).answers, 1);
    EVENT_REPORT* at = NewReport(VESK_EVENT_ID_FILEIO, 17);
    ASSERT_TRUE(Admit(at));
    EXPECT_EQ(driver.Entry(at).answers, 0);
}

TEST_F(PoolAdmissionTest, ASameFileEventGoesToTheWorkerBusyWithThatFile)
{
    Start();
    // Both events are manual-reset and stay signalled once set, so it does not matter whether the
    // waiting side arrives before or after the signal.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<DWORD> threads(3);
    FakeHost::Handler() = [&](AskEvent& evt) {
        // Process ids 1 and 2 map to places 0 and 1. The id is stored before entered is set, so
        // the test may read threads[0] after its wait.
        threads[evt.pEventReport->ulProcessId - 1] = GetCurrentThreadId();
        if (evt.pEventReport->ulProcessId == 1) {
            SetEvent(entered);
            WaitForSingleObject(proceed, INFINITE);
        }
        return VESK_OK;
    };
    EVENT_REPORT* first = NewReport(VESK_EVENT_ID_FILEIO, 1, L"C:\\a\\Report.DOCX");
    ASSERT_TRUE(Admit(first));
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
    // Another folder and other capitals, but the same file name. The hand-over goes by the name
    // without its folder and ignores case.
    EVENT_REPORT* same = NewReport(VESK_EVENT_ID_FILEIO, 2, L"D:\\b\\report.docx");
    ASSERT_TRUE(Admit(same));
    WorkerThreadContext* busy = nullptr;
    impl->Contexts().ForEach([&](WorkerThreadContext& context) {
        if (context.uiThreadId == threads[0])
            busy = &context;
    });
    ASSERT_TRUE(busy);
    // Two slots are the event held in the handler and the one waiting behind it. Seeing 2 before
    // proceed is set proves the hand-over happened while the worker was busy.
    ASSERT_TRUE(WaitFor([&] { return busy->nSlotCount.load() == 2; }));
    SetEvent(proceed);
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(same).releases == 1; }));
    EXPECT_EQ(threads[1], threads[0]);
    EXPECT_EQ(driver.Entry(same).answers, 1);
    EXPECT_EQ(driver.Entry(first).answers, 1);
    CloseHandle(entered);
    CloseHandle(proceed);
}

// The System process's event waits behind another worker busy with its file
// only when it is a delete and the System process counts as an Office process.
TEST_F(PoolAdmissionTest, TheSystemProcessHandsOverOnlyAnOfficeDelete)
{
    constexpr uint32_t kSystem = 4;
    const struct {
        uint32_t accessType;
        bool office;
        bool handedOver;
    } cases[] = {{FILE_ACCESS_DELETE, true, true}, {FILE_ACCESS_DELETE, false, false}, {1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "access type " << c.accessType << ", office " << c.office);
        // The old pool and its workers go before the policy field changes, because the workers
        // read that field without a lock. Each case then starts with a fresh pool.
        pool.reset();
        policies.office = c.office ? kSystem : 0;
        Start();
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        FakeHost::Handler() = [&](AskEvent& evt) {
            if (evt.pEventReport->ulProcessId == 1) {
                SetEvent(entered);
                WaitForSingleObject(proceed, INFINITE);
            }
            return VESK_OK;
        };
        EVENT_REPORT* first = NewReport(VESK_EVENT_ID_FILEIO, 1, L"C:\\a\\Report.DOCX");
        ASSERT_TRUE(Admit(first));
        ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
        EVENT_REPORT* system = NewReport(VESK_EVENT_ID_FILEIO, kSystem, L"D:\\b\\report.docx");
        system->file.ulAccessType = c.accessType;
        EXPECT_TRUE(Admit(system));
        // Handed over, it waits in the busy worker's slots; otherwise another
        // worker answers it while the first is still busy.
        const bool waited = WaitFor([&] {
            // True for either outcome, a worker holding two events or the event already released,
            // so the wait ends early in each case. The checks after it tell the two apart.
            bool second = false;
            impl->Contexts().ForEach([&](WorkerThreadContext& context) { second |= context.nSlotCount.load() == 2; });
            return second || driver.Entry(system).releases == 1;
        });
        EXPECT_TRUE(waited);
        // Handed over, the event cannot finish while the first is held, so it has no release yet.
        // Otherwise a free worker has finished it. The first event's count of 0 shows that its
        // worker was still busy.
        EXPECT_EQ(driver.Entry(system).releases, c.handedOver ? 0 : 1);
        EXPECT_EQ(driver.Entry(first).releases, 0);
        SetEvent(proceed);
        ASSERT_TRUE(WaitFor([&] { return driver.Entry(system).releases == 1 && driver.Entry(first).releases == 1; }));
        // The handler uses both event handles, so the workers must be gone before the handles are
        // closed.
        pool.reset();
        CloseHandle(entered);
        CloseHandle(proceed);
    }
}

TEST_F(PoolAdmissionTest, TheRequestHandlersOwnSteps)
{
    Start();
    std::atomic<int> delivered{0};
    FakeHost::Handler() = [&](AskEvent&) {
        ++delivered;
        return VESK_OK;
    };
    // A process the engine terminated is denied and never delivered.
    impl->AddPemTerminatedQueue(66);
    // The same id is added twice on purpose: the single removal further down must clear it, so the
    // entries are not counted.
    impl->AddPemTerminatedQueue(66);
    EVENT_REPORT* terminated = NewReport(VESK_EVENT_ID_FILEIO, 66);
    ASSERT_TRUE(Admit(terminated));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(terminated).releases == 1; }));
    EXPECT_EQ(driver.Entry(terminated).block, 1u);
    EXPECT_EQ(delivered.load(), 0);
    impl->RemovePemTerminatedQueue(66);
    EXPECT_FALSE(impl->IsInPemTerminatedQueue(66));

    // The ransomware keystroke is posted as its own event when switched on.
    impl->SetSendRansomwareKeystrokeEvent(true);
    EVENT_REPORT* keystroke = NewReport(VESK_EVENT_ID_DUMMY, 7);
    keystroke->subtyped.ulSubType = 3;
    ASSERT_TRUE(Admit(keystroke));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(keystroke).releases == 1; }));
    // Handlers post from worker threads into an unlocked vector. Reading it is in order here
    // because the report's release has already been seen.
    ASSERT_EQ(FakeHost::Posted().size(), 1u);
    EXPECT_EQ(FakeHost::Posted()[0].uiEventId, 0x1000200Fu);
    EXPECT_EQ(driver.Entry(keystroke).block, 0u);

    // An exploit asks for a dump into the installation's debug folder before it
    // is delivered; with that folder unknown it asks for none.
    impl->SetDumpExploitProcess(true);
    EVENT_REPORT* nowhere = NewReport(VESK_EVENT_ID_EXPLOIT, 8);
    nowhere->subtyped.ulSubType = 3;
    ASSERT_TRUE(Admit(nowhere));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(nowhere).releases == 1; }));
    EXPECT_TRUE(driver.dumps.empty());
    // The first delivery of the whole test. The terminated process's event and the keystroke did
    // not reach the handler, while a missing dump folder does not keep the exploit from being
    // delivered.
    EXPECT_EQ(delivered.load(), 1);
    // The previous report has been released, so no worker is reading the folder while it changes.
    policies.dumpFolder = L"C:\\inst\\debug\\";
    EVENT_REPORT* exploit = NewReport(VESK_EVENT_ID_EXPLOIT, 9);
    exploit->subtyped.ulSubType = 3;
    ASSERT_TRUE(Admit(exploit));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(exploit).releases == 1; }));
    ASSERT_EQ(driver.dumps.size(), 1u);
    EXPECT_EQ(driver.dumps[0].first, 9u);
    // The last part is appended straight to the folder, which therefore has to end in a backslash.
    EXPECT_EQ(driver.dumps[0].second, L"C:\\inst\\debug\\20001");
    EXPECT_EQ(delivered.load(), 2);
}

// A process id comes back for another process: the new one is inspected and
// delivered, whatever the engine or the handlers said of the one that ended.
TEST_F(PoolAdmissionTest, AnEndedProcessLeavesItsIdFreeForTheNextProcess)
{
    Start();
    std::atomic<int> delivered{0};
    FakeHost::Handler() = [&](AskEvent&) {
        ++delivered;
        return VESK_OK;
    };
    impl->AddPemTerminatedQueue(66);
    impl->AddPemTerminatedQueue(69);
    const struct {
        // The subject reports the event and the object is the process it is about. They differ in
        // the last three rows, so cleaning up by subject would forget process 4 instead.
        uint32_t subject;
        uint32_t object;
        uint32_t operation;
        uint32_t flags;
    } ends[] = {
        {66, 66, 9, EVENT_FLAG_BLOCKING},                       // its own end, refused as its every event
        {4, 67, 9, EVENT_FLAG_BLOCKING | EVENT_FLAG_BUFFERED},  // a boot-time report changes no table
        {4, 68, 8, EVENT_FLAG_BLOCKING},                        // a start forgets nothing
        {4, 69, 9, EVENT_FLAG_BLOCKING},
    };
    for (const auto& e : ends) {
        EVENT_REPORT* report = NewReport(VESK_EVENT_ID_PROCESS, e.subject);
        report->ulEventFlags = e.flags;
        report->process.ObjectProcId = e.object;
        report->process.ulOperation = e.operation;
        ASSERT_TRUE(Admit(report));
        // One event at a time, which also fixes the order of the forgotten ids that is compared
        // below.
        ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
    }
    EXPECT_FALSE(impl->IsInPemTerminatedQueue(66));
    EXPECT_FALSE(impl->IsInPemTerminatedQueue(69));
    // 67 is left out because its report carries the buffered flag, and 68 because operation 8 is a
    // start. 66 is forgotten even though its own end event was refused.
    EXPECT_EQ(policies.Forgotten(), (std::vector<uint32_t>{66, 69}));

    EVENT_REPORT* reused = NewReport(VESK_EVENT_ID_FILEIO, 66);
    ASSERT_TRUE(Admit(reused));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(reused).releases == 1; }));
    EXPECT_EQ(driver.Entry(reused).block, 0u);
    // Just the new process's file event. The four process reports were not delivered, since Make
    // registers no handler for them.
    EXPECT_EQ(delivered.load(), 1);
}

TEST(RegistrationRuntimeData, AnExportIsRegisteredAgainByAnImport)
{
    FakeDriver driver;
    CRegistrationTable source(driver, nullptr);
    const VESK_SysEventInfo infos[] = {{0, 7}, {26, 0xFFFFFFFF}};
    source.RegRawEvents(0, infos, 2, SCANNER);
    // A count of 1 passes only the first pair, so this second plug-in is registered for type 0 and
    // not for 26.
    source.RegRawEvents(0, infos, 1, InterfaceKey{5, 50});
    const QXENG_EVENT_SEND_CONFIG2 integration{48, 32, {25, 1, 0, 0, 1, 0}, 3, 0};
    source.RegRawEventsEx(&integration, 1, SCANNER);
    VESK_DataHandleWrapper message(0x1000C);
    ASSERT_EQ(source.ExportRawEventRegistrations(message), VESK_OK);

    CRegistrationTable target(driver, nullptr);
    // Wraps the handle that message holds, so message has to stay in scope until the import is
    // done.
    VESK_DataHandleWrapper shared(&message.Handle());
    ASSERT_EQ(target.ImportRawEventRegistrations(shared), VESK_OK);
    uint32_t priority = 0;
    EXPECT_TRUE(target.FindPriority(0, SCANNER, &priority));
    // The priorities come through unchanged, including the largest 32-bit value, which must not be
    // taken for a missing entry.
    EXPECT_EQ(priority, 7u);
    EXPECT_TRUE(target.FindPriority(26, SCANNER, &priority));
    EXPECT_EQ(priority, 0xFFFFFFFFu);
    EXPECT_TRUE(target.FindPriority(0, InterfaceKey{5, 50}, &priority));
    EXPECT_FALSE(target.FindPriority(362, SCANNER, &priority)) << "integration registrations are not restored";
}

TEST_F(PoolAdmissionTest, ABareTerminatingImageIsDeliveredAsItsFullPathAndPutBack)
{
    class ImagePolicies : public ScriptedPolicies {
    public:
        bool QueryImagePath(uint32_t pid, std::wstring& path) override
        {
            if (pid != 77)
                return false;
            path = L"C:\\Windows\\notepad.exe";
            return true;
        }
    } imagePolicies;
    VESKSTATUS status = 0;
    // Replaces the fixture's policies with the local ones, so this pool must not outlive the
    // function. TearDown would destroy it too late, after imagePolicies is gone.
    pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, imagePolicies, &host.table, PoolHooks{});
    impl = static_cast<CNormalThreadPoolImpl*>(pool->Impl());
    impl->Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{27, 1}}.data(), 1, SCANNER);
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    std::vector<std::wstring> seen;
    FakeHost::Handler() = [&](AskEvent& evt) {
        // Copies the text during the delivery, because the report gets its own image back
        // afterwards.
        seen.emplace_back(evt.pEventReport->process.image);
        return VESK_OK;
    };
    // In the first case the known path ends in exactly the reported name, and the full path is
    // delivered. In the second the name differs in capitals, and in the third no path is known for
    // 78; both keep the bare name.
    const struct {
        uint32_t objectPid;
        const wchar_t* image;
        const wchar_t* delivered;
    } cases[] = {{77, L"notepad.exe", L"C:\\Windows\\notepad.exe"},
                 {77, L"NOTEPAD.exe", L"NOTEPAD.exe"},
                 {78, L"notepad.exe", L"notepad.exe"}};
    for (const auto& c : cases) {
        EVENT_REPORT* report = NewReport(VESK_EVENT_ID_PROCESS, 5);
        report->process.ulOperation = 9;
        report->process.ObjectProcId = c.objectPid;
        report->process.image = c.image;
        ASSERT_TRUE(Admit(report));
        ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), c.delivered);
        EXPECT_EQ(report->process.image, c.image) << "the report's own image comes back";
    }
    // Ends the workers while imagePolicies, seen and the handler's captures still exist.
    pool.reset();
}
