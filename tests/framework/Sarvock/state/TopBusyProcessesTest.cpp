#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BusyProcMetrics.h"
#include "LogCapture.h"

namespace {

std::vector<std::wstring> Texts(const LogCapture& log)
{
    std::vector<std::wstring> texts;
    for (const CapturedLine& line : log.Lines())
        texts.push_back(line.text);
    return texts;
}

TEST(TopBusyProcesses, ListsTheBusiestFirstAndDumpsThem)
{
    BusyProcMetrics metrics;
    const struct {
        const wchar_t* path;
        int processEvents;
        int fileEvents;
    } traffic[] = {{L"c:\\a.exe", 1, 0}, {L"c:\\b.exe", 2, 3}, {L"c:\\c.exe", 0, 2}, {L"c:\\d.exe", 1, 3}};
    for (const auto& t : traffic) {
        for (int i = 0; i < t.processEvents; ++i)
            metrics.UpdateBusyProcInfo(t.path, 1);
        for (int i = 0; i < t.fileEvents; ++i)
            metrics.UpdateBusyProcInfo(t.path, 8);
    }

    std::vector<TopBusyProcInfo> top;
    ASSERT_EQ(metrics.GetTopBusyProcesses(top), 4u);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].wstrProcessPath, L"c:\\b.exe");
    EXPECT_EQ(top[0].ullEventCount, 5u);
    EXPECT_EQ(top[1].wstrProcessPath, L"c:\\d.exe");
    EXPECT_EQ(top[3].wstrProcessPath, L"c:\\a.exe");
    ASSERT_EQ(top[0].vecEventTypeCounts.size(), 2u);
    for (const BusyEventTypeCount& type : top[0].vecEventTypeCounts) {
        EXPECT_EQ(type.wstrEventTypeName, type.uiEventBit == 1 ? L"VESK_EVENT_ID_PROCESS" : L"VESK_EVENT_ID_FILEIO");
        EXPECT_EQ(type.ullCount, type.uiEventBit == 1 ? 2u : 3u);
    }

    LogCapture log(2);
    metrics.DumpTopBusyProcesses();
    const std::vector<std::wstring> lines = Texts(log);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"Dump Top 0x4 busy processes:");
    EXPECT_EQ(lines[1], L"Top 0x4 Busy Proc [0x1]: ");
    EXPECT_EQ(lines[2], L" Name                  = c:\\b.exe");
    EXPECT_EQ(lines[3], L" Event count           = 0x5");
    EXPECT_TRUE(log.Contains(L"   VESK_EVENT_ID_FILEIO = 0x3"));
    EXPECT_TRUE(log.Contains(L"Top 0x4 Busy Proc [0x4]: "));
    // The dump leaves the cache as it was.
    EXPECT_EQ(metrics.Cache().Size(), 4u);
}

TEST(TopBusyProcesses, AFullCacheGivesTheTenBusiest)
{
    BusyProcMetrics metrics;
    for (int p = 0; p < 1000; ++p) {
        const std::wstring path = L"c:\\p" + std::to_wstring(p) + L".exe";
        const int events = p % 100 == 7 ? 50 + p / 100 : 1;  // p = 7, 107, ..., 907 are the busy ones
        for (int i = 0; i < events; ++i)
            metrics.UpdateBusyProcInfo(path, 2);
    }
    std::vector<TopBusyProcInfo> top;
    ASSERT_EQ(metrics.GetTopBusyProcesses(top), 10u);
    for (size_t i = 0; i < top.size(); ++i) {
        const int p = 907 - static_cast<int>(i) * 100;
        EXPECT_EQ(top[i].wstrProcessPath, L"c:\\p" + std::to_wstring(p) + L".exe");
        EXPECT_EQ(top[i].ullEventCount, static_cast<uint64_t>(50 + p / 100));
    }
}

TEST(TopBusyProcesses, AnEmptyCacheGivesNothingAndDumpsNothing)
{
    BusyProcMetrics metrics;
    std::vector<TopBusyProcInfo> top(1);
    EXPECT_EQ(metrics.GetTopBusyProcesses(top), 0u);
    EXPECT_EQ(top.size(), 1u);

    LogCapture log(1);
    metrics.DumpTopBusyProcesses();
    EXPECT_TRUE(log.Lines().empty());
}

TEST(TopBusyProcesses, ABitWithoutANameIsUnknown)
{
    BusyProcMetrics metrics;
    metrics.UpdateBusyProcInfo(L"c:\\x.exe", 0x40000);
    std::vector<TopBusyProcInfo> top;
    ASSERT_EQ(metrics.GetTopBusyProcesses(top), 1u);
    ASSERT_EQ(top[0].vecEventTypeCounts.size(), 1u);
    EXPECT_EQ(top[0].vecEventTypeCounts[0].wstrEventTypeName, L"VESK_EVENT_ID_UNKNOWN");
}

}  // namespace
