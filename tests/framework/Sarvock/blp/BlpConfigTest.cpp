// The manager's settings as the configuration delivers them: read at the load,
// and re-applied from a change message only as far as it altered them.
#include "BlpTestSupport.h"
#include "ConfigBatchCommands.h"

namespace {

constexpr ConfigId kEnable = 0x05710008;
constexpr ConfigId kAutoResetSeconds = 0x0577000A;
constexpr ConfigId kResetTimestamp = 0x05720009;
constexpr ConfigId kOskSwitch = 0x0571000C;
constexpr ConfigId kOskThreshold = 0x0577000B;
constexpr ConfigId kDornSwitch = 0x0571000F;
constexpr ConfigId kDornThreshold = 0x0577000E;
constexpr ConfigId kDornAutoResetSeconds = 0x05770010;
constexpr wchar_t kSetSettingLine[] = L"BLPManager::SetSetting: BLP setting: ";
constexpr uint32_t kOskSetThreshold = 0x2440000F;
constexpr uint32_t kOskSetSwitch = 0x24400010;

class BlpConfigTest : public BlpTest {
protected:
    static QxStandinBlpState Driver()
    {
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        return blp;
    }
    size_t OskThresholdCalls() const { return OskValues(kOskSetThreshold).size(); }
    // The values the hooking component received with one function, in order.
    std::vector<uint32_t> OskValues(uint32_t function) const
    {
        std::vector<uint32_t> values;
        for (const auto& [called, value] : m_host.oskCalls)
            if (called == function)
                values.push_back(value);
        return values;
    }
    // A configuration-change message carrying these values.
    static void Change(BLPManager& manager, const std::map<ConfigId, std::variant<uint32_t, std::wstring>>& values)
    {
        CConfigBatchCommands batch;
        for (const auto& [id, value] : values) {
            auto command = std::make_shared<CConfigCommand>(1, id);
            std::visit([&command](const auto& v) { command->SetValue(v); }, value);
            batch.Impl()->AddCommand(command);
        }
        VESK_DataHandleWrapper message;
        ASSERT_TRUE(Succeeded(batch.PutToMessage(message)));
        manager.SystemConfigChange(message);
    }
};

TEST_F(BlpConfigTest, LoadAppliesTheConfiguredSettingsAndSchedulesTheReset)
{
    m_host.config = {{kEnable, 1u},        {kAutoResetSeconds, 600u},      {kDornSwitch, 1u},
                     {kDornThreshold, 5u}, {kDornAutoResetSeconds, 1200u}, {kOskSwitch, 1u},
                     {kOskThreshold, 7u}};
    auto manager = NewManager();
    manager->LoadSystemConfig();

    EXPECT_EQ(manager->Settings().Enable, 1u);
    ASSERT_EQ(m_host.tasks.size(), 1u);
    EXPECT_EQ(m_host.tasks[0].uiTaskId, 24141u);
    EXPECT_EQ(m_host.tasks[0].llDueTime, -6000000000LL);
    const QxStandinBlpState driver = Driver();
    EXPECT_EQ(driver.uiEnable, 1u);
    EXPECT_EQ(driver.uiThreshold, 5u);
    EXPECT_EQ(driver.uiSeconds, 1200u);
    EXPECT_EQ(driver.uiFailureCountResets, 0u) << "BLP on without a timestamp resets nothing";
    EXPECT_EQ(m_host.oskCalls.back(), (std::pair<uint32_t, uint32_t>{0x24400011, 600}));
    EXPECT_EQ(OskThresholdCalls(), 1u);

    // Without a period, or with BLP off, nothing is scheduled.
    for (const auto& [enable, seconds] : {std::pair{1u, 0u}, std::pair{0u, 600u}}) {
        m_host.tasks.clear();
        m_host.config[kEnable] = enable;
        m_host.config[kAutoResetSeconds] = seconds;
        NewManager()->LoadSystemConfig();
        EXPECT_TRUE(m_host.tasks.empty()) << enable << " " << seconds;
    }
}

TEST_F(BlpConfigTest, AChangeReappliesOnlyWhatItAltered)
{
    auto manager = NewManager();
    Change(*manager, {{kEnable, 1u}, {kAutoResetSeconds, 600u}});
    EXPECT_EQ(manager->Settings().Enable, 1u);
    EXPECT_EQ(m_log.Count(kSetSettingLine), 1u);
    ASSERT_EQ(m_host.tasks.size(), 1u) << "switching BLP on schedules the reset";

    // Only one module's threshold: that module alone, no SetSetting, no task.
    const size_t oskThresholds = OskThresholdCalls();
    Change(*manager, {{kDornThreshold, 9u}});
    EXPECT_EQ(Driver().uiThreshold, 9u);
    EXPECT_EQ(OskThresholdCalls(), oskThresholds);
    EXPECT_EQ(m_log.Count(kSetSettingLine), 1u);
    EXPECT_EQ(m_host.tasks.size(), 1u);

    // Only a new timestamp: the modules are rebuilt, all counts reset once and
    // both modules get their settings again; the period did not change.
    const uint32_t resets = Driver().uiFailureCountResets;
    Change(*manager, {{kResetTimestamp, std::wstring(L"T9")}});
    EXPECT_EQ(m_log.Count(kSetSettingLine), 2u);
    EXPECT_EQ(Driver().uiFailureCountResets, resets + 1);
    EXPECT_EQ(Driver().uiThreshold, 9u);
    EXPECT_EQ(OskThresholdCalls(), oskThresholds + 1);
    EXPECT_EQ(m_host.tasks.size(), 1u);

    // The same values again change nothing.
    Change(*manager, {{kEnable, 1u}, {kResetTimestamp, std::wstring(L"T9")}, {kDornThreshold, 9u}});
    EXPECT_EQ(m_log.Count(kSetSettingLine), 2u);
    EXPECT_EQ(Driver().uiFailureCountResets, resets + 1);
    EXPECT_EQ(m_host.tasks.size(), 1u);
}

// Each component's switch is the BLP switch and its own: the two module
// switches differ in every row, so a swap of their ids shows.
TEST_F(BlpConfigTest, EachModuleSendsTheBlpSwitchAndItsOwnSwitch)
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
        m_host.oskCalls.clear();
        m_host.config = {{kEnable, row.enable}, {kOskSwitch, row.oskSwitch}, {kDornSwitch, row.dornSwitch}};
        NewManager()->LoadSystemConfig();
        EXPECT_EQ(OskValues(kOskSetSwitch), std::vector<uint32_t>{row.oskSent});
        EXPECT_EQ(Driver().uiEnable, row.driverSent);
    }

    // A change message carries them the same way.
    m_host.config = {{kEnable, 1u}, {kOskSwitch, 1u}, {kDornSwitch, 0u}};
    auto manager = NewManager();
    manager->LoadSystemConfig();
    m_host.oskCalls.clear();
    Change(*manager, {{kOskSwitch, 0u}, {kDornSwitch, 1u}});
    EXPECT_EQ(OskValues(kOskSetSwitch), std::vector<uint32_t>{0});
    EXPECT_EQ(Driver().uiEnable, 1u);
}

// A new period alone schedules the reset with it, while BLP is on.
TEST_F(BlpConfigTest, AChangedPeriodAloneSchedulesTheReset)
{
    m_host.config = {{kEnable, 1u}, {kAutoResetSeconds, 600u}};
    auto manager = NewManager();
    manager->LoadSystemConfig();
    ASSERT_EQ(m_host.tasks.size(), 1u);

    Change(*manager, {{kAutoResetSeconds, 900u}});
    ASSERT_EQ(m_host.tasks.size(), 2u);
    EXPECT_EQ(m_host.tasks[1].uiTaskId, 24141u);
    EXPECT_EQ(m_host.tasks[1].llDueTime, -9000000000LL);
    Change(*manager, {{kAutoResetSeconds, 900u}});
    EXPECT_EQ(m_host.tasks.size(), 2u) << "the same period again";

    Change(*manager, {{kEnable, 0u}});
    Change(*manager, {{kAutoResetSeconds, 1200u}});
    EXPECT_EQ(m_host.tasks.size(), 2u) << "BLP off";
}

}  // namespace
