// The pid set gives its lock back on every way out.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <new>

#include "AllocationCounter.h"
#include "PidSet.h"

namespace {

TEST(PidSet, AnInsertWhoseAllocationFailsLeavesTheSetUsable)
{
    static CPidSet pids;  // outlives a thread that may stay stalled on it
    ASSERT_TRUE(pids.Insert(10));
    FailHeapAllocationsOnThisThread(true);
    EXPECT_THROW(pids.Insert(11), std::bad_alloc);
    FailHeapAllocationsOnThisThread(false);

    // On another thread, left running if the lock was left held: it must not
    // stall this one.
    auto answered = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = answered->get_future();
    std::thread([answered] {
        answered->set_value(pids.Contains(10) && !pids.Contains(11) && pids.Insert(11));
    }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the lock was left held";
    EXPECT_TRUE(answer.get());
    EXPECT_TRUE(pids.Erase(10));
}

}  // namespace
