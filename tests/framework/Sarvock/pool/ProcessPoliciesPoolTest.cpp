// The pool on the process bookkeeping: a process that starts from a trusted
// image has its file events answered at admission and still delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "FakeDriver.h"
#include "FakeHost.h"
#include "ProcessPoolPolicies.h"
#include "UniqueHandle.h"
#include "VeskEventIds.h"

namespace {

class ProcessPoliciesPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        processes.ApplyProcessLists(L"c:\\tools\\trusted.exe", L"", L"");
        VESKSTATUS status = 0;
        pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, &host.table, PoolHooks{});
        ASSERT_EQ(status, VESK_OK);
        impl = pool->Impl();
        const VESK_SysEventInfo types[] = {{0, 1}};
        impl->Registrations().RegRawEvents(0, types, 1, SCANNER);
        ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    }
    void TearDown() override { pool.reset(); }

    EVENT_REPORT* NewReport(uint32_t type, uint32_t pid)
    {
        reports.push_back(MakeReport(type, true, pid));
        return reports.back().get();
    }
    bool Admit(EVENT_REPORT* report)
    {
        AskEvent evt{};
        evt.uiEventId = EventIdToNotifyId(report->ulEventType);
        evt.pEventReport = report;
        return impl->AddNewEvent(evt);
    }
    static bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
            WaitForSingleObject(GetCurrentThread(), 5);
        return done();
    }
    // A process starts, and a worker records it.
    void StartProcess(uint32_t pid, const wchar_t* image)
    {
        EVENT_REPORT* report = NewReport(VESK_EVENT_ID_PROCESS, 4);
        report->process.ObjectProcId = pid;
        report->process.image = image;
        report->process.ulOperation = 8;
        ASSERT_TRUE(Admit(report));
        ASSERT_TRUE(WaitFor([&] { return driver.Entry(report).releases == 1; }));
    }
    EVENT_REPORT* FileEvent(uint32_t pid, const wchar_t* path)
    {
        EVENT_REPORT* report = NewReport(VESK_EVENT_ID_FILEIO, pid);
        report->file.path = path;
        report->file.ulAccessType = 1;
        report->file.ulDesiredAccess = 1;
        return report;
    }

    FakeHost host;
    FakeDriver driver;
    CProcessPolicy processes{ProcessPolicyArgs{}};
    CProcessPoolPolicies policies{processes};
    std::unique_ptr<CAdapterEventWorkerThreadPool> pool;
    CAdapterEventWorkerThreadPoolImpl* impl = nullptr;
    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
};

}  // namespace

TEST_F(ProcessPoliciesPoolTest, ATrustedProcessIsAnsweredAtOnceAndStillInspectedAndItsNeighbourWaits)
{
    StartProcess(200, L"C:\\Tools\\Trusted.exe");
    StartProcess(201, L"C:\\Tools\\Trusted2.exe");

    const unique_event release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> delivered{0};
    std::atomic<uint32_t> trustedFlags{0};
    FakeHost::Handler() = [&](AskEvent& evt) {
        if (delivered++ == 0)
            trustedFlags = evt.pSysEvent->uiDecisionFlags & SYSEVENT_TRUSTED_ASYNC;
        WaitForSingleObject(release.get(), 10000);
        return VESK_OK;
    };
    EVENT_REPORT* trusted = FileEvent(200, L"C:\\data\\a.txt");
    ASSERT_TRUE(Admit(trusted));
    EXPECT_EQ(driver.Entry(trusted).answers, 1);  // before any worker saw it
    ASSERT_TRUE(WaitFor([&] { return delivered.load() == 1; }));

    EVENT_REPORT* neighbour = FileEvent(201, L"C:\\data\\b.txt");
    ASSERT_TRUE(Admit(neighbour));
    ASSERT_TRUE(WaitFor([&] { return delivered.load() == 2; }));
    EXPECT_EQ(driver.Entry(neighbour).answers, 0);

    SetEvent(release.get());
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(neighbour).releases == 1 && driver.Entry(trusted).releases == 1; }));
    FakeHost::Handler() = [](AskEvent&) { return VESK_OK; };
    EXPECT_EQ(trustedFlags.load(), SYSEVENT_TRUSTED_ASYNC);
    for (EVENT_REPORT* report : {trusted, neighbour}) {
        const LedgerEntry entry = driver.Entry(report);
        EXPECT_EQ(entry.answers, 1);
        EXPECT_TRUE(entry.answeredBeforeRelease);
    }
}

TEST_F(ProcessPoliciesPoolTest, AnEndedTrustedProcessLosesItsTrust)
{
    StartProcess(210, L"C:\\Tools\\Trusted.exe");
    ASSERT_TRUE(processes.IsTrustedProcess(210));
    EVENT_REPORT* end = NewReport(VESK_EVENT_ID_PROCESS, 4);
    end->process.ObjectProcId = 210;
    end->process.ulOperation = 9;
    ASSERT_TRUE(Admit(end));
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(end).releases == 1; }));
    EXPECT_FALSE(processes.IsTrustedProcess(210));

    // The id's next file event waits for its inspection.
    const unique_event release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> delivered{0};
    FakeHost::Handler() = [&](AskEvent&) {
        ++delivered;
        WaitForSingleObject(release.get(), 10000);
        return VESK_OK;
    };
    EVENT_REPORT* later = FileEvent(210, L"C:\\data\\c.txt");
    ASSERT_TRUE(Admit(later));
    ASSERT_TRUE(WaitFor([&] { return delivered.load() == 1; }));
    EXPECT_EQ(driver.Entry(later).answers, 0);
    SetEvent(release.get());
    ASSERT_TRUE(WaitFor([&] { return driver.Entry(later).releases == 1; }));
    FakeHost::Handler() = [](AskEvent&) { return VESK_OK; };
    EXPECT_EQ(driver.Entry(later).answers, 1);
}
