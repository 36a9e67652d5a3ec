#include <gtest/gtest.h>

#include "FakeDriver.h"
#include "RegistrationTable.h"

namespace {

constexpr InterfaceKey A{10, 100};
constexpr InterfaceKey B{11, 110};
constexpr InterfaceKey C{12, 120};

QXENG_EVENT_SEND_CONFIG2 Integration(uint32_t id, uint32_t flags, uint64_t general)
{
    return QXENG_EVENT_SEND_CONFIG2{48, 32, {id, 1, flags, 0, general, 0}, 0, 0};
}

}  // namespace

TEST(RegistrationTable, CountsRepeatedRegistrationsAndSwitchesTheDriverAtFirstAndLast)
{
    FakeDriver driver;
    CRegistrationTable table(driver, nullptr);
    const VESK_SysEventInfo file{0, 5};
    const VESK_SysEventInfo three{3, 5};
    table.RegRawEvents(0, &file, 1, A);
    table.RegRawEvents(0, &file, 1, A);
    table.RegRawEvents(0, &three, 1, A);
    ASSERT_EQ(driver.sendConfigs.size(), 2u);
    EXPECT_EQ(driver.sendConfigs[0].uiSendMode, EVENT_SEND_ON);
    EXPECT_EQ(driver.sendConfigs[1].uiSendMode, EVENT_SEND_ON_TYPE3);
    ASSERT_EQ(table.Snapshot()->Handlers(0)->size(), 1u);
    EXPECT_EQ(table.Snapshot()->Handlers(0)->front().uiRegistrationCount, 2u);

    table.UnregRawEvents(0, &file, 1, A);
    EXPECT_TRUE(table.Snapshot()->Handlers(0));
    table.UnregRawEvents(0, &file, 1, A);
    EXPECT_FALSE(table.Snapshot()->Handlers(0));
    EXPECT_EQ(driver.sendConfigs.back().uiEventType, 0u);
    EXPECT_EQ(driver.sendConfigs.back().uiSendMode, EVENT_SEND_OFF);
}

TEST(RegistrationTable, ServesHigherPrioritiesFirstAndEqualOnesInRegistrationOrder)
{
    FakeDriver driver;
    CRegistrationTable table(driver, nullptr);
    table.RegRawEvents(0, std::array{VESK_SysEventInfo{26, 5}}.data(), 1, A);
    table.RegRawEvents(0, std::array{VESK_SysEventInfo{26, 0xFFFFFFFF}}.data(), 1, B);
    table.RegRawEvents(0, std::array{VESK_SysEventInfo{26, 5}}.data(), 1, C);
    const HandlerList& list = *table.Snapshot()->Handlers(26);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].uiModuleId, B.uiModuleId);
    EXPECT_EQ(list[1].uiModuleId, A.uiModuleId);
    EXPECT_EQ(list[2].uiModuleId, C.uiModuleId);
}

TEST(RegistrationTable, RefusesInvalidAndDisabledTypesAndUnsupportedIntegrationEvents)
{
    FakeDriver driver;
    CRegistrationTable table(driver, [](uint32_t type, const std::function<void()>& whileEnabled) {
        if (type == 8)
            return true;
        whileEnabled();
        return false;
    });
    const VESK_SysEventInfo infos[] = {{336, 0}, {8, 0}, {10, 0}};
    table.RegRawEvents(0, infos, 3, A);
    EXPECT_FALSE(table.Snapshot()->Handlers(8));
    EXPECT_TRUE(table.Snapshot()->Handlers(10));
    const auto refused = Integration(25, 1, 1);
    table.RegRawEventsEx(&refused, 1, A);
    EXPECT_FALSE(table.Snapshot()->Handlers(362));
    std::shared_ptr<const CHandlerSnapshot> snapshot;
    uint32_t version = 0;
    EXPECT_FALSE(table.GetEventHandlers(336, snapshot, version));
    EXPECT_FALSE(table.GetEventHandlers(373, snapshot, version));
}

TEST(RegistrationTable, IntegrationFiltersAreMergedAndWithdrawn)
{
    FakeDriver driver;
    CRegistrationTable table(driver, nullptr);
    const auto first = Integration(25, 0, 1);
    const auto second = Integration(25, 0, 2);
    table.RegRawEventsEx(&first, 1, A);
    table.RegRawEventsEx(&second, 1, B);
    EXPECT_TRUE(table.Snapshot()->Handlers(362));
    EXPECT_EQ(table.IntegrationConfig(25).info.ullGeneralFilter, 3u);
    table.UnregRawEventsEx(&second, 1, B);
    EXPECT_EQ(table.IntegrationConfig(25).info.ullGeneralFilter, 1u);
    EXPECT_EQ(driver.sendConfigs2.back().ullGeneralFilter, 1u);
    table.UnregRawEventsEx(&first, 1, A);
    EXPECT_EQ(driver.sendConfigs2.back().ullGeneralFilter, 0u);
    EXPECT_FALSE(table.Snapshot()->Handlers(362));

    // The last handler's withdrawal resets the driver's filters also while the
    // event is switched off by configuration.
    const auto disabled = Integration(26, 0, 4);
    table.RegRawEventsEx(&disabled, 1, A);
    table.SetDisabledIntegrationEvents({{26, 1, 0, 0, 0, 0}});
    driver.sendConfigs2.clear();
    table.UnregRawEventsEx(&disabled, 1, A);
    ASSERT_EQ(driver.sendConfigs2.size(), 1u);
    EXPECT_EQ(driver.sendConfigs2[0].uiId, 26u);
    EXPECT_EQ(driver.sendConfigs2[0].uiVersion, 1u);
    EXPECT_EQ(driver.sendConfigs2[0].ullGeneralFilter, 0u);
    EXPECT_EQ(driver.sendConfigs2[0].ullSpecialFilter, 0u);
}

TEST(RegistrationTable, AReturnedRegistrationIsSeenByAWorkerHoldingAnOldSnapshot)
{
    FakeDriver driver;
    CRegistrationTable table(driver, nullptr);
    std::shared_ptr<const CHandlerSnapshot> snapshot;
    uint32_t version = 0;
    EXPECT_FALSE(table.GetEventHandlers(4, snapshot, version));
    table.RegRawEvents(0, std::array{VESK_SysEventInfo{4, 1}}.data(), 1, A);
    const HandlerList* handlers = table.GetEventHandlers(4, snapshot, version);
    ASSERT_TRUE(handlers);
    EXPECT_EQ(handlers->front().uiModuleId, A.uiModuleId);
    uint32_t priority = 0;
    EXPECT_TRUE(table.FindPriority(4, A, &priority));
    EXPECT_EQ(priority, 1u);
}
