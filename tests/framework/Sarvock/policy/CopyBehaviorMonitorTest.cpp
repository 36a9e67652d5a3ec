#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CopyBehaviorMonitor.h"
#include "LogCapture.h"

namespace {

constexpr uint32_t kPreCreate = 1;
constexpr uint32_t kWrite = 4;

EVENT_REPORT FileEvent(uint32_t tid, bool hint, uint32_t accessType = kWrite)
{
    EVENT_REPORT event{};
    event.ulThreadId = tid;
    event.file.path = L"C:\\data\\file.bin";
    event.file.ulAccessType = accessType;
    event.file.ulFileOptionFlags = hint ? FILE_OPTION_COPY_HINT : 0;
    return event;
}

// All threads of a round leave Wait together.
class SpinBarrier {
public:
    explicit SpinBarrier(int count) : m_count(count) {}
    void Wait()
    {
        const int generation = m_generation.load();
        if (m_arrived.fetch_add(1) + 1 == m_count) {
            m_arrived = 0;
            ++m_generation;
            return;
        }
        while (m_generation.load() == generation)
            std::this_thread::yield();
    }

private:
    const int m_count;
    std::atomic<int> m_arrived{0};
    std::atomic<int> m_generation{0};
};

// A monitor on a clock that the test moves, counting the burst reports.
struct Fixture {
    std::atomic<uint32_t> now{100000};
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    CopyBehaviorMonitor monitor{[this] { return now.load(); },
                                [this](bool enteredBurst) { ++(enteredBurst ? entered : left); }};

    struct Result {
        bool copy;
        uint8_t enter;
        uint8_t exit;
    };
    Result Feed(const EVENT_REPORT& event)
    {
        Result r{};
        r.copy = monitor.ProcessEvent(&event, &r.enter, &r.exit);
        return r;
    }
    // Brings a thread to the copying state with hints 1000 ms apart.
    void StartCopying(uint32_t tid)
    {
        for (uint32_t i = 0; i < CopyBehaviorMonitor::kDefaultHitCounts; ++i) {
            Feed(FileEvent(tid, true));
            now += 1000;
        }
    }
};

TEST(CopyBehaviorMonitor, FifthHintWithinTheDurationStartsTheBurst)
{
    LogCapture log(1);
    Fixture f;
    for (int i = 1; i <= 4; ++i) {
        const auto r = f.Feed(FileEvent(7, true));
        EXPECT_FALSE(r.copy);
        EXPECT_EQ(r.enter, 0);
        f.now += 14000;
    }
    EXPECT_TRUE(log.Contains(L"This thread is not in map: 0x7"));
    EXPECT_TRUE(log.Contains(L"Hit copy file monitor TID: 0x7, count: 0x1, file: C:\\data\\file.bin"));
    const auto fifth = f.Feed(FileEvent(7, true));
    EXPECT_FALSE(fifth.copy);  // the hit that turns copying on is counted, not judged
    EXPECT_EQ(fifth.enter, 1);
    EXPECT_TRUE(log.Contains(L"Turn on copying: 0x7"));
    EXPECT_TRUE(f.monitor.IsBurstInProgress());
    EXPECT_EQ(f.entered, 1);

    f.now += 1000;
    EXPECT_TRUE(f.Feed(FileEvent(7, true)).copy);
    EXPECT_FALSE(f.Feed(FileEvent(8, true)).copy);  // another thread only counts
}

TEST(CopyBehaviorMonitor, AGapLongerThanTheDurationRestartsTheCount)
{
    Fixture f;
    for (int i = 0; i < 4; ++i)
        f.Feed(FileEvent(7, true));
    f.now += 15001;
    f.Feed(FileEvent(7, true));  // expired: the entry goes, this hint uncounted
    for (int i = 0; i < 4; ++i)
        f.Feed(FileEvent(7, true));
    EXPECT_EQ(f.entered, 0);
    f.Feed(FileEvent(7, true));  // the fifth counted since the gap
    EXPECT_EQ(f.entered, 1);
}

// Only a gap above the 15,000 ms duration expires a counting thread.
TEST(CopyBehaviorMonitor, TheGapLimitAtItsValueAndBothNeighbours)
{
    struct Case {
        uint32_t gapMs;
        bool bCounted;
    } const cases[] = {{14999, true}, {15000, true}, {15001, false}};
    for (const Case& c : cases) {
        Fixture f;
        for (int i = 0; i < 4; ++i)
            f.Feed(FileEvent(7, true));
        f.now += c.gapMs;
        f.Feed(FileEvent(7, true));  // the fifth, after the gap
        EXPECT_EQ(f.entered, c.bCounted ? 1 : 0) << c.gapMs;
    }
}

TEST(CopyBehaviorMonitor, ACopyingThreadsEventsAreJudgedByKind)
{
    Fixture f;
    f.StartCopying(7);
    struct Case {
        bool hint;
        uint32_t access;
        bool copy;
    } const cases[] = {
        {false, kPreCreate, true},  // a copy, but does not extend the timer
        {false, kWrite, false},     // not judged at all
        {true, kWrite, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Feed(FileEvent(7, c.hint, c.access)).copy, c.copy) << c.hint << " " << c.access;

    // The timer runs from the last hinted event: 15000 ms after it still copies.
    f.now += 15000;
    EXPECT_TRUE(f.Feed(FileEvent(7, false, kPreCreate)).copy);
    f.now += 1;
    EXPECT_FALSE(f.Feed(FileEvent(7, false, kPreCreate)).copy);  // expired and erased
    EXPECT_FALSE(f.Feed(FileEvent(7, false, kPreCreate)).copy);
}

TEST(CopyBehaviorMonitor, TheFirstEventAfterAQuietDurationEndsTheBurst)
{
    Fixture f;
    f.StartCopying(7);
    f.now += 14000;  // 15000 after the last copy event
    EXPECT_EQ(f.Feed(FileEvent(9, false)).exit, 0);
    f.now += 1;
    const auto r = f.Feed(FileEvent(9, false));
    EXPECT_EQ(r.exit, 1);
    EXPECT_FALSE(f.monitor.IsBurstInProgress());
    EXPECT_EQ(f.Feed(FileEvent(9, false)).exit, 0);
    EXPECT_EQ(f.left, 1);

    // The stale thread is dropped by its next judged event; a new burst can start.
    EXPECT_FALSE(f.Feed(FileEvent(7, true)).copy);
    f.StartCopying(7);
    EXPECT_EQ(f.entered, 2);
}

TEST(CopyBehaviorMonitor, BurstsSurviveTheTickWrap)
{
    Fixture f;
    f.now = 0xFFFFF000u;
    f.StartCopying(7);  // crosses 0 on the way
    EXPECT_EQ(f.entered, 1);
    EXPECT_TRUE(f.Feed(FileEvent(7, true)).copy);
    f.now += 15001;
    EXPECT_EQ(f.Feed(FileEvent(9, false)).exit, 1);
}

TEST(CopyBehaviorMonitor, SettingsAndRemoval)
{
    LogCapture log(2);
    Fixture f;
    f.monitor.SetHitCounts(2);
    f.monitor.SetDuration(100);
    EXPECT_TRUE(log.Contains(L"Set hit counts: 0x2"));
    EXPECT_TRUE(log.Contains(L"Set hit duration: 0x64"));
    EXPECT_FALSE(f.monitor.RemoveThread(7));
    f.Feed(FileEvent(7, true));
    f.Feed(FileEvent(7, true));
    EXPECT_EQ(f.entered, 1);
    EXPECT_TRUE(f.Feed(FileEvent(7, true)).copy);
    EXPECT_TRUE(f.monitor.RemoveThread(7));
    EXPECT_FALSE(f.monitor.RemoveThread(7));
    EXPECT_FALSE(f.Feed(FileEvent(7, false, kPreCreate)).copy);
    f.now += 101;
    EXPECT_EQ(f.Feed(FileEvent(9, false)).exit, 1);
    EXPECT_FALSE(f.monitor.ProcessEvent(nullptr, nullptr, nullptr));
}

TEST(CopyBehaviorMonitor, RacingThreadsEnterAndLeaveEachBurstOnce)
{
    constexpr int kThreads = 8;
    Fixture f;
    std::atomic<int> enterFlags{0};
    std::atomic<int> exitFlags{0};
    for (int round = 0; round < 20; ++round) {
        for (uint32_t tid = 1; tid <= kThreads; ++tid) {
            for (int i = 0; i < 4; ++i)
                f.Feed(FileEvent(tid, true));
        }
        SpinBarrier start(kThreads);
        std::vector<std::thread> threads;
        for (uint32_t tid = 1; tid <= kThreads; ++tid) {
            threads.emplace_back([&, tid] {
                start.Wait();
                auto r = f.Feed(FileEvent(tid, true));  // every thread reaches the threshold together
                enterFlags += r.enter;
                exitFlags += r.exit;
                start.Wait();
                if (tid == 1)
                    f.now += 20000;
                start.Wait();
                for (int i = 0; i < 3; ++i) {
                    r = f.Feed(FileEvent(100 + tid, false));  // everyone sees the burst expired
                    enterFlags += r.enter;
                    exitFlags += r.exit;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(f.entered, round + 1);
        ASSERT_EQ(f.left, round + 1);
        ASSERT_EQ(enterFlags, round + 1);
        ASSERT_EQ(exitFlags, round + 1);
        for (uint32_t tid = 1; tid <= kThreads; ++tid)
            f.monitor.RemoveThread(tid);
    }
}

}  // namespace
