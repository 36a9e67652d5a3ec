// The event-type switches and the disabled driver-event list, as the driver sees them.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EventTypeSwitches.h"
#include "RegistrationTable.h"
#include "FakePorts.h"
#include "LogCapture.h"

namespace {

using Sent = std::vector<std::pair<uint32_t, uint32_t>>;  // {type, mode}

Sent SentBy(FakeDriver& driver)
{
    Sent sent;
    for (const EventSendConfig& c : driver.sent) {
        EXPECT_EQ(c.uiReserved, 0u);
        sent.emplace_back(c.uiEventType, c.uiSendMode);
    }
    driver.sent.clear();
    return sent;
}

struct ParseCase {
    const wchar_t* list;
    bool bValid;
    std::set<int32_t> types;
};

TEST(DisabledDornEventListTest, ParsesItemsAndRefusesBadOnes)
{
    const ParseCase cases[] = {
        {L"4,8", true, {4, 8}},
        {L"", true, {}},
        {L"4,", true, {4}},
        {L"4, 8 ,8", true, {4, 8}},  // a leading blank is skipped, a trailing one ends the number
        {L"+7,0335", true, {7, 335}},
        {L"400,5", true, {5}},      // out of the driver's range: left out
        {L"336,-5,-0", true, {0}},  // a negative type is as far out as 336
        {L"-2147483648", true, {}},
        {L"4,,8", false, {}},  // an empty item has no digit
        {L",4", false, {}},
        {L"4,x", false, {}},
        {L"2147483648", false, {}},  // does not fit
        {L"99999999999999999999", false, {}},
        {L" - 5", false, {}},
    };
    for (const ParseCase& c : cases) {
        std::set<int32_t> types;
        EXPECT_EQ(ParseDisabledDornEventList(c.list, types), c.bValid) << c.list;
        if (c.bValid)
            EXPECT_EQ(types, c.types) << c.list;
    }
}

TEST(DisabledDornEventListTest, NegativeTypeIsLoggedAndSkipped)
{
    LogCapture log;
    std::set<int32_t> types;
    ASSERT_TRUE(ParseDisabledDornEventList(L"-5,6", types));
    EXPECT_EQ(types, std::set<int32_t>{6});
    EXPECT_TRUE(log.Contains(L"Dorn event id is not valid in VESK_CFG_BRASK_ADPT_DISABLE_DORN_EVENT. id = "));
}

class EventTypeSwitchesTest : public testing::Test {
protected:
    Journal journal;
    FakeDriver driver{journal};
    CEventTypeSwitches switches{&driver};
};

TEST_F(EventTypeSwitchesTest, ListChangesReEnableWhatLeftAndDisableTheRest)
{
    switches.DisableDornEventInList(L"4,15");
    EXPECT_EQ(SentBy(driver), (Sent{{4, 0}, {15, 0}}));

    switches.DisableDornEventInList(L"4,8");
    EXPECT_EQ(SentBy(driver), (Sent{{15, 1}, {4, 0}, {8, 0}}));
    EXPECT_TRUE(switches.IsDisabled(8));
    EXPECT_FALSE(switches.IsDisabled(15));

    // An invalid list changes nothing, at the driver or in the set.
    LogCapture log;
    switches.DisableDornEventInList(L"4,,9");
    EXPECT_TRUE(SentBy(driver).empty());
    EXPECT_TRUE(log.Contains(L"Get DisableDornEventList failed. List = 4,,9"));
    EXPECT_TRUE(switches.IsDisabled(4));
    EXPECT_FALSE(switches.IsDisabled(9));

    switches.DisableDornEventInList(L"");
    EXPECT_EQ(SentBy(driver), (Sent{{4, 1}, {8, 1}}));
    EXPECT_FALSE(switches.IsDisabled(4));
}

// A registration whose type is not disabled yet turns it on; a list that
// disables it may arrive at the same moment. The list is sent while the
// registration's send is held: it must come after that send, or the type the
// list disables stays on.
TEST_F(EventTypeSwitchesTest, AListThatArrivesDuringARegistrationIsNotUndoneByIt)
{
    // The pool's way to the driver, into the same ledger, in order.
    struct SameDriver final : IPoolDriver {
        FakeDriver& driver;
        CEventTypeSwitches& switches;
        std::mutex lock;
        bool listSentMeanwhile = false;
        SameDriver(FakeDriver& d, CEventTypeSwitches& s) : driver(d), switches(s) {}
        bool ReplyEventReport(EVENT_REPORT*, uint32_t) noexcept override { return true; }
        bool ReplyEventReportEx(EVENT_REPORT*, uint32_t, const EventReplyRecord*) noexcept override { return true; }
        void ReleaseEventReport(EVENT_REPORT*) noexcept override {}
        VESKSTATUS CheckEventValid(EVENT_REPORT*) noexcept override { return VESK_OK; }
        VESKSTATUS SetEventSendConfig(const EventSendConfig& config) noexcept override
        {
            // Bounded: the list is expected to wait for this send to end.
            std::thread list([this] { switches.DisableDornEventInList(L"8"); });
            for (int i = 0; i < 60 && !listSentMeanwhile; ++i) {
                Sleep(5);
                std::lock_guard guard(lock);
                listSentMeanwhile = !driver.sent.empty();
            }
            {
                std::lock_guard guard(lock);
                driver.sent.push_back(config);
            }
            list.detach();
            return VESK_OK;
        }
        VESKSTATUS SetEventSendConfig2(const VESK_SysEventInfoEx&) noexcept override { return VESK_OK; }
        VESKSTATUS DumpExploitProcess(uint64_t, const std::wstring&) noexcept override { return VESK_OK; }
    } pool{driver, switches};
    CRegistrationTable table(pool, [this](uint32_t type, const std::function<void()>& whileEnabled) {
        return switches.RunIfEnabled(type, whileEnabled);
    });
    const VESK_SysEventInfo info[] = {{8, 0}};
    table.RegRawEvents(0, info, 1, InterfaceKey{7, 70});
    for (int i = 0; i < 2000 && !switches.IsDisabled(8); ++i)
        Sleep(5);
    ASSERT_TRUE(switches.IsDisabled(8));
    EXPECT_FALSE(pool.listSentMeanwhile);
    EXPECT_EQ(SentBy(driver), (Sent{{8, 1}, {8, 0}})) << "the disabled type is left on";
}

TEST_F(EventTypeSwitchesTest, GroupsAreSentWhole)
{
    switches.DisableDornEventInList(L"104");  // 0x68, of the anti-exploit group
    SentBy(driver);
    switches.EnableAntiExploitEvent(false);
    const Sent off = SentBy(driver);
    ASSERT_EQ(off.size(), std::size(kAntiExploitTypes));
    for (size_t i = 0; i < off.size(); ++i)
        EXPECT_EQ(off[i], std::make_pair(kAntiExploitTypes[i], 0u));

    switches.EnableSuspiciousEvent(true);
    switches.EnableSuspiciousFilelessEvent(false);
    EXPECT_EQ(SentBy(driver), (Sent{{0x75, 1}, {0x11B, 0}}));
}

}  // namespace
