#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "BusyProcMetrics.h"

namespace {

using Cache = CLRUCache<uint64_t, CBusyProcInfo>;

// The cache's entries, most recent first: {key, hits}.
std::vector<std::pair<uint64_t, uint64_t>> Entries(const Cache& cache)
{
    std::vector<std::pair<uint64_t, uint64_t>> entries;
    cache.ForEach([&](const Cache::Node& node) { entries.emplace_back(node.m_key, node.m_ullHitCount); });
    return entries;
}

TEST(BusyProcCache, KeyIsFnv1aOverUtf16LowByteFirst)
{
    const struct {
        const wchar_t* path;
        uint64_t key;
    } cases[] = {
        {L"", 0xCBF29CE484222325},
        {L"a", 0x089BE207B544F1E4},
        {L"c:\\windows\\notepad.exe", 0xD0445AC539EDCE98},
        {L"\u00e9", 0x0A6A1207B6CD9FAC},  // the high byte counts too
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashProcessPath(c.path), c.key) << testing::PrintToString(std::wstring(c.path));
}

TEST(BusyProcCache, EventsOfOneProcessShareAnEntry)
{
    BusyProcMetrics metrics;
    ASSERT_TRUE(metrics.UpdateBusyProcInfo(L"c:\\app.exe", 1));
    ASSERT_TRUE(metrics.UpdateBusyProcInfo(L"c:\\app.exe", 8));
    ASSERT_TRUE(metrics.UpdateBusyProcInfo(L"c:\\app.exe", 8));

    int entries = 0;
    metrics.Cache().ForEach([&](const Cache::Node& node) {
        ++entries;
        EXPECT_EQ(node.m_key, HashProcessPath(L"c:\\app.exe"));
        EXPECT_EQ(node.m_ullHitCount, 3u);
        EXPECT_EQ(node.m_value.EventCount(), 3u);
        const std::unordered_map<uint32_t, uint64_t> expected{{1, 1}, {8, 2}};
        EXPECT_EQ(node.m_value.EventTypeCounts(), expected);
    });
    EXPECT_EQ(entries, 1);
}

TEST(BusyProcCache, EvictsTheOlderOfTheTwoOldestUnlessTheOtherHasFewerHits)
{
    // Keys 1, 2, 3 enter in order (3 is the newest); extra hits are given to
    // make the hit counts; key 9 then arrives in a full cache.
    const struct {
        const char* name;
        uint64_t hitsOfOldest;  // key 1
        uint64_t hitsOfSecond;  // key 2
        uint64_t evicted;
    } cases[] = {
        {"second-oldest has fewer hits", 3, 2, 2},
        {"equal hits: the oldest goes", 2, 2, 1},
        {"oldest has fewer hits", 1, 2, 1},
    };
    for (const auto& c : cases) {
        Cache cache(3);
        for (uint64_t key : {1, 2, 3})
            cache.Put(key, CBusyProcInfo(L"p" + std::to_wstring(key), 1));
        // Hits change the order, so give them and then restore it: 1 oldest, 2, then 3.
        for (uint64_t i = 1; i < c.hitsOfOldest; ++i)
            cache.Put(1, CBusyProcInfo(L"p1", 1));
        for (uint64_t i = 1; i < c.hitsOfSecond; ++i)
            cache.Put(2, CBusyProcInfo(L"p2", 1));
        cache.Put(3, CBusyProcInfo(L"p3", 1));
        const auto before = Entries(cache);
        ASSERT_EQ(before.size(), 3u) << c.name;
        ASSERT_EQ(before.back().first, 1u) << c.name;  // key 1 must be the oldest for the case to mean anything

        ASSERT_TRUE(cache.Put(9, CBusyProcInfo(L"p9", 1))) << c.name;
        const auto after = Entries(cache);
        ASSERT_EQ(after.size(), 3u) << c.name;
        EXPECT_EQ(after.front(), (std::pair<uint64_t, uint64_t>{9, 1})) << c.name;
        for (const auto& [key, hits] : after)
            EXPECT_NE(key, c.evicted) << c.name;
    }
}

TEST(BusyProcCache, AHitMovesTheEntryToTheFrontSoTheNextEvictionSparesIt)
{
    Cache cache(3);
    for (uint64_t key : {1, 2, 3})
        cache.Put(key, CBusyProcInfo(L"p", 1));
    for (uint64_t key : {2, 3, 1})  // every entry has 2 hits; 1 is now the most recent
        cache.Put(key, CBusyProcInfo(L"p", 1));
    cache.Put(4, CBusyProcInfo(L"p", 1));
    const auto entries = Entries(cache);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, 4u);
    EXPECT_EQ(entries[1].first, 1u);
    EXPECT_EQ(entries[2].first, 3u);  // 2 was the least recent and went
}

TEST(BusyProcCache, EqualKeysShareAnEntryWithTheLatestPath)
{
    Cache cache(10);
    cache.Put(7, CBusyProcInfo(L"first", 1));
    cache.Put(7, CBusyProcInfo(L"second", 4));
    cache.ForEach([](const Cache::Node& node) {
        EXPECT_EQ(node.m_value.Path(), L"second");
        EXPECT_EQ(node.m_value.EventCount(), 2u);
    });
    EXPECT_EQ(cache.Size(), 1u);
}

// The workers' cache keeps 1,000 processes: the 1,000th still gets an entry
// of its own, the 1,001st takes the place of an older one.
TEST(BusyProcCache, KeepsAThousandProcesses)
{
    BusyProcMetrics metrics;
    const auto add = [&](int n) { metrics.UpdateBusyProcInfo(L"c:\\p" + std::to_wstring(n) + L".exe", 1); };
    int added = 0;
    for (; added < 999; ++added)
        add(added);
    EXPECT_EQ(metrics.Cache().Size(), 999u);
    add(added++);
    EXPECT_EQ(metrics.Cache().Size(), 1000u);
    add(added++);
    EXPECT_EQ(metrics.Cache().Size(), 1000u);
    const std::vector<std::pair<uint64_t, uint64_t>> entries = Entries(metrics.Cache());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().first, HashProcessPath(L"c:\\p1000.exe")) << "the newest process was not kept";
}

TEST(BusyProcCache, ClearForgetsEveryEntry)
{
    BusyProcMetrics metrics;
    metrics.Cache().Clear();  // empty: nothing to do
    metrics.UpdateBusyProcInfo(L"c:\\a.exe", 1);
    metrics.UpdateBusyProcInfo(L"c:\\a.exe", 1);
    metrics.Cache().Clear();
    EXPECT_EQ(metrics.Cache().Size(), 0u);
    metrics.UpdateBusyProcInfo(L"c:\\a.exe", 1);
    EXPECT_EQ(Entries(metrics.Cache()),
              (std::vector<std::pair<uint64_t, uint64_t>>{{HashProcessPath(L"c:\\a.exe"), 1}}));
}

TEST(BusyProcCache, CountingAKnownProcessAllocatesNothing)
{
    BusyProcMetrics metrics;
    const std::wstring busy = L"c:\\program files\\app\\busy.exe";
    const std::wstring other = L"c:\\windows\\system32\\other.exe";
    metrics.UpdateBusyProcInfo(busy, 8);
    metrics.UpdateBusyProcInfo(other, 8);

    const uint64_t before = HeapAllocationCount();
    for (int i = 0; i < 100; ++i) {
        metrics.UpdateBusyProcInfo(busy, 8);
        metrics.UpdateBusyProcInfo(other, 8);
    }
    EXPECT_EQ(HeapAllocationCount() - before, 0u);
}

TEST(BusyProcCache, ConcurrentWorkersLoseNoCount)
{
    BusyProcMetrics metrics;
    constexpr int kThreads = 8;
    constexpr int kEvents = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&metrics, t] {
            const std::wstring own = L"c:\\worker" + std::to_wstring(t) + L".exe";
            for (int i = 0; i < kEvents; ++i) {
                metrics.UpdateBusyProcInfo(own, 1);
                metrics.UpdateBusyProcInfo(L"c:\\shared.exe", 4);
            }
        });
    for (std::thread& w : workers)
        w.join();

    uint64_t total = 0;
    metrics.Cache().ForEach([&](const Cache::Node& node) {
        total += node.m_value.EventCount();
        if (node.m_value.Path() == L"c:\\shared.exe")
            EXPECT_EQ(node.m_ullHitCount, uint64_t{kThreads} * kEvents);
    });
    EXPECT_EQ(total, uint64_t{2} * kThreads * kEvents);
    EXPECT_EQ(metrics.Cache().Size(), size_t{kThreads} + 1);
}

}  // namespace
