// What the plug-in tells the driver library and the hooking component, through
// the exports: the crash-loop prevention's switches and reset period, the
// file-operation side's initialisation and de-initialisation, a backup read
// that the library ends early, and protected items by their stated length.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "PassThroughRecords.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kBlpEnable = 0x05710008;
constexpr ConfigId kBlpAutoResetSeconds = 0x0577000A;
constexpr ConfigId kOskSwitch = 0x0571000C;
constexpr ConfigId kDornSwitch = 0x0571000F;
constexpr ConfigId kRcmFunction = 0x0021000C;
constexpr uint32_t kOskSetSwitch = 0x24400010;
constexpr uint32_t kResetTask = 24141;

// The hooking component: keeps the u32 each call carries.
struct HookingComponent {
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // function id, value (0 when none)

    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void*)
    {
        auto& self = *static_cast<HookingComponent*>(context);
        std::lock_guard guard(self.lock);
        self.calls.emplace_back(functionId, in ? *static_cast<const uint32_t*>(in) : 0);
        return VESK_OK;
    }
    std::vector<uint32_t> Values(uint32_t functionId)
    {
        std::lock_guard guard(lock);
        std::vector<uint32_t> values;
        for (const auto& [id, value] : calls)
            if (id == functionId)
                values.push_back(value);
        return values;
    }
    void Clear()
    {
        std::lock_guard guard(lock);
        calls.clear();
    }
};

class DriverContract : public testing::Test {
protected:
    // `prepare` runs on the reset host and driver, before the plug-in loads.
    void Start(const std::map<ConfigId, ConfigStandinValue>& settings, const std::function<void()>& prepare = {})
    {
        const std::wstring failed = StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
            repository.Install();
            for (const ConfigId id : {0x02820008u, 0x02820009u, 0x0282000Au})  // the trusted and skipped lists
                repository.Set(id, std::wstring(L""));
            for (const auto& [id, value] : settings)
                repository.Set(id, value);
            HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_QXOSK_ADAPTER), HookingComponent::Call, &hooking);
            if (prepare)
                prepare();
        });
        ASSERT_TRUE(failed.empty()) << Narrow(failed);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override
    {
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
    }
    VESKSTATUS Call(uint32_t functionId, void* in, void* out = nullptr)
    {
        return plugin.pfCallFunc(object, functionId, in, out);
    }
    // The change's own answer is that of its self-protection setting.
    void Change(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        EventNotifyRecord record{};
        record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
        record.hEvent = message.Handle();
        Call(NOTIFY_ID_DISPATCH_EVENT, &record);
    }
    static uint32_t DriverBlpSwitch()
    {
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        return blp.uiEnable;
    }
    static std::vector<int64_t> ResetTaskDueTimes()
    {
        StandinTask tasks[16] = {};
        const uint32_t count = HostStandin_PendingTasks(tasks, 16);
        std::vector<int64_t> due;
        for (uint32_t i = 0; i < count && i < 16; ++i)
            if (tasks[i].uiTaskId == kResetTask)
                due.push_back(tasks[i].llDueTime);
        return due;
    }

    CConfigRepositoryStandin repository;
    HookingComponent hooking;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

// Each component gets the prevention's switch and its own: the module switches
// differ, so each reaches the component it names. A change carries them the
// same way.
TEST_F(DriverContract, EachComponentGetsThePreventionSwitchAndItsOwn)
{
    struct Row {
        uint32_t enable, oskSwitch, dornSwitch;
        uint32_t oskSent, driverSent;
    } const rows[] = {
        {1, 1, 0, 1, 0},
        {1, 0, 1, 0, 1},
        {0, 1, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.enable << row.oskSwitch << row.dornSwitch);
        hooking.Clear();
        Start({{kBlpEnable, row.enable}, {kOskSwitch, row.oskSwitch}, {kDornSwitch, row.dornSwitch}});
        EXPECT_EQ(hooking.Values(kOskSetSwitch), std::vector<uint32_t>{row.oskSent});
        EXPECT_EQ(DriverBlpSwitch(), row.driverSent);
        if (row.enable) {
            hooking.Clear();
            Change({{kOskSwitch, row.dornSwitch}, {kDornSwitch, row.oskSwitch}});
            EXPECT_EQ(hooking.Values(kOskSetSwitch), std::vector<uint32_t>{row.driverSent});
            EXPECT_EQ(DriverBlpSwitch(), row.oskSent);
        }
        StopDemoPlugin(plugin);
    }
}

// A change of the reset period alone schedules the reset with the new period.
TEST_F(DriverContract, ANewResetPeriodAloneIsScheduled)
{
    Start({{kBlpEnable, 1u}, {kBlpAutoResetSeconds, 600u}});
    ASSERT_EQ(ResetTaskDueTimes(), std::vector<int64_t>{-6000000000LL});
    Change({{kBlpAutoResetSeconds, 900u}});
    EXPECT_EQ(ResetTaskDueTimes(), (std::vector<int64_t>{-6000000000LL, -9000000000LL}));
}

// A device that asks for reinitialisation is tried again a second later; the
// side is de-initialised at shut-down unless its initialisation failed, and
// also when the configuration switched it off.
TEST_F(DriverContract, TheFileOperationSideIsRetriedAndDeInitialisedUnlessItFailed)
{
    struct Row {
        const char* name;
        uint32_t initializeError;  // of the first attempt; 0 none
        bool switchedOn;
        VESKSTATUS copy;  // of the table another plug-in asks for
        uint32_t initializeCalls, deinitializeCalls;
    } const rows[] = {
        {"ready after one retry", 1164, true, VESK_OK, 2, 1},
        {"switched off", 0, false, 0xE003005D, 1, 1},
        {"stop mode", 629, true, 0xE0030055, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start({{kRcmFunction, row.switchedOn}}, [&] {
            if (row.initializeError)
                QxStandin_SetFailure("InitializeTAPI", row.initializeError, 1);
        });
        RCM_API_TABLE table{};
        table.uiVersion = 104;
        table.uiMinorVersion = 64;
        EXPECT_EQ(Call(CMD_COPY_RCM_DATA, nullptr, &table), row.copy);
        EXPECT_EQ(QxStandin_CallCount("InitializeTAPI"), row.initializeCalls);
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CallCount("DeInitializeTAPI"), row.deinitializeCalls);
    }
}

// A library that gives fewer bytes than asked before the backup's end ends the
// read on the host thread with what it gave.
TEST_F(DriverContract, ABackupReadThatComesBackShortEndsThere)
{
    Start({});
    QxStandin_SetBackup(1000, 0);
    QxStandin_SetBackupShortRead(0, 1);
    BackupReadFileInParam in{{1000, 1, 2, 3}, 0, 600, 600};
    std::vector<uint8_t> buffer(600);
    BackupReadFileOutParam out{buffer.data(), 7};
    EXPECT_EQ(Call(NOTIFY_ID_BACKUP_READ_FILE, &in, &out), VESK_OK);
    EXPECT_EQ(out.ulBytesRead, 0u);
    EXPECT_EQ(QxStandin_BackupCallCount(), 1u);
}

// The driver protects the characters an item states: a leading part of the
// string goes through; none, or more than the string has, refuses the list.
TEST_F(DriverContract, AProtectedItemIsTheLeadingPartItsLengthStates)
{
    Start({});
    const std::wstring path = L"C:\\Work\\Keep\\notes.txt";
    auto send = [&](uint32_t length) {
        std::vector<uint64_t> storage((ProtectedItemListSize(1) + 7) / 8, 0);
        auto* list = reinterpret_cast<ProtectedItemList*>(storage.data());
        list->Count = 1;
        list->Items[0].Type = PROTECTED_ITEM_FILE_PATH;
        list->Items[0].pwszPath = path.c_str();
        list->Items[0].PathLength = length;
        list->Items[0].Flags = 1;
        return Call(NOTIFY_ID_ADD_PROTECTED_ITEMS, list);
    };
    const uint32_t before = QxStandin_ProtectedItemCount();
    EXPECT_EQ(send(0), 0xE0FF0007);
    EXPECT_EQ(send(static_cast<uint32_t>(path.size()) + 1), 0xE0FF0007);
    EXPECT_EQ(QxStandin_ProtectedItemCount(), before);
    EXPECT_EQ(send(12), VESK_OK);
    EXPECT_TRUE(QxStandin_IsProtectedPath(PROTECTED_ITEM_FILE_PATH, L"C:\\Work\\Keep"));
    EXPECT_FALSE(QxStandin_IsProtectedPath(PROTECTED_ITEM_FILE_PATH, path.c_str()));
}

}  // namespace
