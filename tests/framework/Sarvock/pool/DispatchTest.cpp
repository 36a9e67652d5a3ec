// Delivery to the registered handlers through admission and a worker: who
// receives an event, and the one verdict their answers make.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "FakeDriver.h"
#include "FakeHost.h"
#include "SuspiciousEventDisableTable.h"
#include "VeskEventIds.h"

namespace {

constexpr InterfaceKey A{30004, 300041};
constexpr InterfaceKey B{30006, 300061};
constexpr InterfaceKey C{30007, 300071};

// The suspicious-event records as the shipped policies keep them.
class SuspiciousPolicies : public CNeutralPoolPolicies {
public:
    bool RecordSuspiciousEventDisable(const EVENT_REPORT& report, const EventHandlerRecord& handler) override
    {
        return m_table.RecordSuspiciousEventDisable(report, handler);
    }
    bool IsAllModuleDisableEvent(const EVENT_REPORT& report, const HandlerList* handlers) override
    {
        return m_table.IsAllModuleDisableEvent(report, handlers);
    }
    bool IsSuspiciousEventDisabledForHandler(const EVENT_REPORT& report, const EventHandlerRecord& handler) override
    {
        return m_table.IsSuspiciousEventDisabledForHandler(report, handler);
    }

private:
    CSuspiciousEventDisableTable m_table;
};

class DispatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        VESKSTATUS status = 0;
        pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, &host.table, PoolHooks{});
        ASSERT_EQ(status, VESK_OK);
        impl = pool->Impl();
        FakeHost::Handler() = [this](AskEvent& evt) {
            std::lock_guard guard(lock);
            received.push_back(evt.ullTarget);
            finalIds.push_back(evt.pSysEvent ? evt.pSysEvent->uiFinalEventId : 0);
            const auto it = answers.find(evt.ullTarget);
            return it == answers.end() ? VESK_OK : it->second;
        };
    }
    void TearDown() override { pool.reset(); }

    // Sends the event and waits until the pool is done with it: released, or,
    // for a handler that keeps it (pending), delivered that often and every
    // worker idle again. The keys of the handlers that received it.
    std::vector<uint64_t> Send(EVENT_REPORT* report, size_t keptAfterDeliveries = SIZE_MAX)
    {
        {
            std::lock_guard guard(lock);
            received.clear();
            finalIds.clear();
        }
        AskEvent evt{};
        evt.pEventReport = report;
        evt.uiEventId = EventIdToNotifyId(report->ulEventType);
        EXPECT_TRUE(impl->AddNewEvent(evt));
        for (int i = 0;
             i < 2000 && driver.Entry(report).releases == 0 && !(Received().size() >= keptAfterDeliveries && Idle());
             ++i)
            WaitForSingleObject(GetCurrentThread(), 5);
        return Received();
    }
    bool Idle()
    {
        bool idle = true;
        impl->Contexts().ForEach([&](const WorkerThreadContext& context) { idle = idle && context.nSlotCount == 0; });
        return idle;
    }
    std::vector<uint64_t> Received()
    {
        std::lock_guard guard(lock);
        return received;
    }
    EVENT_REPORT* NewReport(uint32_t type, uint32_t pid)
    {
        reports.push_back(MakeReport(type, true, pid));
        return reports.back().get();
    }
    static uint64_t Key(InterfaceKey key) { return MakeInterfaceKey(key); }

    FakeHost host;
    FakeDriver driver;
    SuspiciousPolicies policies;
    std::unique_ptr<CAdapterEventWorkerThreadPool> pool;
    CAdapterEventWorkerThreadPoolImpl* impl = nullptr;
    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
    std::mutex lock;
    std::vector<uint64_t> received;          // lock
    std::vector<uint32_t> finalIds;          // lock
    std::map<uint64_t, VESKSTATUS> answers;  // changed only while no event is in flight
};

}  // namespace

TEST_F(DispatchTest, AnIntegrationEventReachesOnlyTheHandlersWhoseFiltersItsBitsMeet)
{
    const QXENG_EVENT_SEND_CONFIG2 general1{48, 32, {3, 1, 0, 0, 0x1, 0}, 0, 0};
    const QXENG_EVENT_SEND_CONFIG2 general2{48, 32, {3, 1, 0, 0, 0x2, 0}, 0, 0};
    const QXENG_EVENT_SEND_CONFIG2 special4{48, 32, {3, 1, 0, 0, 0, 0x4}, 0, 0};
    impl->Registrations().RegRawEventsEx(&general1, 1, A);
    impl->Registrations().RegRawEventsEx(&general2, 1, B);
    impl->Registrations().RegRawEventsEx(&special4, 1, C);
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);

    const struct {
        uint64_t general, special;
        std::vector<uint64_t> receivers;
    } cases[] = {{0x2, 0, {Key(B)}}, {0, 0x4, {Key(C)}}, {0x3, 0x4, {Key(A), Key(B), Key(C)}}, {0x8, 0x8, {}}};
    for (const auto& c : cases) {
        EVENT_REPORT* report = NewReport(VESK_EVENT_ID_INTEGRATION, 5);
        report->integration.ulCategory = 3;
        report->integration.ullGeneralFilter = c.general;
        report->integration.ullSpecialFilter = c.special;
        std::vector<uint64_t> got = Send(report);
        std::sort(got.begin(), got.end());
        std::vector<uint64_t> want = c.receivers;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.general << " " << c.special;
        EXPECT_EQ(driver.Entry(report).block, 0u);
        std::lock_guard guard(lock);
        EXPECT_EQ(finalIds, std::vector<uint32_t>(want.size(), 340)) << "each delivery carries the event's internal id";
    }
}

TEST_F(DispatchTest, TheHandlersAnswersMakeOneVerdict)
{
    impl->Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{0, 1}}.data(), 1, A);
    impl->Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{0, 1}}.data(), 1, B);
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);

    // A failed answer denies; a pending one keeps the report away from the pool.
    const struct {
        VESKSTATUS a, b;
        int answers;
        uint32_t block;
    } cases[] = {{VESK_OK, VESK_OK, 1, 0},
                 {VESK_E_VERDICT_BLOCK, VESK_OK, 1, 1},
                 {VESK_E_INVALID_ARG, VESK_OK, 1, 1},
                 {VESK_E_VERDICT_BLOCK, VESK_S_EVENT_PENDING, 0, 0}};
    for (const auto& c : cases) {
        answers = {{Key(A), c.a}, {Key(B), c.b}};
        EVENT_REPORT* report = NewReport(VESK_EVENT_ID_FILEIO, 5);
        report->file.ulAccessType = FILE_ACCESS_PRE_CREATE;
        report->file.ulDesiredAccess = 1;
        EXPECT_EQ(Send(report, c.answers == 0 ? 2 : SIZE_MAX).size(), 2u);
        EXPECT_EQ(driver.Entry(report).answers, c.answers) << c.a << " " << c.b;
        EXPECT_EQ(driver.Entry(report).block, c.block) << c.a << " " << c.b;
        EXPECT_EQ(driver.Entry(report).releases, c.answers) << "a pending report is the handler's to release";
    }
}

TEST_F(DispatchTest, ASuspiciousEventIsDisabledAtTheDriverOnlyOnceEveryHandlerAsked)
{
    impl->Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{117, 1}}.data(), 1, A);
    impl->Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{117, 1}}.data(), 1, B);
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);
    const auto suspicious = [&] {
        EVENT_REPORT* report = NewReport(VESK_EVENT_ID_SUSPICIOUS, 100);
        report->subtyped.ulSubType = 117;
        return report;
    };

    answers = {{Key(A), VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS}};
    EVENT_REPORT* first = suspicious();
    EXPECT_EQ(Send(first).size(), 2u);
    EXPECT_EQ(driver.Entry(first).verdict, 0u) << "B has not asked";

    answers = {{Key(B), VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS}};
    EVENT_REPORT* second = suspicious();
    EXPECT_EQ(Send(second), std::vector<uint64_t>{Key(B)}) << "A asked: its events of this process pass it by";
    EXPECT_EQ(driver.Entry(second).verdict, REPLY_VERDICT_DISABLE);
    EXPECT_EQ(driver.Entry(second).block, 0u);

    answers.clear();
    EVENT_REPORT* third = suspicious();
    EXPECT_EQ(Send(third).size(), 2u) << "the disable answer started the process afresh";
    EXPECT_EQ(driver.Entry(third).verdict, 0u);
}
