// The manager: its module set, the settings and the reset task.
#include "BlpTestSupport.h"

namespace {

class BlpManagerTest : public BlpTest {
protected:
    // Which of the two modules exist (in a fixed order of this test's own).
    std::vector<std::wstring> ModulesPresent(BLPManager& manager)
    {
        std::vector<std::wstring> names;
        for (const wchar_t* name : {BLP_MODULE_QXDORN, BLP_MODULE_QXOSK})
            if (manager.GetModule(name))
                names.push_back(name);
        return names;
    }
    uint32_t Resets()
    {
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        return blp.uiFailureCountResets;
    }
};

TEST_F(BlpManagerTest, ModuleListBuildsTheSupportedModulesOnce)
{
    const std::pair<std::wstring, std::vector<std::wstring>> cases[] = {
        {L"QXOSK;;QXDORN", {L"QXDORN", L"QXOSK"}},
        {L"qxdorn", {}},
        {L"QXDORN;QXDORN", {L"QXDORN"}},
        {L"", {}},
    };
    for (const auto& [list, expected] : cases) {
        auto manager = NewManager(list);
        EXPECT_EQ(ModulesPresent(*manager), expected) << testing::PrintToString(list);
    }
    EXPECT_TRUE(m_log.Contains(L"BLPManager::AddModules: Unsupported module name: qxdorn"));

    // Walks go by name, whatever the list's order.
    auto both = NewManager(L"QXOSK;;QXDORN");
    m_log.Clear();
    both->ResetFailureCountForAllModules();
    std::vector<std::wstring> walked;
    for (const CapturedLine& line : m_log.Lines())
        if (line.text.find(L"::ResetFailureCount") != std::wstring::npos && line.text.rfind(L"BLPModule", 0) == 0)
            walked.push_back(line.text);
    EXPECT_EQ(walked,
              (std::vector<std::wstring>{L"BLPModuleQXDORN::ResetFailureCount", L"BLPModuleQXOSK::ResetFailureCount"}));
    auto none = NewManager(L"qxdorn");
    EXPECT_FALSE(none->IsDriverStoppedByBLP());
}

TEST_F(BlpManagerTest, FailureCountsAreResetWhenBlpIsOffOrANewTimestampArrives)
{
    auto manager = NewManager(L"QXDORN");
    struct Step {
        uint32_t enable;
        const wchar_t* timestamp;
        uint32_t resets;  // resets after the step
    };
    const Step steps[] = {
        {0, L"", 1},    // off: always resets
        {0, L"", 2},    // also when it was off already
        {0, L"T1", 3},  // a timestamp applied while off is stored
        {1, L"T1", 3},  // ... so switching on with it does not reset
        {1, L"", 3},    // an empty one never resets
        {1, L"T1", 4},  // a value applied before resets again after an empty one
        {1, L"T1", 4}, {1, L"T2", 5},
    };
    for (const Step& step : steps) {
        BLPSettings settings;
        settings.Enable = step.enable;
        settings.ResetTimestamp = step.timestamp;
        settings.ModuleNames = L"QXDORN";
        manager->SetSetting(settings);
        EXPECT_EQ(Resets(), step.resets) << testing::PrintToString(std::wstring(step.timestamp));
        EXPECT_EQ(StoredValue(L"ResetTimestamp"), step.timestamp);
    }
    // A restart reads the stored timestamp: the same one asks for nothing.
    auto restarted = NewManager(L"QXDORN");
    BLPSettings same;
    same.Enable = 1;
    same.ResetTimestamp = L"T2";
    same.ModuleNames = L"QXDORN";
    restarted->SetSetting(same);
    EXPECT_EQ(Resets(), 5u);
}

TEST_F(BlpManagerTest, ResetTaskIsScheduledWithARelativeDueTime)
{
    auto manager = NewManager(L"QXDORN");
    manager->AddScheduledResetTask(600);
    manager->AddScheduledResetTask(10);
    ASSERT_EQ(m_host.tasks.size(), 2u);
    EXPECT_EQ(m_host.tasks[0].uiTaskId, 24141u);
    EXPECT_EQ(m_host.tasks[0].llDueTime, -6000000000LL);
    EXPECT_EQ(m_host.tasks[1].llDueTime, -100000000LL);
    m_host.taskManagerAvailable = false;
    manager->AddScheduledResetTask(600);
    EXPECT_EQ(m_host.tasks.size(), 2u);
    EXPECT_TRUE(m_log.Contains(L"BLPManager::AddScheduledResetTask: ID_INTERFACE_TASK_MANAGER is not ready"));
}

TEST_F(BlpManagerTest, AfterShutDownTheManagerReachesNoHelperAndANewStartUpGivesTheNewOne)
{
    auto manager = NewManager(L"QXDORN");
    manager->SetDriverHelper(nullptr);
    const uint32_t before = QxStandin_CallCount("ExecuteCommand");
    manager->ResetFailureCountForAllModules();
    BLPModuleSettings settings;
    settings.wstrModuleName = BLP_MODULE_QXDORN;
    manager->SetSettingForModule(settings);
    std::wstring document;
    bool unchanged = false;
    EXPECT_FALSE(manager->RetriveDriversStatusFromAllModules(document, unchanged, true));
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand"), before);
    EXPECT_TRUE(m_log.Contains(L"BLPModuleQXDORN::ResetFailureCount parameter is nullptr"));

    VESKSTATUS status = 0;
    CBraskSysEvtHelper next(&status, CBraskHelper::OwnModuleDir(), nullptr);
    manager->SetDriverHelper(&next);
    manager->ResetFailureCountForAllModules();
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:9"), 1u);
    manager->SetDriverHelper(nullptr);
}

TEST_F(BlpManagerTest, LoadWithoutAConfigurationAppliesTheDefaultsAndSchedulesNothing)
{
    auto manager = NewManager();
    manager->LoadSystemConfig();
    EXPECT_EQ(Resets(), 1u) << "BLP is off by default";
    EXPECT_TRUE(m_host.tasks.empty());
    EXPECT_NE(manager->GetModule(BLP_MODULE_QXOSK), nullptr) << "the default module list names both";
    EXPECT_EQ(m_host.oskCalls.front(), (std::pair<uint32_t, uint32_t>{0x2440000E, 0}));
    QxStandinBlpState blp{};
    QxStandin_GetBlpState(&blp);
    EXPECT_EQ(blp.uiThreshold, 3u);
    EXPECT_EQ(blp.uiSeconds, 600u);
}

}  // namespace
