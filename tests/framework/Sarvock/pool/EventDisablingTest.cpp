// Suspicious events disabled per process and handler, and the integration
// events that configuration switches off.
#include <gtest/gtest.h>

#include "FakeDriver.h"
#include "IntegrationEventDisable.h"
#include "LogCapture.h"
#include "SuspiciousEventDisableTable.h"
#include "VeskEventIds.h"

namespace {

EVENT_REPORT Event(uint32_t eventClass, uint32_t pid)
{
    EVENT_REPORT event{};
    event.ulEventType = eventClass;
    event.ulProcessId = pid;
    return event;
}

EventHandlerRecord Handler(uint32_t module, uint32_t interfaceId)
{
    return EventHandlerRecord{module, interfaceId, 1, 0, {}};
}

QXENG_EVENT_SEND_CONFIG2 Integration(uint32_t id, uint64_t special)
{
    return QXENG_EVENT_SEND_CONFIG2{48, 32, {id, 1, 0, 0, 0, special}, 0, 0};
}

}  // namespace

TEST(SuspiciousEventDisable, EveryHandlerMustAskBeforeTheDriverIsTold)
{
    CSuspiciousEventDisableTable table;
    const HandlerList handlers{Handler(10, 101), Handler(11, 111)};
    const EVENT_REPORT suspicious = Event(VESK_EVENT_ID_SUSPICIOUS, 100);
    const EVENT_REPORT otherProcess = Event(VESK_EVENT_ID_SUSPICIOUS, 200);

    EXPECT_TRUE(table.RecordSuspiciousEventDisable(suspicious, handlers[0]));
    EXPECT_TRUE(table.IsSuspiciousEventDisabledForHandler(suspicious, handlers[0]));
    EXPECT_FALSE(table.IsSuspiciousEventDisabledForHandler(suspicious, handlers[1]));
    EXPECT_FALSE(table.IsSuspiciousEventDisabledForHandler(otherProcess, handlers[0]));
    EXPECT_FALSE(table.IsAllModuleDisableEvent(suspicious, &handlers)) << "B has not asked";
    EXPECT_TRUE(table.IsSuspiciousEventDisabledForHandler(suspicious, handlers[0])) << "the record stays";

    EXPECT_TRUE(table.RecordSuspiciousEventDisable(suspicious, handlers[1]));
    EXPECT_TRUE(table.IsAllModuleDisableEvent(suspicious, &handlers));
    // The disable answer starts the process afresh: both receive its next event.
    EXPECT_FALSE(table.IsSuspiciousEventDisabledForHandler(suspicious, handlers[0]));
    EXPECT_FALSE(table.IsSuspiciousEventDisabledForHandler(suspicious, handlers[1]));
    EXPECT_FALSE(table.IsAllModuleDisableEvent(suspicious, &handlers));
}

TEST(SuspiciousEventDisable, AnEndedProcessLeavesNoRecordForTheNextProcessWithItsId)
{
    CSuspiciousEventDisableTable table;
    const EventHandlerRecord handler = Handler(10, 101);
    const EVENT_REPORT ended = Event(VESK_EVENT_ID_SUSPICIOUS, 100);
    const EVENT_REPORT running = Event(VESK_EVENT_ID_SUSPICIOUS, 200);
    table.RecordSuspiciousEventDisable(ended, handler);
    table.RecordSuspiciousEventDisable(running, handler);
    table.ForgetProcess(100);
    EXPECT_FALSE(table.IsSuspiciousEventDisabledForHandler(ended, handler));
    EXPECT_TRUE(table.IsSuspiciousEventDisabledForHandler(running, handler));
}

TEST(SuspiciousEventDisable, OnlySuspiciousEventsAreRecordedOrPassedBy)
{
    LogCapture log(1);
    CSuspiciousEventDisableTable table;
    const EventHandlerRecord handler = Handler(10, 101);
    const HandlerList handlers{handler};
    const EVENT_REPORT file = Event(VESK_EVENT_ID_FILEIO, 100);
    EXPECT_FALSE(table.RecordSuspiciousEventDisable(file, handler));
    const EVENT_REPORT suspicious = Event(VESK_EVENT_ID_SUSPICIOUS, 100);
    EXPECT_FALSE(table.IsAllModuleDisableEvent(suspicious, &handlers)) << "nothing was recorded";
    table.RecordSuspiciousEventDisable(suspicious, handler);
    EXPECT_FALSE(table.IsSuspiciousEventDisabledForHandler(file, handler));
    EXPECT_FALSE(table.IsAllModuleDisableEvent(file, &handlers));
    EXPECT_FALSE(table.IsAllModuleDisableEvent(suspicious, nullptr));
    EXPECT_TRUE(log.Contains(L"IsAllModuleDisableEvent pEventHandlers = NULL no one reg suspicious event"));
}

TEST(IntegrationEventDisable, ListsAreAcceptedOrRefusedWhole)
{
    LogCapture log(1);
    struct Case {
        const wchar_t* list;
        bool accepted;
        size_t count;
    };
    const Case cases[] = {
        {L"3:0,7:0", true, 2},       {L",3:0,,", true, 1}, {L"", true, 0},           {L"3:1", false, 0},
        {L"40:0", false, 0},         {L"3", false, 0},     {L"3:0,x:0", false, 0},   {L"3:0:0", false, 0},
        {L"4294967299:0", false, 0}, {L"-3:0", false, 0},  {L"35:0,36:0", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<VESK_SysEventInfoEx> items{{99, 1, 0, 0, 0, 0}};
        EXPECT_EQ(ParseIntegrationDisableList(c.list, items), c.accepted) << c.list;
        EXPECT_EQ(items.size(), c.count) << c.list;
    }
    EXPECT_TRUE(log.Contains(L"Invalid config : 3"));
}

TEST(IntegrationEventDisable, TheDriverSendingFollowsTheSwitches)
{
    FakeDriver driver;
    CRegistrationTable table(driver, nullptr);
    const QXENG_EVENT_SEND_CONFIG2 configs[] = {Integration(3, 0x4), Integration(7, 0x8)};
    table.RegRawEventsEx(configs, 2, {500, 5001});
    driver.sendConfigs2.clear();

    EXPECT_EQ(DisableDornIntegrationEvent(table, L"3:0,7:0,9:0"), VESK_OK);
    EXPECT_FALSE(table.IntegrationConfig(3).bEnabled);
    EXPECT_FALSE(table.IntegrationConfig(9).bEnabled);
    ASSERT_EQ(driver.sendConfigs2.size(), 2u) << "9 has no handler, so no sending to switch";
    EXPECT_EQ(driver.sendConfigs2[0].uiId, 3u);
    EXPECT_EQ(driver.sendConfigs2[0].ullSpecialFilter, 0u);
    EXPECT_EQ(driver.sendConfigs2[1].uiId, 7u);
    driver.sendConfigs2.clear();

    EXPECT_EQ(DisableDornIntegrationEvent(table, L"3:0"), VESK_OK);
    ASSERT_EQ(driver.sendConfigs2.size(), 1u) << "3 stays off unchanged";
    EXPECT_EQ(driver.sendConfigs2[0].uiId, 7u);
    EXPECT_EQ(driver.sendConfigs2[0].ullSpecialFilter, 0x8u) << "switched on with its handler's filters";
    EXPECT_TRUE(table.IntegrationConfig(7).bEnabled);
    driver.sendConfigs2.clear();

    EXPECT_EQ(DisableDornIntegrationEvent(table, L"7:0,3:1"), VESK_E_INVALID_ARG);
    EXPECT_TRUE(driver.sendConfigs2.empty());
    EXPECT_FALSE(table.IntegrationConfig(3).bEnabled) << "a refused list changes nothing";
    EXPECT_TRUE(table.IntegrationConfig(7).bEnabled);

    EXPECT_EQ(DisableDornIntegrationEvent(table, L""), VESK_OK);
    EXPECT_TRUE(table.IntegrationConfig(3).bEnabled) << "an empty list switches every event on";
    ASSERT_EQ(driver.sendConfigs2.size(), 1u);
    EXPECT_EQ(driver.sendConfigs2[0].ullSpecialFilter, 0x4u);

    // A handler registered while its event is off is not sent until it is on again.
    DisableDornIntegrationEvent(table, L"12:0");
    driver.sendConfigs2.clear();
    const QXENG_EVENT_SEND_CONFIG2 late = Integration(12, 0x10);
    table.RegRawEventsEx(&late, 1, {500, 5001});
    EXPECT_TRUE(driver.sendConfigs2.empty());
}
