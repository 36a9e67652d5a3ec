// The configuration load and change of the interface object, against a
// configuration repository behind the stand-in host, a fake driver helper and
// a pool settings port that records what reached it.
#include <windows.h>

#include <algorithm>
#include <map>
#include <thread>

#include "AdapterFixture.h"
#include "AdapterSettings.h"
#include "ConfigRepositoryStandin.h"
#include "EventTypeSwitches.h"
#include "LogCapture.h"
#include "RecordingPoolSettings.h"
#include "UniqueHandle.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

ConfigId Id(AdapterSetting s)
{
    return ADAPTER_SETTINGS[s].uiConfigId;
}

// {type, mode} pairs, as the driver received them.
std::vector<std::pair<uint32_t, uint32_t>> TakeSent(FakeDriver& driver)
{
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    for (const EventSendConfig& c : driver.sent)
        sent.emplace_back(c.uiEventType, c.uiSendMode);
    driver.sent.clear();
    return sent;
}

size_t CountMode(const std::vector<std::pair<uint32_t, uint32_t>>& sent, uint32_t type, uint32_t mode)
{
    return std::count(sent.begin(), sent.end(), std::make_pair(type, mode));
}

class AdapterConfigTest : public AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        Build();
        pool->settings = &settings;
        iface.SetAmsiHelper(&amsi);
        repository.Install();
    }

    // Every setting answered with the default its query carries.
    void AnswerDefaults() { repository.AnswerWithDefaults(true); }

    VESKSTATUS Change(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        return iface.SystemConfigChange(message);
    }

    bool Has(const std::string& entry) { return journal.Count(entry) > 0; }

    RecordingPoolSettings settings{journal};
    FakeAmsiHelper amsi{journal, true, VESK_OK};
    CConfigRepositoryStandin repository;
};

// The load's one exchange: every setting of the table, as a query with its
// type and the default it carries.
TEST_F(AdapterConfigTest, TheLoadAsksEverySettingWithItsDefault)
{
    const std::wstring none;
    const std::pair<ConfigId, ConfigStandinValue> rows[] = {
        {0x02820008, none},  {0x02820009, none},  {0x0282000A, none},  {0x0282001C, none},  {0x0282001E, none},
        {0x0282001F, none},  {0x0282001D, none},  {0x02870024, 0u},    {0x0282000C, none},  {0x02870010, 2500u},
        {0x02820014, none},  {0x02820015, none},  {0x02820016, none},  {0x02820017, none},  {0x0E620004, none},
        {0x0E620005, none},  {0x00210003, false}, {0x05710003, false}, {0x00210004, false}, {0x00210005, false},
        {0x02A10004, false}, {0x05710002, false}, {0x02A70009, 0u},    {0x02A7000A, 0u},    {0x02A10005, false},
        {0x02A7000B, 0u},    {0x02A7000C, 0u},    {0x00210006, false}, {0x0021000B, false}, {0x00220001, none},
        {0x00220002, none},  {0x02A70014, 14u},   {0x02A20002, none},  {0x02810018, true},  {0x0021000C, true},
        {0x0021000D, false}, {0x0021000E, true},  {0x0021000F, false}, {0x05710004, true},  {0x05710006, false},
        {0x05720005, none},  {0x05710007, false},
    };
    EXPECT_EQ(iface.LoadSystemConfig(), VESK_E_NOT_INITIALIZED);  // nothing answered
    std::map<ConfigId, CConfigRepositoryStandin::SentCommand> sent;
    for (const auto& command : repository.Sent())
        sent.emplace(command.uiId, command);
    EXPECT_EQ(sent.size(), std::size(rows));
    for (const auto& [id, expected] : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        const auto it = sent.find(id);
        ASSERT_NE(it, sent.end());
        EXPECT_EQ(it->second.uiKind, 4u);
        EXPECT_EQ(it->second.value, std::optional<ConfigStandinValue>(expected));
    }
}

TEST_F(AdapterConfigTest, LoadWithDefaultsSwitchesGroupsOffAndHandsOverTheQueueSize)
{
    AnswerDefaults();
    EXPECT_EQ(iface.LoadSystemConfig(), VESK_OK);

    const auto sent = TakeSent(driver);
    for (const uint32_t type : kAntiExploitTypes)
        EXPECT_EQ(CountMode(sent, type, 0), 1u) << type;
    EXPECT_EQ(CountMode(sent, SUSPICIOUS_EVENT_TYPE, 0), 1u);
    EXPECT_EQ(CountMode(sent, SUSPICIOUS_FILELESS_EVENT_TYPE, 0), 1u);
    EXPECT_EQ(sent.size(), std::size(kAntiExploitTypes) + 2);

    EXPECT_FALSE(Has("pool: threads "));  // an empty thread-pool setting is not applied at the load
    EXPECT_TRUE(Has("pool: queues 2500"));
    EXPECT_TRUE(journal.InOrder("pool: process lists ||", "pool: rebuild processes"));
    EXPECT_FALSE(Has("pool: state monitor 0,0"));  // its switch is off
    EXPECT_TRUE(Has("pool: protection 0|"));
    for (const char* entry : {"oplock api on", "rcm on", "amsi log off", "register amsi", "pool: drop wsl 0",
                              "pool: kernel exclusion 1", "pool: clean timeout 0", "pool: open doc ,14"})
        EXPECT_TRUE(Has(entry)) << entry;
    const AdapterConfigState& state = iface.ConfigState();
    EXPECT_FALSE(state.m_bEnableAntiExploitEvent);
    EXPECT_FALSE(state.m_bEnableSuspiciousEvent);
    EXPECT_EQ(state.m_uiResourceQueueLimitedSize, 2500u);
}

TEST_F(AdapterConfigTest, LoadStopsAtTheGateWithoutAProcessList)
{
    AnswerDefaults();
    repository.Erase(Id(SETTING_SKIPPED_PROC_LIST));
    repository.Set(Id(SETTING_QUEUE_LIMITED_SIZE), 900u);
    LogCapture log;
    EXPECT_EQ(iface.LoadSystemConfig(), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(log.Contains(L"ISystemAdapterInterface::LoadSystemConfig: Fail to load configuration."));
    // The interface object's lines name it as their source, whichever file wrote them.
    for (const CapturedLine& line : log.Lines())
        if (line.module == L"Sarvock")
            EXPECT_EQ(line.file, L"SystemAdapterInterface") << line.text;
    // What comes before the gate is applied, nothing after it.
    EXPECT_FALSE(TakeSent(driver).empty());
    EXPECT_TRUE(Has("pool: queues 900"));
    for (const char* entry : {"pool: copy monitor 0", "pool: rebuild processes", "rcm on", "register amsi"})
        EXPECT_FALSE(Has(entry)) << entry;
}

TEST_F(AdapterConfigTest, LoadWithoutRepositoryTellsTheDriverNothing)
{
    HostStandin_SetAvailable(MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER), 0);
    EXPECT_EQ(iface.LoadSystemConfig(), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(driver.sent.empty());
    EXPECT_TRUE(iface.ConfigState().m_bEnableAntiExploitEvent);
    EXPECT_TRUE(iface.ConfigState().m_bEnableSuspiciousEvent);
    EXPECT_TRUE(iface.ConfigState().m_bEnableSuspiciousFilelessEvent);
    EXPECT_FALSE(Has("pool: queues 2500"));
}

TEST_F(AdapterConfigTest, LoadWithOneAntiExploitSwitchLeavesTheGroupAlone)
{
    AnswerDefaults();
    repository.Erase(Id(SETTING_ANTI_EXPLOIT_SECOND));
    iface.LoadSystemConfig();
    const auto sent = TakeSent(driver);
    EXPECT_EQ(CountMode(sent, kAntiExploitTypes[0], 0) + CountMode(sent, kAntiExploitTypes[0], 1), 0u);
    EXPECT_TRUE(iface.ConfigState().m_bEnableAntiExploitEvent);
}

TEST_F(AdapterConfigTest, LoadLowersInstallerListsOnlyAndKeepsProcessListsAsConfigured)
{
    AnswerDefaults();
    repository.Set(Id(SETTING_TRUSTED_PROC_LIST), std::wstring(L"C:\\Tools\\A.EXE"));
    repository.Set(Id(SETTING_THREAD_POOL), std::wstring(L"Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6"));
    repository.Set(Id(SETTING_NON_MSI_SKIP_LIST), std::wstring(L"SETUP.EXE"));
    repository.Set(Id(SETTING_NON_MSI_SKIP_GN_LIST), std::wstring(L"Inst\u00C9"));
    repository.Set(Id(SETTING_INSTALLER_BLACKLIST), std::wstring(L"BAD.exe"));
    repository.Set(Id(SETTING_INSTALLER_CMDLINE_ARGS), std::wstring(L"/S;/Quiet"));
    repository.Set(Id(SETTING_OPEN_DOC_APP_PATHS), std::wstring(L"WINWORD.EXE"));
    repository.Erase(Id(SETTING_OPEN_DOC_INTERVAL));
    repository.Set(Id(SETTING_SYSTEM_STATE_MONITOR), true);
    repository.Set(Id(SETTING_SYSTEM_STATE_PERIOD), 30u);
    repository.Set(Id(SETTING_SYSTEM_STATE_LONGEST_BUSY), 600u);
    EXPECT_EQ(iface.LoadSystemConfig(), VESK_OK);

    EXPECT_TRUE(Has("pool: process lists C:\\Tools\\A.EXE||"));
    EXPECT_TRUE(Has("pool: threads Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6"));
    EXPECT_TRUE(Has("pool: skip list setup.exe|inst\xC9"));  // a letter beyond Z keeps its case
    EXPECT_TRUE(Has("pool: blacklist bad.exe"));
    EXPECT_TRUE(Has("pool: arguments /s;/quiet"));
    EXPECT_TRUE(Has("pool: open doc winword.exe,14"));
    EXPECT_TRUE(Has("pool: state monitor 30,600"));
}

TEST_F(AdapterConfigTest, LoadWithoutACopyMonitorSettingFailsButAppliesTheRest)
{
    AnswerDefaults();
    repository.Erase(Id(SETTING_COPY_HIT_DURATION));
    EXPECT_EQ(iface.LoadSystemConfig(), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(Has("pool: copy monitor 0"));
    EXPECT_TRUE(Has("pool: hit counts 0"));
    EXPECT_FALSE(Has("pool: hit duration 0"));
    EXPECT_TRUE(Has("rcm on"));
    EXPECT_TRUE(Has("pool: clean timeout 0"));
}

TEST_F(AdapterConfigTest, ReadyToInitialiseLoadsBeforeTheProcessTable)
{
    AnswerDefaults();
    Call(NOTIFY_ID_READY_INITIALIZE);
    EXPECT_TRUE(journal.InOrder("pool: queues 2500", "process table"));
}

// A change, after a load with the defaults.
class ConfigChangeTest : public AdapterConfigTest {
protected:
    void SetUp() override
    {
        AdapterConfigTest::SetUp();
        AnswerDefaults();
        iface.LoadSystemConfig();
        driver.sent.clear();
        journal.entries.clear();
        // The named event another component owns.
        exiting.reset(CreateEventW(nullptr, TRUE, FALSE, L"{VESK}-X1--I00493T-{F832450U-543420039}"));
        ASSERT_TRUE(exiting);
    }
    unique_event exiting;
};

TEST_F(ConfigChangeTest, WithoutTheSelfProtectionSwitchAppliesAllAndAnswersInvalid)
{
    EXPECT_EQ(Change({{Id(SETTING_QUEUE_LIMITED_SIZE), 700u}}), VESK_E_INVALID_ARG);
    EXPECT_TRUE(Has("pool: queues 700"));
    EXPECT_EQ(iface.ConfigState().m_uiResourceQueueLimitedSize, 700u);
}

// The host delivers a change on its own thread, which may fall inside a load,
// and may wait for it from inside the load's call. The change is taken on at
// once and applied after the load: it never reaches the pool while the load
// runs, and the host's wait ends. The load is held at its first call into the
// pool while the change is sent.
TEST_F(ConfigChangeTest, AChangeDuringTheLoadIsTakenOnAndAppliedAfterIt)
{
    const DWORD loader = GetCurrentThreadId();
    const HANDLE changeReachedPool = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE changeAnswered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool held = false;
    bool answeredDuringLoad = false;
    bool overlapped = false;
    VESKSTATUS changed = VESK_E_NOT_INITIALIZED;
    std::thread changer;
    settings.onCall = [&](const std::string&) {
        if (GetCurrentThreadId() != loader) {
            SetEvent(changeReachedPool);
            return;
        }
        if (held)
            return;
        held = true;
        changer = std::thread([&] {
            changed = Change({{Id(SETTING_QUEUE_LIMITED_SIZE), 700u}});
            SetEvent(changeAnswered);
        });
        answeredDuringLoad = WaitForSingleObject(changeAnswered, 10000) == WAIT_OBJECT_0;
        overlapped = WaitForSingleObject(changeReachedPool, 0) == WAIT_OBJECT_0;
    };
    iface.LoadSystemConfig();
    ASSERT_TRUE(changer.joinable());
    changer.join();
    settings.onCall = nullptr;
    EXPECT_TRUE(answeredDuringLoad) << "the change waited for the load";
    EXPECT_FALSE(overlapped) << "the change ran inside the load";
    EXPECT_EQ(changed, VESK_OK);  // taken on
    EXPECT_EQ(journal.Count("pool: queues 700"), 1u);
    EXPECT_EQ(iface.ConfigState().m_uiResourceQueueLimitedSize, 700u);
    CloseHandle(changeReachedPool);
    CloseHandle(changeAnswered);
}

TEST_F(ConfigChangeTest, SelfProtectionSwitchDrivesTheNamedEventAndTheListRebuild)
{
    EXPECT_EQ(Change({{CONFIG_ID_SELF_PROTECTION, false}, {Id(SETTING_TRUSTED_PROC_LIST), std::wstring(L"x.exe")}}),
              VESK_OK);
    EXPECT_EQ(WaitForSingleObject(exiting.get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(Has("pool: ifeo 0"));
    EXPECT_EQ(iface.ConfigState().m_wstrTrustedProcList, L"x.exe");
    EXPECT_FALSE(Has("pool: rebuild processes"));  // switched off: the pool's lists stay

    EXPECT_EQ(Change({{CONFIG_ID_SELF_PROTECTION, true}, {Id(SETTING_SKIPPED_PROC_LIST), std::wstring(L"y.exe")}}),
              VESK_OK);
    EXPECT_EQ(WaitForSingleObject(exiting.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(Has("pool: process lists x.exe|y.exe|"));
    EXPECT_TRUE(Has("pool: rebuild processes"));

    exiting.reset();
    EXPECT_EQ(Change({{CONFIG_ID_SELF_PROTECTION, true}}), VESK_E_NAMED_EVENT_FAILED);
}

TEST_F(ConfigChangeTest, OneAntiExploitSwitchReadsItsPartnerAndReappliesTheList)
{
    repository.Set(Id(SETTING_ANTI_EXPLOIT_SECOND), true);
    repository.Set(Id(SETTING_DISABLE_DORN_EVENT_LIST), std::wstring(L"5"));
    Change({{CONFIG_ID_SELF_PROTECTION, true}, {Id(SETTING_ANTI_EXPLOIT_FIRST), true}});

    const auto sent = TakeSent(driver);
    const size_t group = std::size(kAntiExploitTypes);
    ASSERT_EQ(sent.size(), group + 3);
    for (size_t i = 0; i < group; ++i)
        EXPECT_EQ(sent[i], std::make_pair(kAntiExploitTypes[i], 1u));
    // The list from the repository, then the switches still off, off again.
    EXPECT_EQ(sent[group], std::make_pair(5u, 0u));
    EXPECT_EQ(sent[group + 1], std::make_pair(SUSPICIOUS_EVENT_TYPE, 0u));
    EXPECT_EQ(sent[group + 2], std::make_pair(SUSPICIOUS_FILELESS_EVENT_TYPE, 0u));
    EXPECT_TRUE(iface.ConfigState().m_bEnableAntiExploitEvent);
}

TEST_F(ConfigChangeTest, SwitchTurnedOffIsSentAfterTheList)
{
    Change({{CONFIG_ID_SELF_PROTECTION, true}, {Id(SETTING_SUSPICIOUS_EVENT), true}});
    EXPECT_EQ(CountMode(TakeSent(driver), SUSPICIOUS_EVENT_TYPE, 1), 1u);

    repository.Set(Id(SETTING_DISABLE_DORN_EVENT_LIST), std::wstring(L"117"));  // 0x75 itself
    Change({{CONFIG_ID_SELF_PROTECTION, true}, {Id(SETTING_SUSPICIOUS_EVENT), false}});
    // The list's off first; then every group whose switch is off, in order.
    const auto sent = TakeSent(driver);
    const size_t group = std::size(kAntiExploitTypes);
    ASSERT_EQ(sent.size(), 1 + group + 2);
    EXPECT_EQ(sent[0], std::make_pair(SUSPICIOUS_EVENT_TYPE, 0u));
    EXPECT_EQ(sent[1], std::make_pair(kAntiExploitTypes[0], 0u));
    EXPECT_EQ(sent[1 + group], std::make_pair(SUSPICIOUS_EVENT_TYPE, 0u));
    EXPECT_EQ(sent[2 + group], std::make_pair(SUSPICIOUS_FILELESS_EVENT_TYPE, 0u));
    EXPECT_FALSE(iface.ConfigState().m_bEnableSuspiciousEvent);
}

TEST_F(ConfigChangeTest, ListAloneIsAppliedWithoutReadingTheSwitches)
{
    const uint32_t exchanges = repository.Exchanges();
    Change({{CONFIG_ID_SELF_PROTECTION, true}, {Id(SETTING_DISABLE_DORN_EVENT_LIST), std::wstring(L"9")}});
    EXPECT_EQ(repository.Exchanges(), exchanges);
    const auto sent = TakeSent(driver);
    ASSERT_EQ(sent.size(), 1 + std::size(kAntiExploitTypes) + 2);
    EXPECT_EQ(sent.front(), std::make_pair(9u, 0u));
    EXPECT_TRUE(iface.EventTypes().IsDisabled(9));
}

TEST_F(ConfigChangeTest, EmptyThreadPoolSettingIsPassedOn)
{
    Change({{CONFIG_ID_SELF_PROTECTION, true}, {Id(SETTING_THREAD_POOL), std::wstring()}});
    EXPECT_TRUE(Has("pool: threads "));
}

TEST_F(ConfigChangeTest, SettingsOfTheNextStartAreNotReapplied)
{
    const std::wstring changed = L"changed";
    Change({{CONFIG_ID_SELF_PROTECTION, true},
            {0x0282001F, changed},
            {0x02870024, 77u},
            {0x02A70009, 77u},
            {0x02A7000A, 77u},
            {0x02A10005, true},
            {0x02A7000B, 77u},
            {0x02A7000C, 77u},
            {0x02A70014, 77u},
            {0x02A20002, changed},
            {0x0021000F, true}});
    for (const char* entry :
         {"pool: arguments changed", "pool: child msi 77", "pool: hit counts 77", "pool: hit duration 77",
          "pool: state monitor 77,77", "pool: open doc changed,77", "pool: drop wsl 1"})
        EXPECT_FALSE(Has(entry)) << entry;
}

TEST_F(ConfigChangeTest, ProtectionHalvesCarryTheirOwnStatus)
{
    Change({{CONFIG_ID_SELF_PROTECTION, true}, {Id(SETTING_PROTECTED_PROC_LIST), std::wstring(L"c:\\p\\*.exe")}});
    EXPECT_TRUE(Has("pool: protection -|c:\\p\\*.exe"));
}

}  // namespace
