#include <gtest/gtest.h>

#include "EventRingQueue.h"
#include "ResourceQueues.h"
#include "WorkerContextTable.h"

namespace {

AskEvent Numbered(uint32_t n)
{
    AskEvent evt{};
    evt.uiArrivalTick = n;
    return evt;
}

}  // namespace

TEST(EventRingQueue, HoldsOneLessThanItsSlotsInOrderAndWraps)
{
    auto ring = CEventRingQueue::Create(50);
    ASSERT_TRUE(ring);
    AskEvent out{};
    EXPECT_FALSE(ring->Pop(out));
    for (uint32_t round = 0; round < 3; ++round) {
        for (uint32_t i = 0; i < 49; ++i)
            ASSERT_TRUE(ring->Push(Numbered(round * 100 + i)));
        EXPECT_FALSE(ring->Push(Numbered(999)));
        for (uint32_t i = 0; i < 49; ++i) {
            ASSERT_TRUE(ring->Pop(out));
            EXPECT_EQ(out.uiArrivalTick, round * 100 + i);
        }
        EXPECT_FALSE(ring->Pop(out));
    }
    EXPECT_FALSE(CEventRingQueue::Create(1));
}

TEST(ResourceQueues, CandidateTakesNewEventsAndReplacesTheRingOnceItIsDrained)
{
    CResourceQueues queues;
    ASSERT_EQ(queues.Create(4), VESK_OK);
    ASSERT_TRUE(queues.Push(RESOURCE_FILE, Numbered(1)));
    ASSERT_TRUE(queues.Push(RESOURCE_FILE, Numbered(2)));
    ASSERT_EQ(queues.CreateCandidates(10), VESK_OK);
    for (uint32_t i = 3; i < 12; ++i)
        ASSERT_TRUE(queues.Push(RESOURCE_FILE, Numbered(i)));  // the old ring held 3 at most
    EXPECT_FALSE(queues.Push(RESOURCE_FILE, Numbered(12)));
    AskEvent out{};
    for (uint32_t i = 1; i < 12; ++i) {
        ASSERT_TRUE(queues.Pop(RESOURCE_FILE, out));
        EXPECT_EQ(out.uiArrivalTick, i);
    }
    EXPECT_EQ(queues.QueueLimit(), 10u);
}

TEST(ResourceQueues, CapacityChangesThatHoldNoEventOrChangeNothingAreRefused)
{
    CResourceQueues queues;
    ASSERT_EQ(queues.Create(2500), VESK_OK);
    EXPECT_EQ(queues.CreateCandidates(0), VESK_E_INVALID_ARG);
    EXPECT_EQ(queues.CreateCandidates(1), VESK_E_INVALID_ARG);
    EXPECT_EQ(queues.CreateCandidates(2500), VESK_E_NOT_INITIALIZED);
    // The Ask queue keeps 50 slots whatever the limit.
    for (int i = 0; i < 49; ++i)
        ASSERT_TRUE(queues.Push(RESOURCE_ASK, Numbered(i)));
    EXPECT_FALSE(queues.Push(RESOURCE_ASK, Numbered(49)));
}

TEST(ResourceQueues, AWaitingCandidateOfAnotherSizeIsRetriedWithTheSameSize)
{
    CResourceQueues queues;
    ASSERT_EQ(queues.Create(100), VESK_OK);
    ASSERT_TRUE(queues.Push(RESOURCE_REG, Numbered(1)));
    ASSERT_EQ(queues.CreateCandidates(200), VESK_OK);
    // The Reg candidate of 200 still waits: 300 cannot be prepared for it yet.
    EXPECT_EQ(queues.CreateCandidates(300), VESK_E_QUEUE_ALLOC_FAILED);
    EXPECT_EQ(queues.QueueLimit(), 200u);
    int drained = 0;
    queues.Drain([&](AskEvent&) { ++drained; });  // every type's worker swaps its 200 in
    EXPECT_EQ(drained, 1);
    EXPECT_EQ(queues.CreateCandidates(300), VESK_OK);
    EXPECT_EQ(queues.QueueLimit(), 300u);
}

TEST(ResourceQueues, AClosedQueueRefusesAndASleeperIsWokenByAPush)
{
    CResourceQueues queues;
    ASSERT_EQ(queues.Create(10), VESK_OK);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> woke{false};
    struct Args {
        CResourceQueues* q;
        HANDLE started;
        std::atomic<bool>* woke;
    } args{&queues, started, &woke};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            SetEvent(a->started);
            a->q->WaitForEvent(RESOURCE_OTH, INFINITE, [] { return false; });
            a->woke->store(true);
            return 0;
        },
        &args, 0, nullptr);
    WaitForSingleObject(started, INFINITE);
    // The push may come before the sleep: then the waiter finds the event and does not sleep.
    ASSERT_TRUE(queues.Push(RESOURCE_OTH, Numbered(1)));
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(woke.load());
    queues.Close();
    EXPECT_FALSE(queues.Push(RESOURCE_OTH, Numbered(2)));
    CloseHandle(thread);
    CloseHandle(started);
}

TEST(WorkerContextTable, NumbersContextsByTypeAndMovesThemWithoutTouchingBuffers)
{
    CWorkerContextTable table;
    ThreadWeights weights{4, 6, 4, 2, 3, 1, 6};
    ASSERT_TRUE(table.Create(weights, nullptr));
    ASSERT_EQ(table.Size(), 26u);
    const struct {
        size_t first, last;
        uint32_t type;
    } ranges[] = {{0, 3, RESOURCE_PROCESS}, {4, 9, RESOURCE_FILE},  {10, 13, RESOURCE_REG},    {14, 15, RESOURCE_OTH},
                  {16, 18, RESOURCE_ASYNC}, {19, 19, RESOURCE_ASK}, {20, 25, RESOURCE_SERVICE}};
    for (const auto& range : ranges)
        for (size_t i = range.first; i <= range.last; ++i) {
            EXPECT_EQ(table.At(i)->uiResourceType.load(), range.type) << i;
            EXPECT_EQ(table.At(i)->scratch != nullptr, range.type == RESOURCE_FILE) << i;
        }
    table.Reassign(ThreadWeights{4, 6, 3, 3, 3, 1, 6});
    EXPECT_EQ(table.At(13)->uiResourceType.load(), RESOURCE_OTH);
    EXPECT_EQ(table.At(13)->uiScratchType, RESOURCE_REG);  // the worker itself fits its buffer
}

TEST(WorkerContextTable, ThreadContextIsReadAndWrittenByThreadIdOnly)
{
    CWorkerContextTable table;
    ASSERT_TRUE(table.Create(ThreadWeights{1, 1, 0, 0, 0, 0, 0}, nullptr));
    table.At(1)->uiThreadId = 4242;
    table.UpdateThreadContext(4242, 2, 777);
    table.UpdateThreadContext(1, 1, 1);  // nobody's
    ThreadContextRecord record{9, 9, 9};
    table.GetThreadContext(0, &record);
    EXPECT_EQ(record.uiTid, 9u);
    table.GetThreadContext(5, &record);
    EXPECT_EQ(record.uiState, 9u);
    table.GetThreadContext(4242, &record);
    EXPECT_EQ(record.uiTid, 4242u);
    EXPECT_EQ(record.uiState, 2u);
    EXPECT_EQ(record.uiStartTime, 777u);
    EXPECT_EQ(table.At(0)->uiState.load(), 0u);
}
