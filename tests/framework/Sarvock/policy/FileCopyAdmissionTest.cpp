#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FileCopyAdmission.h"
#include "FileEventSkipRules.h"
#include "PolicyFakes.h"
#include "VeskSystemState.h"

namespace {

constexpr uint32_t kCopy = VESK_SYSTEM_IO_BUSY_FILE_COPY;
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kFileExecute = 0x20;

struct CopyAdmission : testing::Test {
    FakeEnvironment environment;
    std::atomic<uint32_t> now{100000};
    CFileCopyAdmission copies{environment, [this] { return now.load(); }};

    struct Event {
        EVENT_REPORT report{};
        AskEvent envelope{};
    };
    static Event Make(uint32_t tid, uint32_t accessType, uint32_t access, bool hint)
    {
        Event e;
        e.report.ulEventType = 8;
        e.report.ulThreadId = tid;
        e.report.file.path = L"C:\\data\\file.bin";
        e.report.file.ulAccessType = accessType;
        e.report.file.ulDesiredAccess = access;
        e.report.file.ulFileOptionFlags = hint ? FILE_OPTION_COPY_HINT : 0;
        return e;
    }
    bool Ask(uint32_t tid, uint32_t accessType = 2, uint32_t access = kGenericWrite, bool hint = true)
    {
        Event e = Make(tid, accessType, access, hint);
        e.envelope.pEventReport = &e.report;
        return copies.IsFileCopy(e.envelope);
    }
    // The hinted events that make a thread a copier.
    void StartCopying(uint32_t tid)
    {
        for (uint32_t i = 0; i < CopyBehaviorMonitor::kDefaultHitCounts; ++i)
            ASSERT_FALSE(Ask(tid));
    }
};

TEST_F(CopyAdmission, OffNothingIsACopy)
{
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(Ask(7));
    EXPECT_TRUE(environment.entered.empty());
    AskEvent empty{};
    copies.SetEnableFileCopyMonitor(true);
    EXPECT_FALSE(copies.IsFileCopy(empty));
    EXPECT_FALSE(copies.Monitor().IsBurstInProgress());
}

TEST_F(CopyAdmission, ABurstEntersTheCopyStateOnceAndLeavesItOnce)
{
    copies.SetEnableFileCopyMonitor(true);
    StartCopying(7);
    EXPECT_EQ(environment.entered[kCopy], 1);
    EXPECT_TRUE(Ask(7));
    StartCopying(8);  // a second copier joins the same burst
    EXPECT_TRUE(Ask(8));
    EXPECT_EQ(environment.entered[kCopy], 1);

    now += 15001;
    EXPECT_FALSE(Ask(9, 2, kGenericWrite, false));  // any file event finds the burst over
    EXPECT_EQ(environment.exited[kCopy], 1);
    EXPECT_FALSE(Ask(7));  // the copier's next event comes after its quiet time
    EXPECT_EQ(environment.exited[kCopy], 1);
}

TEST_F(CopyAdmission, AProgramStartIsNeverACopyAndAnEndedThreadIsForgotten)
{
    copies.SetEnableFileCopyMonitor(true);
    StartCopying(7);
    EXPECT_FALSE(Ask(7, FILE_ACCESS_PRE_CREATE, kFileExecute));
    EXPECT_TRUE(Ask(7, FILE_ACCESS_PRE_CREATE, kGenericWrite, false));  // a copier's PreCreate needs no hint

    copies.ForgetThread(7);
    EXPECT_FALSE(Ask(7));
}

TEST_F(CopyAdmission, RacingAdmissionThreadsBalanceTheBusyState)
{
    copies.SetEnableFileCopyMonitor(true);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < 4; ++t)
            threads.emplace_back([this, t, round] {
                for (int i = 0; i < 20; ++i)
                    Ask(1000 + t + 10 * static_cast<uint32_t>(round));
            });
        for (std::thread& thread : threads)
            thread.join();
        now += 20000;
        Ask(1, 2, kGenericWrite, false);
    }
    EXPECT_EQ(environment.entered[kCopy], 20);
    EXPECT_EQ(environment.exited[kCopy], 20);
}

}  // namespace
