// The adapter manager: on-access hooking, admission of driver events and its
// de-initialisation.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AdapterFixture.h"
#include "LogCapture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

using AdapterManagerTest = AdapterFixture;

TEST_F(AdapterManagerTest, EnvelopeOfEachEventClass)
{
    Build();
    ASSERT_EQ(Impl().EnableOnAccess(), VESK_OK);
    EVENT_REPORT report{};
    report.ulSize = 296;
    report.ulEventType = VESK_EVENT_ID_REGISTRY;
    struct Case {
        uint32_t eventClass;
        uint32_t eventId;
        uint32_t mark;
    };
    const Case cases[] = {{1, NOTIFY_ID_EVENT_REGISTRY, 0}, {2, NOTIFY_ID_EVENT_ASK, 9}, {7, 0, 0}};
    for (const Case& c : cases)
        EXPECT_TRUE(Impl().OnSystemEvent(c.eventClass, &report)) << c.eventClass;
    ASSERT_EQ(pool->admitted.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pool->admitted[i].uiEventId, cases[i].eventId);
        EXPECT_EQ(pool->admitted[i].uiAdmissionMark, cases[i].mark);
        EXPECT_EQ(pool->admitted[i].pEventReport, &report);
        EXPECT_EQ(pool->admitted[i].uiReportSize, 296u);
        EXPECT_EQ(pool->admitted[i].pSysEvent, nullptr);
    }
}

// A report that is not there, or an event while hooking is off, never reaches the pool.
TEST_F(AdapterManagerTest, RefusedEventsAreNotTouched)
{
    Build();
    EVENT_REPORT report{};
    EXPECT_FALSE(Impl().OnSystemEvent(1, &report));  // hooking off
    ASSERT_EQ(Impl().EnableOnAccess(), VESK_OK);
    EXPECT_FALSE(Impl().OnSystemEvent(1, nullptr));
    EXPECT_TRUE(pool->admitted.empty());
    pool->queueAnswer = 0;  // a full queue
    EXPECT_FALSE(Impl().OnSystemEvent(1, &report));
}

TEST_F(AdapterManagerTest, EnablingRegistersTheCallbackThenStartsTheFlowOnce)
{
    Build();
    EXPECT_EQ(Impl().EnableOnAccess(), VESK_OK);
    EXPECT_EQ(driver.registered, &TestCallback);
    EXPECT_TRUE(journal.InOrder("register callback", "start flow"));
    EXPECT_EQ(Impl().EnableOnAccess(), VESK_E_ONACCESS_NOT_ENABLED_NOW);
    EXPECT_EQ(journal.Count("start flow"), 1u);
}

TEST_F(AdapterManagerTest, FailedStartOrCrashLeavesHookingOff)
{
    Build();
    driver.startResult = VESK_E_HELPER_CALL_FAILED;
    EXPECT_EQ(Impl().EnableOnAccess(), VESK_E_HELPER_CALL_FAILED);
    EXPECT_FALSE(Impl().OnAccessEnabled());
    driver.startResult = VESK_OK;
    pool->bCrashing = true;
    EXPECT_EQ(Impl().EnableOnAccess(), VESK_E_ONACCESS_NOT_ENABLED_NOW);
    EXPECT_EQ(journal.Count("start flow"), 1u);
}

TEST_F(AdapterManagerTest, DisablingAtShutdownKeepsTheCallbackAndPostsNothing)
{
    Build();
    EXPECT_EQ(Impl().DisableOnAccess(false, false), VESK_E_ONACCESS_NOT_ENABLED);
    ASSERT_EQ(Impl().EnableOnAccess(), VESK_OK);
    EXPECT_EQ(Impl().DisableOnAccess(true, false), VESK_OK);
    EXPECT_EQ(journal.Count("stop flow"), 1u);
    EXPECT_EQ(journal.Count("unregister callback"), 0u);
    EXPECT_EQ(HostStandin_PostedEvents(nullptr, 0), 0u);
}

TEST_F(AdapterManagerTest, DisablingOutsideShutdownUnregistersAndDropsTheCache)
{
    Build();
    ASSERT_EQ(Impl().EnableOnAccess(), VESK_OK);
    EXPECT_EQ(Impl().DisableOnAccess(false, true), VESK_OK);
    EXPECT_EQ(journal.Count("unregister callback"), 1u);
    EXPECT_EQ(HostStandin_PostedEvents(nullptr, 0), 0u);

    ASSERT_EQ(Impl().EnableOnAccess(), VESK_OK);
    driver.unregisterResult = VESK_E_HELPER_CALL_FAILED;
    EXPECT_EQ(Impl().DisableOnAccess(false, false), VESK_E_HELPER_CALL_FAILED);
    uint32_t posted[4] = {};
    ASSERT_EQ(HostStandin_PostedEvents(posted, 4), 2u);
    EXPECT_EQ(posted[0], VESK_EVENT_ID_RTS_CACHE_DROPPED);
    EXPECT_EQ(posted[1], VESK_EVENT_ID_RTS_OFF);
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
}

// Through the dispatcher: a null input disables without keeping the cache.
TEST_F(AdapterManagerTest, DisableCommandWithoutInputDropsTheCache)
{
    Build();
    ASSERT_EQ(Call(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK), VESK_OK);
    EXPECT_EQ(HostStandin_PostedEvents(nullptr, 0), 2u);
}

// De-initialising stops the pool once, in order; a second call (the shut-down
// command after the shut-down monitor) changes nothing.
TEST_F(AdapterManagerTest, DeInitializeStopsThePoolOnce)
{
    Build();
    EXPECT_EQ(manager->DeInitialize(false), 0u);
    EXPECT_EQ(Call(NOTIFY_ID_SHUTDOWN_SYSTEM_HOOK), 0u);
    EXPECT_EQ(journal.Count("end workers"), 1u);
    EXPECT_TRUE(journal.InOrder("end workers", "stop monitor"));
    EXPECT_TRUE(journal.InOrder("stop monitor", "stop workers"));
    EXPECT_TRUE(journal.InOrder("stop workers", "dump busy"));
    EXPECT_EQ(pool->stopsForced, (std::vector<bool>{false, false}));
    const uint64_t sysInfo = MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO);
    EXPECT_EQ(HostStandin_CallCount(sysInfo, SYSINFO_CMD_RESUME_MONITORED_PROCESSES), 1u);
}

// The shut-down command stops the threads by force: a hung handler cannot hold it.
TEST_F(AdapterManagerTest, TheShutdownCommandStopsByForce)
{
    Build();
    EXPECT_EQ(Call(NOTIFY_ID_SHUTDOWN_SYSTEM_HOOK), 0u);
    EXPECT_EQ(pool->stopsForced, (std::vector<bool>{true, true}));
}

TEST_F(AdapterManagerTest, DeInitializeWithoutPoolResumesNothing)
{
    Build(kImpl);
    EXPECT_EQ(manager->DeInitialize(false), 0u);
    const uint64_t sysInfo = MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO);
    EXPECT_EQ(HostStandin_CallCount(sysInfo, SYSINFO_CMD_RESUME_MONITORED_PROCESSES), 0u);
    CSystemAdapterMgr bare(VESK_OK);
    EXPECT_EQ(bare.DeInitialize(true), VESK_E_MANAGER_NOT_INITIALIZED);
    EXPECT_EQ(bare.EnableOnAccess(), VESK_E_MANAGER_NOT_INITIALIZED);
}

// The lines of switching hooking on and off and of the busy-state query, each
// with its level, one step after the other on one interface object.
TEST_F(AdapterManagerTest, HookingAndBusyStateLinesAndTheirLevels)
{
    Build();
    LogCapture log(1);
    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<std::pair<std::wstring, uint32_t>> lines;  // each written once, at this level
    };
    const Step steps[] = {
        {"start refused",
         [&] {
             driver.startResult = 0xE0FF0044;
             Call(NOTIFY_ID_READY_INITIALIZE);
         },
         {{L"IsCrashed(): 0", 2},
          {L"Failed to enable system hooking functionality! asStatus = 0xe0ff0044", 5},
          {L"Enable on-access failed, return code=e0ff0044\n", 5}}},
        {"enabled",
         [&] {
             driver.startResult = VESK_OK;
             Call(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK);
         },
         {{L"IsCrashed(): 0", 2}, {L"Enable system hooking functionality", 2}}},
        {"disabled",
         [&] { Call(NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK); },
         {{L"Disable system hooking functionality", 2}}},
        {"disable refused",
         [&] {
             Call(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK);
             driver.unregisterResult = 0xE0FF0044;
             Call(NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK);
         },
         {{L"Failed to disable system hooking functionality! asStatus = 0xe0030002", 5}}},
        {"crashing",
         [&] {
             pool->bCrashing = true;
             Call(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK);
         },
         {{L"IsCrashed(): 1", 2}}},
        {"no output", [&] { Call(NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE); }, {{L"pOutput is NULL", 5}}},
    };
    for (const Step& step : steps) {
        log.Clear();
        step.run();
        for (const auto& [text, level] : step.lines) {
            std::vector<uint32_t> levels;
            for (const CapturedLine& line : log.Lines())
                if (line.text.find(text) != std::wstring::npos)
                    levels.push_back(line.level);
            EXPECT_EQ(levels, std::vector<uint32_t>{level}) << step.name << ": " << testing::PrintToString(text);
        }
    }
}

}  // namespace
