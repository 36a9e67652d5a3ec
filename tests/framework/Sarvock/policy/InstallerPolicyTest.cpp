#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "DataHandleWrapper.h"
#include "FileReputation.h"
#include "InstallerPolicy.h"
#include "LogCapture.h"
#include "PolicyFakes.h"
#include "SysInfoRecords.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

constexpr uint32_t kInstall = VESK_SYSTEM_IO_BUSY_INSTALLAPP;
constexpr uint64_t MB = 1024 * 1024;

// The folder of this program: outside the Windows, Program Files and AppData folders.
std::wstring OwnFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path = buffer;
    return path.substr(0, path.rfind(L'\\') + 1);
}

struct ScheduledTask {
    uint32_t uiTaskId = 0;
    int64_t llDueTime = 0;
    uint32_t uiPid = 0;
    std::wstring wstrPath;
};

// Installer handling against a host with a white-list engine, a size answer,
// a task manager and a reputation service.
struct Installers : testing::Test {
    FakeHost host;
    FakeEnvironment environment;
    CFileGoodness goodness{host.Table()};
    CInstallerPolicy policy{host.Table(), environment, goodness};
    const std::wstring folder = OwnFolder();
    const std::wstring setup = folder + L"SetupTool.exe";
    const std::wstring helper = folder + L"helper.exe";
    std::wstring package;

    bool whiteListed = true;
    uint64_t imageSize = 1 * MB;
    int32_t rating = 0;  // never good
    uint32_t prevalence = 0;
    std::vector<ScheduledTask> tasks;

    void SetUp() override
    {
        host.Add(ID_INTERFACE_WHITELIST_ENGINE, [this](uint32_t, void*, void* out) {
            auto* answer = static_cast<WhiteListQueryOutput*>(out);
            static_cast<WhiteListResult*>(answer->pResult)->uiInWhiteList = whiteListed ? 1 : 0;
            return VESK_OK;
        });
        host.Add(ID_INTERFACE_UTIL_SYSINFO, [this](uint32_t id, void*, void* out) -> VESKSTATUS {
            if (id != SYSINFO_FUNC_FILE_INFO)
                return VESK_E_INVALID_ARG;  // no signers
            static_cast<FileInfoResult*>(out)->ullFileSize = imageSize;
            return VESK_OK;
        });
        host.Add(ID_INTERFACE_FILE_REPUTATION, [this](uint32_t, void*, void* out) {
            static_cast<FileReputationResult*>(out)->iRating = rating;
            static_cast<FileReputationResult*>(out)->uiPrevalence = prevalence;
            return VESK_OK;
        });
        host.Add(ID_INTERFACE_TASK_MANAGER, [this](uint32_t id, void* in, void*) {
            EXPECT_EQ(id, NOTIFY_ID_ADD_SCHEDULED_TASK);
            const auto* request = static_cast<ScheduledTaskRequest*>(in);
            ScheduledTask task{request->uiTaskId, request->llDueTime};
            const VESK_DataHandleWrapper data(&request->hTaskData);
            data.GetUInt32At(MSG_ITEM_PROCESS_ID, &task.uiPid);
            data.GetWStringAt(MSG_ITEM_TASK_IMAGE_PATH, task.wstrPath);
            tasks.push_back(task);
            return VESK_OK;
        });
        policy.SetNonMsiInstallerSkipList(L"setup;install", L"");
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // Named for this process: test programs run side by side in one prefix.
        package = std::wstring(temp) + L"installer-policy-test-" + std::to_wstring(GetCurrentProcessId()) + L".msi";
        HANDLE file = CreateFileW(package.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    void TearDown() override { DeleteFileW(package.c_str()); }

    std::wstring MsiCommandLine(const wchar_t* installSwitch, const std::wstring& file) const
    {
        return L"msiexec.exe " + std::wstring(installSwitch) + L" \"" + file + L"\"";
    }
};

TEST_F(Installers, ARootInstallersTreeIsExcludedUntilTheRootEnds)
{
    policy.HandleNonMsiOnCreate(nullptr, 100, 1, setup.c_str(), L"SetupTool.exe /quiet");
    EXPECT_EQ(environment.excluded, (std::set<uint32_t>{100}));
    EXPECT_EQ(environment.entered[kInstall], 1);
    EXPECT_TRUE(tasks.empty());  // an ordinary candidate's exclusion ends with its process

    // Children and grandchildren join whatever their image.
    policy.HandleNonMsiOnCreate(nullptr, 101, 100, helper.c_str(), nullptr);
    policy.HandleNonMsiOnCreate(nullptr, 102, 101, L"C:\\Windows\\system32\\cmd.exe", nullptr);
    EXPECT_EQ(environment.excluded, (std::set<uint32_t>{100, 101, 102}));
    EXPECT_EQ(environment.entered[kInstall], 1);

    // A descendant that ends only leaves the tree.
    EXPECT_TRUE(policy.HandleNonMsiOnTerminate(102));
    EXPECT_EQ(environment.exited[kInstall], 0);

    // The root's end takes the tree's exclusions back; its own ends with it.
    EXPECT_TRUE(policy.HandleNonMsiOnTerminate(100));
    EXPECT_EQ(environment.excluded, (std::set<uint32_t>{100, 102}));
    EXPECT_EQ(environment.removed, (std::vector<uint32_t>{101}));
    EXPECT_EQ(environment.exited[kInstall], 1);

    // A process of the ended tree is inspected as usual.
    policy.HandleNonMsiOnCreate(nullptr, 103, 101, helper.c_str(), nullptr);
    EXPECT_EQ(environment.excluded.count(103), 0u);
    EXPECT_FALSE(policy.HandleNonMsiOnTerminate(100));
}

// A root's busy state calls the task manager and the event processor. Their
// handlers may ask the installer checks again, on this thread or another: the
// calls come after the tracker's lock is left.
TEST_F(Installers, ARootsBusyStateCallsOthersOnlyOutsideTheTrackersLock)
{
    struct Asker {
        std::atomic<bool> done{false};
    };
    auto asker = std::make_shared<Asker>();
    bool answeredMeanwhile = false;
    environment.onCallsOut = [&] {
        // Bounded: a tracker still locked by this thread would hold the question up.
        std::thread([asker, this] {
            policy.Installers().IsChildProcess(900, 100, L"c:\\other\\tool.exe", nullptr);
            asker->done = true;
        }).detach();
        for (int i = 0; i < 200 && !asker->done.load(); ++i)
            Sleep(5);
        answeredMeanwhile = asker->done.load();
    };
    policy.HandleNonMsiOnCreate(nullptr, 100, 1, setup.c_str(), L"SetupTool.exe /quiet");
    EXPECT_EQ(environment.entered[kInstall], 1);
    EXPECT_TRUE(answeredMeanwhile) << "the calls were made under the tracker's lock";
    for (int i = 0; i < 2000 && !asker->done.load(); ++i)
        Sleep(5);
    environment.onCallsOut = nullptr;
}

TEST_F(Installers, AnInstallerThatIsNotGoodOrAProgramThatIsNoInstallerStaysInspected)
{
    whiteListed = false;  // and the reputation service says not good
    policy.HandleNonMsiOnCreate(nullptr, 100, 1, setup.c_str(), nullptr);
    whiteListed = true;
    policy.HandleNonMsiOnCreate(nullptr, 200, 1, helper.c_str(), nullptr);  // 1 MB, no name, no version info
    policy.SetEnableInstallerKernelExclusion(false);
    policy.HandleNonMsiOnCreate(nullptr, 300, 1, setup.c_str(), nullptr);
    EXPECT_TRUE(environment.added.empty());
    EXPECT_TRUE(environment.entered.empty());
    // Terminations still clean up whatever is tracked.
    EXPECT_FALSE(policy.HandleNonMsiOnTerminate(300));
}

// A program that an excluded msiexec starts counts as its child: the
// reputation service's "no verdict" is then enough for a common file. Both
// halves are needed.
TEST_F(Installers, AnExcludedMsiexecsChildTakesTheLenientRule)
{
    whiteListed = false;
    rating = FILE_RATING_NO_VERDICT;
    prevalence = 1000;
    struct Case {
        bool bMsi;
        bool bExcluded;
        bool bAdded;
    } const cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    uint32_t pid = 700;
    for (const Case& c : cases) {
        environment.msiProcesses.clear();
        environment.excluded.clear();
        environment.added.clear();
        if (c.bMsi)
            environment.msiProcesses.insert(pid);
        if (c.bExcluded)
            environment.excluded.insert(pid);
        policy.HandleNonMsiOnCreate(nullptr, pid + 1, pid, setup.c_str(), nullptr);
        EXPECT_EQ(!environment.added.empty(), c.bAdded) << c.bMsi << c.bExcluded;
        policy.HandleNonMsiOnTerminate(pid + 1);
        pid += 10;
    }
}

TEST_F(Installers, TheTimedEndOfAnExtendedCandidateTakesItsOwnExclusionToo)
{
    imageSize = 30 * MB;  // no name matches: an extended candidate by its size
    policy.HandleNonMsiOnCreate(nullptr, 500, 1, helper.c_str(), nullptr);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].uiTaskId, NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION);
    EXPECT_EQ(tasks[0].llDueTime, -3'000'000'000LL);
    EXPECT_EQ(tasks[0].uiPid, 500u);
    EXPECT_EQ(tasks[0].wstrPath, helper);
    policy.HandleNonMsiOnCreate(nullptr, 501, 500, helper.c_str(), nullptr);
    EXPECT_EQ(environment.excluded, (std::set<uint32_t>{500, 501}));

    // The task fires while the installer still runs.
    policy.NotifyIdInstallAppRemoveKernelException(500, helper.c_str());
    EXPECT_TRUE(environment.excluded.empty());
    EXPECT_EQ(environment.exited[kInstall], 1);

    // Its real end later changes nothing more.
    policy.HandleNonMsiOnTerminate(500);
    EXPECT_EQ(environment.removed.size(), 2u);
    EXPECT_EQ(environment.exited[kInstall], 1);
}

TEST_F(Installers, ATaskForAnInstallerThatHasEndedFindsNothingToDo)
{
    imageSize = 30 * MB;
    policy.HandleNonMsiOnCreate(nullptr, 500, 1, helper.c_str(), nullptr);
    policy.HandleNonMsiOnTerminate(500);
    const size_t removals = environment.removed.size();
    policy.NotifyIdInstallAppRemoveKernelException(500, helper.c_str());
    EXPECT_EQ(environment.removed.size(), removals);
    EXPECT_EQ(environment.exited[kInstall], 1);
}

TEST_F(Installers, WithoutATaskManagerTheExtendedCandidateStaysExcluded)
{
    host.Remove(ID_INTERFACE_TASK_MANAGER);
    imageSize = 30 * MB;
    LogCapture log;
    policy.HandleNonMsiOnCreate(nullptr, 500, 1, helper.c_str(), nullptr);
    EXPECT_TRUE(log.Contains(L"HandleNonMsiOnCreate: ID_INTERFACE_TASK_MANAGER is not ready"));
    EXPECT_EQ(environment.excluded, (std::set<uint32_t>{500}));
}

TEST_F(Installers, AnMsiInstallationNeedsTheInstallSwitchAndAnExistingPackage)
{
    const std::wstring missing = package + L".gone";
    policy.HandleMsiOnCreate(nullptr, 1, 600, L"c:\\windows\\system32\\msiexec.exe",
                             MsiCommandLine(L"/i", missing).c_str());
    policy.HandleMsiOnCreate(nullptr, 1, 601, L"c:\\windows\\system32\\msiexec.exe",
                             MsiCommandLine(L"/x", package).c_str());
    policy.HandleMsiOnCreate(nullptr, 1, 602, L"c:\\windows\\system32\\msiexec.exe", nullptr);
    EXPECT_TRUE(environment.added.empty());

    policy.HandleMsiOnCreate(nullptr, 1, 603, L"c:\\windows\\system32\\msiexec.exe",
                             MsiCommandLine(L"/I", package).c_str());
    EXPECT_EQ(environment.added, (std::vector<uint32_t>{603}));
    EXPECT_EQ(environment.entered[kInstall], 1);
}

// A package or image on another machine is not vouched for: neither the
// neighbours nor the policy open it, and the installer stays inspected.
TEST_F(Installers, NetworkPackagesAndImagesAreNeverOpened)
{
    int calls = 0;
    const auto asked = [&calls](uint32_t, void*, void*) {
        ++calls;
        return VESK_OK;
    };
    host.Add(ID_INTERFACE_WHITELIST_ENGINE, asked);
    host.Add(ID_INTERFACE_UTIL_SYSINFO, asked);
    host.Add(ID_INTERFACE_FILE_REPUTATION, asked);
    uint32_t pid = 600;
    for (const wchar_t* path : {L"\\\\nohost\\s\\a.msi", L"\\\\?\\UNC\\nohost\\s\\a.msi", L"//nohost/s/a.msi"}) {
        policy.HandleMsiOnCreate(nullptr, 1, ++pid, L"c:\\windows\\system32\\msiexec.exe",
                                 MsiCommandLine(L"/i", path).c_str());
        policy.HandleNonMsiOnCreate(nullptr, ++pid, 1, (std::wstring(path) + L"\\SetupTool.exe").c_str(), nullptr);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(environment.added.empty());
}

TEST_F(Installers, OfOverlappingMsiInstallationsTheFirstHoldsTheBusyState)
{
    const std::wstring commandLine = MsiCommandLine(L"/i", package);
    policy.HandleMsiOnCreate(nullptr, 1, 700, L"msiexec.exe", commandLine.c_str());
    policy.HandleMsiOnCreate(nullptr, 1, 701, L"msiexec.exe", commandLine.c_str());
    EXPECT_EQ(environment.added, (std::vector<uint32_t>{700, 701}));
    EXPECT_EQ(environment.entered[kInstall], 1);

    policy.HandleMsiOnTerminate(701);
    EXPECT_EQ(environment.exited[kInstall], 0);
    policy.HandleMsiOnTerminate(700);
    EXPECT_EQ(environment.exited[kInstall], 1);
    EXPECT_EQ(policy.MsiInstallerPid(), 0u);
}

TEST_F(Installers, ALargePackageOfATrackedTreeIsExcludedWithoutTheCheck)
{
    policy.HandleNonMsiOnCreate(nullptr, 100, 1, setup.c_str(), nullptr);
    whiteListed = false;  // the package would fail the check
    imageSize = 20'971'520;
    const std::wstring commandLine = MsiCommandLine(L"/i", package);
    policy.HandleMsiOnCreate(nullptr, 100, 800, L"msiexec.exe", commandLine.c_str());
    EXPECT_EQ(environment.excluded.count(800), 1u);

    imageSize = 20'971'519;  // just below: the check decides, and fails
    policy.HandleMsiOnCreate(nullptr, 100, 801, L"msiexec.exe", commandLine.c_str());
    EXPECT_EQ(environment.excluded.count(801), 0u);

    // The configured threshold holds from then on.
    LogCapture log(1);
    policy.SetChildMsiFileSizeThreshold(20'971'519);
    EXPECT_TRUE(log.Contains(L"uiChildMsiFileSizeThreshold:0x13fffff"));
    policy.HandleMsiOnCreate(nullptr, 100, 802, L"msiexec.exe", commandLine.c_str());
    EXPECT_EQ(environment.excluded.count(802), 1u);
}

TEST_F(Installers, OnlyDuringAnInstallationIsAParentTrustedAsTheInstallService)
{
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring services = std::wstring(windows) + L"\\SYSTEM32\\Services.EXE";
    environment.images[40] = services;
    environment.images[41] = std::wstring(windows) + L"\\system32\\svchost.exe";
    environment.msiServicePid = 42;

    EXPECT_FALSE(policy.IsTrustedInstallerParent(40));
    EXPECT_FALSE(policy.IsTrustedInstallerParent(42));
    environment.busyMask = kInstall | VESK_SYSTEM_IO_BUSY_FILE_COPY;
    EXPECT_TRUE(policy.IsTrustedInstallerParent(40));
    EXPECT_TRUE(policy.IsTrustedInstallerParent(42));
    EXPECT_FALSE(policy.IsTrustedInstallerParent(41));
    EXPECT_FALSE(policy.IsTrustedInstallerParent(0));
}

TEST_F(Installers, TheFacadeQueryAsksWithoutACommandLine)
{
    policy.SetInstallerCmdLineArgList(L"/s;/silent");  // the argument rule needs a command line
    imageSize = 6 * MB;
    EXPECT_FALSE(policy.IsNonMsiInstallerCandidate(900, helper.c_str()));
    EXPECT_TRUE(policy.IsNonMsiInstallerCandidate(901, setup.c_str()));
    imageSize = 30 * MB;
    EXPECT_TRUE(policy.IsNonMsiInstallerCandidate(902, helper.c_str()));
    EXPECT_FALSE(policy.IsNonMsiInstallerCandidate(903, nullptr));
}

TEST_F(Installers, ListsAreReplacedWhileWorkersReadThem)
{
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            policy.IsNonMsiInstallerCandidate(950, setup.c_str());
            policy.OpenDocApps().Contains(L"winword.exe");
        }
    });
    for (int i = 0; i < 300; ++i) {
        policy.SetNonMsiInstallerSkipList(i % 2 ? L"setup;install" : L"inst", L"setup");
        policy.SetNonMsiInstallerBlacklist(i % 2 ? L"setuptool" : L"");
        policy.SetInstallerCmdLineArgList(L"/s;/q");
        policy.SetSystemBusyOpenDocAppImageNames(i % 2 ? L"winword.exe;excel.exe" : L"", 20);
    }
    stop.store(true);
    reader.join();
    EXPECT_TRUE(policy.OpenDocApps().Contains(L"excel.exe"));
    policy.SetSystemBusyOpenDocAppImageNames(L"", 20);
    EXPECT_TRUE(policy.OpenDocApps().Empty());  // an empty list switches the check off
    EXPECT_EQ(policy.OpenDocApps().IntervalSec(), 20u);
}

TEST_F(Installers, TheOpenDocumentStateEndsWhenItsTaskFires)
{
    policy.OnOpenDocAppExitBusyState(L"winword.exe");
    policy.OnOpenDocAppExitBusyState(nullptr);
    EXPECT_EQ(environment.exited[VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP], 2);
}

}  // namespace
