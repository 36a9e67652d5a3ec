#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "EventTraceScope.h"
#include "Locks.h"
#include "TraceStandin.h"

namespace {

TEST(LockEvent, IsRecursiveForItsOwnerAndExcludesOthers)
{
    CLockEvent lock;
    CLockEventGuard outer(lock);
    {
        CLockEventGuard inner(lock);  // the owner enters again
    }
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CLockEventGuard guard(lock);
        entered = true;
    });
    Sleep(50);
    EXPECT_FALSE(entered.load());
    lock.Leave();  // the outer guard's own leave comes below
    other.join();
    EXPECT_TRUE(entered.load());
    lock.Enter();
}

// Built slowly, so that a second thread finds the instance still missing
// unless the locker holds it back.
struct Counted {
    Counted()
    {
        Sleep(20);
        ++constructed;
    }
    static inline std::atomic<int> constructed{0};
};

// The instance lives in storage the language does not guard: only the locker
// keeps two first uses from building it twice.
Counted* GetCounted()
{
    static UTIL::CSingletonLocker locker;
    static std::optional<Counted> storage;
    static std::atomic<Counted*> instance{nullptr};
    if (Counted* existing = instance.load())
        return existing;
    UTIL::CAutoSingletonLocker guard(locker);
    if (!instance.load())
        instance = &storage.emplace();
    return instance.load();
}

TEST(SingletonLocker, ConcurrentFirstUseConstructsOnce)
{
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(16);
    std::atomic<int> ready{0};
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < static_cast<int>(seen.size()))
                std::this_thread::yield();
            seen[i] = GetCounted();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Counted::constructed.load(), 1);
    for (Counted* p : seen)
        EXPECT_EQ(p, seen[0]);
}

TEST(EventTraceScope, WritesOneRecordOnlyWhenTracingIsOnAtTheEnd)
{
    TraceStandin_Reset();
    TraceStandin_SetEnabled(0);
    {
        EventTraceScope scope(L"off", 1, 200011, TRACE_ID_ADD_NEW_EVENT);
    }
    EXPECT_EQ(TraceStandin_RecordCount(), 0u);

    TraceStandin_SetEnabled(1);
    const int64_t before = EventTraceScope::ReadCounter();
    {
        EventTraceScope scope(L"Log Sarvock AddNewEvent", 0x1234, 200011, TRACE_ID_ADD_NEW_EVENT);
    }
    ASSERT_EQ(TraceStandin_RecordCount(), 1u);
    TraceStandinRecord record{};
    ASSERT_TRUE(TraceStandin_LastRecord(&record));
    EXPECT_EQ(record.context, 0x1234u);
    EXPECT_EQ(record.secondId, TRACE_ID_ADD_NEW_EVENT);
    EXPECT_GE(record.startCounter, before);

    // Switched on between the ends: written with a start counter of 0.
    TraceStandin_SetEnabled(0);
    {
        EventTraceScope scope(L"late", 2, 200011, TRACE_ID_IS_GOOD_FILE);
        TraceStandin_SetEnabled(1);
        scope.End();
        scope.End();  // a second end writes nothing more
    }
    ASSERT_EQ(TraceStandin_RecordCount(), 2u);
    ASSERT_TRUE(TraceStandin_LastRecord(&record));
    EXPECT_EQ(record.startCounter, 0);

    // Switched off between the ends: nothing.
    {
        EventTraceScope scope(L"early", 3, 200011, TRACE_ID_IS_FILE_COPY);
        TraceStandin_SetEnabled(0);
    }
    EXPECT_EQ(TraceStandin_RecordCount(), 2u);
}

TEST(FindPathSeparator, FindsTheFirstBackslash)
{
    const wchar_t* path = L"C:\\a\\b";
    EXPECT_EQ(FindPathSeparator(path), path + 2);
    EXPECT_EQ(FindPathSeparator(L"name"), nullptr);
    EXPECT_EQ(FindPathSeparator(nullptr), nullptr);
}

}  // namespace
