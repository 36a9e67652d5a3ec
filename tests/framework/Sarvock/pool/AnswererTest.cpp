#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "EventAnswerer.h"
#include "FakeDriver.h"

TEST(EventAnswerer, AnswersABlockingEventOnceAndReleasesItOnce)
{
    FakeDriver driver;
    CEventAnswerer answerer(driver);
    auto report = MakeReport(8, true);
    AskEvent evt{};
    evt.pEventReport = report.get();
    CEventAnswerer::Accept(evt);
    EXPECT_TRUE(answerer.AnswerWithVerdict(evt, 1, 2));
    EXPECT_FALSE(answerer.Answer(evt, 0));
    answerer.Release(evt);
    answerer.Release(evt);
    const LedgerEntry entry = driver.Entry(report.get());
    EXPECT_EQ(entry.answers, 1);
    EXPECT_EQ(entry.block, 1u);
    EXPECT_EQ(entry.verdict, 2u);
    EXPECT_EQ(entry.releases, 1);
}

TEST(EventAnswerer, ARefusedAnswerDoesNotCountAndIsTriedAgain)
{
    FakeDriver driver;
    CEventAnswerer answerer(driver);
    auto report = MakeReport(8, true);
    AskEvent evt{};
    evt.pEventReport = report.get();
    CEventAnswerer::Accept(evt);
    driver.refuseAnswers = 1;
    EXPECT_FALSE(answerer.Answer(evt, 0));
    EXPECT_TRUE(CEventAnswerer::IsOwed(evt));
    EXPECT_TRUE(answerer.Answer(evt, 0));
    EXPECT_EQ(driver.Entry(report.get()).answers, 1);
}

TEST(EventAnswerer, AnAnswerTheHelperTookMarksTheEventRecordThePluginsRead)
{
    FakeDriver driver;
    CEventAnswerer answerer(driver);
    auto report = MakeReport(8, true);
    AskEvent evt{};
    evt.pEventReport = report.get();
    CEventAnswerer::Accept(evt);
    VESK_SysEvent record{};
    CEventAnswerer::UseRecord(evt, &record);
    driver.refuseAnswers = 1;
    EXPECT_FALSE(answerer.Answer(evt, 0));
    EXPECT_EQ(record.uiAnsweredCount, 0u);
    EXPECT_TRUE(answerer.Answer(evt, 0));
    EXPECT_EQ(record.uiAnsweredCount, 1u);
    EXPECT_EQ(record.uiAnsweredCount2, 1u);
}

TEST(EventAnswerer, AnEventThatDoesNotBlockIsNeverAnsweredAndAForgottenOneIsNotReleased)
{
    FakeDriver driver;
    CEventAnswerer answerer(driver);
    auto report = MakeReport(8, false);
    AskEvent evt{};
    evt.pEventReport = report.get();
    CEventAnswerer::Accept(evt);
    answerer.AllowAndRelease(evt);
    EXPECT_EQ(driver.Entry(report.get()).answers, 0);
    EXPECT_EQ(driver.Entry(report.get()).releases, 1);

    auto kept = MakeReport(8, true);
    AskEvent pending{};
    pending.pEventReport = kept.get();
    CEventAnswerer::Accept(pending);
    EXPECT_EQ(CEventAnswerer::Forget(pending), kept.get());
    answerer.AllowAndRelease(pending);
    EXPECT_EQ(driver.Entry(kept.get()).answers, 0);
    EXPECT_EQ(driver.Entry(kept.get()).releases, 0);
}

// Workers, the monitor and the shut-down may reach one event at the same
// moment: of all the threads that try, exactly one answers it.
TEST(EventAnswerer, ThreadsRacingToAnswerOneEventAnswerItOnce)
{
    constexpr int kRounds = 2000;
    constexpr int kThreads = 8;
    FakeDriver driver;
    CEventAnswerer answerer(driver);
    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
    std::vector<AskEvent> events(kRounds);
    for (AskEvent& evt : events) {
        reports.push_back(MakeReport(8, true));
        evt.pEventReport = reports.back().get();
        CEventAnswerer::Accept(evt);
    }
    std::atomic<int> round{-1};
    std::atomic<int> finished{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                while (round.load() < r) {}
                if (answerer.Answer(events[r], 0))
                    answered.fetch_add(1);
                finished.fetch_add(1);
            }
        });
    for (int r = 0; r < kRounds; ++r) {
        round.store(r);
        while (finished.load() < (r + 1) * kThreads) {}
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), kRounds);
    int twice = 0;
    for (const auto& report : reports)
        twice += driver.Entry(report.get()).answers != 1 ? 1 : 0;
    EXPECT_EQ(twice, 0);
}
