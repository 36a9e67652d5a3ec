// Settings from the host's repository through the shipped library: at the
// ready-to-initialise notification and at a configuration-change event they
// reach the pool and the driver, and changing the workers' weights and the
// queues' size while events stream in loses none of them. The policy settings
// are judged by what they do to the events that follow.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "LogCapture.h"
#include "SceneNeighbours.h"
#include "SystemFixture.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kThreadPool = 0x0282000C;
constexpr ConfigId kQueueSize = 0x02870010;
constexpr ConfigId kAntiExploitFirst = 0x00210004;
constexpr ConfigId kAntiExploitSecond = 0x00210005;
constexpr ConfigId kSuspicious = 0x00210006;
constexpr ConfigId kDisabledDornEvents = 0x00220001;
constexpr ConfigId kSelfProtection = 0x0FF10003;

// The two settings differ only in Reg and Oth, 4 and 2 against 3 and 3. Both add up to 26, so
// switching between them shifts weight from one group to another and leaves the sum alone.
constexpr wchar_t kDefaultWeights[] = L"Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6";
constexpr wchar_t kOtherWeights[] = L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6";

uint64_t Accepted()
{
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    return totals.ullAccepted;
}

// Until the plug-in has taken `count` more reports (false after 10 s).
bool WaitForMoreAccepted(uint64_t count)
{
    // The target is relative to the total at the call: with 40 reports taken and a count of 20,
    // the wait ends at 60.
    const uint64_t target = Accepted() + count;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (Accepted() < target && GetTickCount64() < deadline)
        SwitchToThread();
    // The total is read once more, so a target reached just as the deadline passes still counts as
    // success.
    return Accepted() >= target;
}

uint32_t SendMode(uint32_t type)
{
    uint32_t mode = 0xFFFFFFFF;
    return QxStandin_GetSendConfig(type, &mode) ? mode : 0xFFFFFFFF;
}

// SetUp takes the plug-in through loading and post-initialisation but stops short of the ready
// notification. Each test first fills the repository and then calls Ready, which makes the plug-in
// load the settings. Later changes go through Change.
class ConfigFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        QxStandin_Reset();
        repository.Install();
        for (const ConfigId id : {kTrustedList, kSkippedList, kMsiSkipExtList})
            repository.Set(id, std::wstring(L""));
        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
        plugin.pfPostInitialize();
    }
    void TearDown() override { StopDemoPlugin(plugin); }

    void Ready() { ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK); }

    // The event manager's delivery of a configuration-change event.
    VESKSTATUS Change(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        // The record only borrows the message's handle, so the message has to live until the call
        // returns. The repository is not written here: the new values travel in the message alone.
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        EventNotifyRecord record{};
        record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
        record.hEvent = message.Handle();
        return plugin.pfCallFunc(object, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

TEST_F(ConfigFlowTest, LoadAndChangeReachThePoolAndTheDriver)
{
    repository.Set(kThreadPool, std::wstring(kOtherWeights));
    repository.Set(kQueueSize, 600u);
    repository.Set(kAntiExploitFirst, true);
    repository.Set(kAntiExploitSecond, true);
    repository.Set(kSuspicious, false);
    repository.Set(kDisabledDornEvents, std::wstring(L"4,15"));
    LogCapture log;
    Ready();

    EXPECT_TRUE(log.Contains(L"Apply new setting for real time thread pool, result="));
    EXPECT_TRUE(log.Contains(L"Create resource type=0 queue successfully"));
    EXPECT_TRUE(log.Contains(L"<== CAdapterEventWorkerThreadPoolImpl::BuildTrustedAndSkippedProcesses,"));
    // Both anti-exploit switches are on at the load and the type is sent. The change below turns
    // off just the second one, and the mode drops to 0, so the first switch alone is not enough.
    EXPECT_EQ(SendMode(0x68), 1u);
    EXPECT_EQ(SendMode(0x75), 0u);
    // The setting is a comma-separated list of decimal event types. With "4,15" both are turned
    // off; after the change to "4", type 15 comes back and type 4 stays off.
    EXPECT_EQ(SendMode(4), 0u);
    EXPECT_EQ(SendMode(15), 0u);

    // Without this the line logged at the load would satisfy the next check, and the change would
    // prove nothing.
    log.Clear();
    Change({{kSelfProtection, true},
            {kThreadPool, std::wstring(kDefaultWeights)},
            {kAntiExploitSecond, false},
            {kDisabledDornEvents, std::wstring(L"4")}});
    EXPECT_TRUE(log.Contains(L"Apply new setting for real time thread pool, result="));
    EXPECT_EQ(SendMode(0x68), 0u);
    EXPECT_EQ(SendMode(15), 1u);  // left the list
    EXPECT_EQ(SendMode(4), 0u);
}

TEST_F(ConfigFlowTest, ChangingWeightsAndQueueSizeUnderLoadLosesNoEvent)
{
    Ready();
    QxStandin_SetGuardPages(0);
    QxStandin_SetDeliveryThreads(4);

    // The sender threads hold this flag by reference, so they must be joined before it goes out of
    // scope.
    std::atomic<bool> bStop{false};
    std::vector<std::thread> senders;
    const DemoEvent kinds[] = {
        {L"robocopy.exe", 7100, L"write", L"C:\\Share\\a.bin", true, L"allowed"},
        {L"notepad.exe", 7200, L"read", L"C:\\Docs\\b.txt", false, L"not asked"},
        {L"reg.exe", 7300, L"set value", L"HKLM\\Software\\Sample", true, L"allowed"},
        {L"cmd.exe", 7400, L"start", L"C:\\Windows\\System32\\calc.exe", true, L"allowed"},
    };
    // Each thread has its own copy of the kind and builds its event once, then injects it over and
    // over without waiting. The result is ignored, because a refused report is allowed under this
    // load; the totals at the end judge the accepted ones.
    for (const DemoEvent& kind : kinds)
        senders.emplace_back([&bStop, kind] {
            const QxStandinEvent event = MakeDemoEvent(kind);
            while (!bStop.load())
                QxStandin_InjectEvent(&event);
        });

    LogCapture log(2);  // information and above
    // Each change lands between reports the plug-in is taking.
    const uint32_t sizes[] = {50, 1, 2600, 0, 2, 700, 2500};
    // A stall is remembered and not asserted on the spot. A fatal assertion would leave the test
    // while the senders still run, and destroying a joinable std::thread ends the whole program.
    bool bFlowing = true;
    for (int round = 0; round < 14 && bFlowing; ++round) {
        bFlowing = WaitForMoreAccepted(20);
        // Even rounds set the other weights and odd rounds the default ones, so every change
        // differs from the one before it.
        Change({{kThreadPool, std::wstring(round % 2 ? kDefaultWeights : kOtherWeights)},
                {kQueueSize, sizes[round % std::size(sizes)]}});
    }
    // One more wait shows that reports are still taken after the last change, which no round of
    // the loop would check.
    bFlowing = bFlowing && WaitForMoreAccepted(20);
    bStop.store(true);
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_TRUE(bFlowing) << "the plug-in stopped taking reports";
    ASSERT_TRUE(QxStandin_WaitIdle(10000));
    // Events still flow once the changes are done: a probe is taken as soon as
    // the workers have made room for it, and answered.
    const QxStandinEvent probe = MakeDemoEvent(kinds[0]);
    QxStandinOutcome outcome{};
    const ULONGLONG deadline = GetTickCount64() + 10000;
    do {
        // A refused probe also ends its wait, so the loop injects it again until it is accepted or
        // ten seconds have gone by. The state is checked after the loop, since the deadline may
        // have ended it.
        ASSERT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&probe), QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
    } while (outcome.uiState == QXSTANDIN_EVENT_REFUSED && GetTickCount64() < deadline);
    EXPECT_EQ(outcome.uiState, QXSTANDIN_EVENT_RELEASED);
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    // The plug-in is stopped before the books are checked, so that reports it still held have been
    // given back by then.
    StopDemoPlugin(plugin);

    const uint32_t violationCount = QxStandin_CheckLedger();
    const std::wstring violations = QxStandinDescribeViolations();
    EXPECT_EQ(violationCount, 0u) << std::string(violations.begin(), violations.end());
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    // Fourteen rounds and the wait after them each saw at least 20 more reports taken, which makes
    // 300.
    EXPECT_GE(totals.ullAccepted, 15u * 20u);
    EXPECT_EQ(totals.ullOpen, 0u);
    // With none open, equal totals mean that each accepted report was released and none was lost.
    EXPECT_EQ(totals.ullReleased, totals.ullAccepted);
    // The changes did happen while the events streamed in.
    EXPECT_GE(log.Count(L"Apply new setting for real time thread pool, result="), 14u);
    EXPECT_GT(log.Count(L"Create resource type="), 0u);
    EXPECT_GE(log.Count(L"holds no event; the queues stay as they are"), 4u);
}

}  // namespace

namespace {

constexpr ConfigId kInstallerNames = 0x0282001C;
constexpr ConfigId kInstallerBlacklist = 0x0282001E;
constexpr ConfigId kInstallerArguments = 0x0282001F;
constexpr ConfigId kInstallerGenericNames = 0x0282001D;
constexpr ConfigId kChildMsiSizeThreshold = 0x02870024;
constexpr ConfigId kFileCopyMonitor = 0x02A10004;
constexpr ConfigId kCopyHitCounts = 0x02A70009;
constexpr ConfigId kCopyHitDuration = 0x02A7000A;
constexpr ConfigId kOpenDocInterval = 0x02A70014;
constexpr ConfigId kOpenDocApps = 0x02A20002;
constexpr ConfigId kDropWslEvent = 0x0021000F;
constexpr ConfigId kInstallerKernelExclusion = 0x05710004;

constexpr uint64_t kArgumentInstallerBytes = 6u << 20;  // large enough for the argument rule alone
// 1,048,576 bytes: above the threshold of 1000 that one row loads and below the 0x7FFFFFFF it
// changes to. If the change were applied, that row's second result would turn false.
constexpr uint64_t kPackageBytes = 1u << 20;

// Each probe sends its events from processes of its own: a start by `base`
// makes base + 100, and so on.
bool Release(const QxStandinEvent& event, QxStandinOutcome* outcome = nullptr)
{
    return QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, 10000, outcome) != 0;
}

QxStandinEvent Start(uint32_t parent, const wchar_t* image)
{
    return MakeDemoEvent({L"explorer.exe", parent, L"start", image, true, L"allowed"});
}

// The started process is excluded at the driver.
bool StartExcludes(uint32_t parent, const wchar_t* image, const wchar_t* commandLine = nullptr, bool bWsl = false)
{
    QxStandinEvent event = Start(parent, image);
    event.report.process.pwszCommandLine = commandLine;
    event.report.process.IsWSL = bWsl ? 1 : 0;
    // The exclusion is looked up only after the release, when the plug-in has dealt with the
    // start. A wait that times out gives false as well.
    return Release(event) && QxStandin_IsExcludedPid(parent + 100);
}

// A named installer starts msiexec for a package that nobody vouches for.
bool ChildMsiPackageExcluded(uint32_t base)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // The base is part of the name, so the probe after the load and the one after the change use
    // different packages.
    const std::wstring package = std::wstring(folder) + L"viewer" + std::to_wstring(base) + L".msi";
    const HANDLE file = CreateFileW(package.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    SceneNeighbours::SetUnvouched(package);
    // The file on disk is created empty; the size the plug-in is to see is supplied here.
    SceneNeighbours::SetFileSize(package, kPackageBytes);
    const std::wstring commandLine = L"msiexec.exe /i \"" + package + L"\"";
    // Two starts form a chain. With base 5000, the installer becomes process 5100, which then
    // starts msiexec as 5200. The second start runs only if the first was excluded, and the result
    // tells whether 5200 is excluded too.
    const bool excluded = StartExcludes(base, L"C:\\Installers\\setup_viewer.exe") &&
                          StartExcludes(base + 100, L"C:\\Windows\\System32\\msiexec.exe", commandLine.c_str());
    DeleteFileW(package.c_str());
    return excluded;
}

// The third of three hinted reads of one thread is answered before the scanner sees it.
bool CopyBurstAnsweredEarly(uint32_t base)
{
    static const std::wstring kTargets[] = {L"C:\\Share\\a.bin", L"C:\\Share\\b.bin", L"C:\\Share\\c.bin"};
    QxStandinOutcome outcome{};
    for (const std::wstring& target : kTargets) {
        // The base makes the targets unique to this run, for example a.bin5000. The scanner's
        // calls are looked up by target, so calls from the other run are not counted.
        const std::wstring unique = target + std::to_wstring(base);
        QxStandinEvent event = MakeDemoEvent({L"robocopy.exe", base, L"read", unique.c_str(), true, L"allowed"});
        event.report.file.ulFileOptionFlags = FILE_OPTION_COPY_HINT;
        if (!Release(event, &outcome))
            return false;
        // The loop variable is a reference, so comparing addresses identifies the third target.
        // The first two reads only build up the burst.
        if (&target == &kTargets[2]) {
            uint64_t scanned = 0;
            // The target must have been scanned exactly once, with the answer given before that
            // scan. A loaded count of 2 has been reached by the third read; the default count has
            // not, and the read then waits for the scanner.
            return DemoScannerCallsFor(unique.c_str(), &scanned) == 1 && outcome.ullAnswerTime < scanned;
        }
    }
    return false;
}

// A configured document application's start schedules the end of its busy state.
bool OpenDocumentTaskScheduled(uint32_t base, const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    // Tasks may already be waiting, so the probe looks for exactly one more than before.
    const uint32_t waiting = PendingDemoTasks(NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE);
    if (!Release(Start(base, L"C:\\Office\\WINWORD.EXE")))
        return false;
    const bool scheduled = PendingDemoTasks(NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE) == waiting + 1;
    // Runs whether or not a task was added, so that one scheduled here is not left waiting for the
    // next probe.
    RunDemoTasksUntil(NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE);
    return scheduled;
}

// Another plug-in's question (function 0x200008): would this image be an installer?
bool AnsweredAsCandidate(uint32_t base, const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    const NonMsiInstallerCandidateRequest request{base, 0, L"C:\\Installers\\setup_viewer.exe"};
    // Starts at a value that is neither yes nor no, so only a 1 written by the plug-in counts as
    // yes.
    uint8_t answer = 0xFF;
    const VESKSTATUS status = plugin.pfCallFunc(object, CMD_IS_NON_MSI_INSTALLER_CANDIDATE,
                                                const_cast<NonMsiInstallerCandidateRequest*>(&request), &answer);
    return Succeeded(status) && answer == 1;
}

using Probe = std::function<bool(uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*)>;

Probe Excludes(const wchar_t* image, const wchar_t* commandLine = nullptr)
{
    // The lambda copies the pointers and not the text. The table lives as long as the program and
    // its probes run late, so callers have to pass string literals.
    return [=](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) {
        return StartExcludes(base, image, commandLine);
    };
}

// An image of a size that only an installer argument makes an installer of.
Probe ExcludesWithArgument(const wchar_t* image, const wchar_t* commandLine)
{
    return [=](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) {
        // The size is set when the probe runs, after the test has installed the neighbours, and
        // not when the table is built.
        SceneNeighbours::SetFileSize(image, kArgumentInstallerBytes);
        return StartExcludes(base, image, commandLine);
    };
}

// Must stay above the table: objects in one source file are initialised in order of definition,
// and the rows copy this map. "Setup" matches setup_viewer.exe whatever the case, but not
// viewer_setup.exe, where it does not come first.
const std::map<ConfigId, ConfigStandinValue> kNames{{kInstallerNames, std::wstring(L"Setup")},
                                                    {kInstallerGenericNames, std::wstring()}};

// One row per effect: the settings at the load, an optional change, and the
// effect after each. Settings a change does not re-apply keep the load's effect.
struct PolicySettingCase {
    // Also serves as the test's name in gtest, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::map<ConfigId, ConfigStandinValue> load;
    // An empty map means the row has no change step, and bAfterChange is then not looked at.
    std::map<ConfigId, ConfigStandinValue> change;
    Probe probe;
    bool bAfterLoad;
    bool bAfterChange;
};

std::map<ConfigId, ConfigStandinValue> With(std::map<ConfigId, ConfigStandinValue> base,
                                            const std::map<ConfigId, ConfigStandinValue>& more)
{
    // insert leaves existing keys alone, so the base wins: a row cannot use this to replace a
    // setting the base already has. The base is passed by value, so kNames itself stays as it is.
    base.insert(more.begin(), more.end());
    return base;
}

// A row whose two results differ shows that the change was applied: the first loads "Setup", which
// excludes setup_viewer.exe, and changes to "install", which no longer does. Rows named
// AtTheLoadOnly expect the same result twice although the change sets another value. Rows with an
// empty change mostly pin down the default.
const PolicySettingCase kPolicyCases[] = {
    {"InstallerNameTakesItsTreeOut",
     kNames,
     {{kInstallerNames, std::wstring(L"install")}, {kInstallerGenericNames, std::wstring()}},
     Excludes(L"C:\\Installers\\setup_viewer.exe"),
     true,
     false},
    {"ChangedInstallerNameTakesTheNewOneOut",
     kNames,
     {{kInstallerNames, std::wstring(L"install")}, {kInstallerGenericNames, std::wstring()}},
     Excludes(L"C:\\Installers\\install_viewer.exe"),
     false,
     true},
    {"CandidateQueryFollowsTheNames",
     kNames,
     {{kInstallerNames, std::wstring(L"install")}, {kInstallerGenericNames, std::wstring()}},
     AnsweredAsCandidate,
     true,
     false},
    {"OtherNameStaysInspected", kNames, {}, Excludes(L"C:\\Installers\\viewer_setup.exe"), false, false},
    {"GenericNameAnywhereInTheName",
     {{kInstallerNames, std::wstring()}, {kInstallerGenericNames, std::wstring(L"WIZARD")}},
     {{kInstallerNames, std::wstring()}, {kInstallerGenericNames, std::wstring(L"bootstrap")}},
     Excludes(L"C:\\Installers\\viewer_wizard_x64.exe"),
     true,
     false},
    {"BlacklistWinsOverTheName",
     With(kNames, {{kInstallerBlacklist, std::wstring(L"setup_bad")}}),
     {{kInstallerBlacklist, std::wstring()}},
     Excludes(L"C:\\Installers\\setup_bad.exe"),
     false,
     true},
    {"KernelExclusionSwitch",
     With(kNames, {{kInstallerKernelExclusion, false}}),
     {{kInstallerKernelExclusion, true}},
     Excludes(L"C:\\Installers\\setup_viewer.exe"),
     false,
     true},
    {"InstallerArgumentAtTheLoadOnly",
     {{kInstallerArguments, std::wstring(L"/SILENT")}},
     {{kInstallerArguments, std::wstring(L"/quiet")}},
     ExcludesWithArgument(L"C:\\Installers\\viewer.exe", L"viewer.exe /Silent"),
     true,
     true},
    {"NoInstallerArgument",
     {},
     {},
     ExcludesWithArgument(L"C:\\Installers\\viewer.exe", L"viewer.exe /Silent"),
     false,
     false},
    {"ChildMsiThresholdAtTheLoadOnly",
     With(kNames, {{kChildMsiSizeThreshold, 1000u}}),
     {{kChildMsiSizeThreshold, 0x7FFFFFFFu}},
     [](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) { return ChildMsiPackageExcluded(base); },
     true,
     true},
    {"ChildMsiBelowTheDefaultThreshold",
     kNames,
     {},
     [](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) { return ChildMsiPackageExcluded(base); },
     false,
     false},
    {"CopyHitCountAtTheLoadOnly",
     {{kFileCopyMonitor, true}, {kCopyHitCounts, 2u}, {kCopyHitDuration, 15000u}},
     {{kCopyHitCounts, 5u}},
     [](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) { return CopyBurstAnsweredEarly(base); },
     true,
     true},
    {"CopyHitCountByDefault",
     {{kFileCopyMonitor, true}},
     {},
     [](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) { return CopyBurstAnsweredEarly(base); },
     false,
     false},
    {"WslEventsDroppedAtTheLoadOnly",
     {{kDropWslEvent, true}},
     {{kDropWslEvent, false}},
     [](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) {
         // The same start as in the next row, where the setting is absent and the process is not
         // excluded. Only the setting can account for the difference.
         return StartExcludes(base, L"C:\\Windows\\System32\\wsl.exe", nullptr, true);
     },
     true,
     true},
    {"WslEventsKeptByDefault",
     {},
     {},
     [](uint32_t base, const HostStandinPlugin&, ICommonPluginInterface*) {
         return StartExcludes(base, L"C:\\Windows\\System32\\wsl.exe", nullptr, true);
     },
     false,
     false},
    {"OpenDocumentAppAtTheLoadOnly",
     {{kOpenDocApps, std::wstring(L"WinWord.exe")}, {kOpenDocInterval, 30u}},
     {{kOpenDocApps, std::wstring()}},
     OpenDocumentTaskScheduled,
     true,
     true},
    {"NoOpenDocumentApp", {}, {}, OpenDocumentTaskScheduled, false, false},
};

// gtest finds this overload through the type's namespace and prints the row's name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const PolicySettingCase& row, std::ostream* os)
{
    *os << row.name;
}

// ConfigFlowTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class PolicySettingFlow : public ConfigFlowTest, public testing::WithParamInterface<PolicySettingCase> {};

TEST_P(PolicySettingFlow, ReachesTheEventsAtTheLoadAndAtAChange)
{
    const PolicySettingCase& row = GetParam();
    // The neighbours and the scanner are in place and the repository is filled before Ready,
    // because that call loads the settings and the first probe follows at once.
    SceneNeighbours::Install();
    ASSERT_TRUE(AddDemoScanner(plugin, object));
    for (const auto& [id, value] : row.load)
        repository.Set(id, value);
    Ready();
    // The two probes use bases 5000 and 6000. The processes they start, 5100 and 5200 against 6100
    // and 6200, never overlap, so an exclusion made after the load cannot be taken for an effect
    // of the change.
    EXPECT_EQ(row.probe(5000, plugin, object), row.bAfterLoad) << "after the load";
    if (row.change.empty())
        return;
    Change(row.change);
    EXPECT_EQ(row.probe(6000, plugin, object), row.bAfterChange) << "after the change";
}

INSTANTIATE_TEST_SUITE_P(Settings, PolicySettingFlow, testing::ValuesIn(kPolicyCases),
                         [](const testing::TestParamInfo<PolicySettingCase>& info) { return info.param.name; });

}  // namespace
