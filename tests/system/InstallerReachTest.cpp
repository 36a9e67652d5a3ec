// The Windows Installer's own process through the shipped library: msiexec
// installing a vouched package puts the system in the installing state until
// it ends; what another msiexec then creates with a listed extension on a
// device other than a disk is not scanned, goes to the installer file check's
// cache, and, with "gcl_first" configured, excludes that msiexec too.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <string>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "ExceptionListRecords.h"
#include "FileReputation.h"
#include "LogCapture.h"
#include "QxSysEvt.h"
#include "SceneNeighbours.h"
#include "SystemFixture.h"
#include "VeskModule.h"
#include "VeskSystemState.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kInstallerNames = 0x0282001C;
constexpr ConfigId kInstallerGenericNames = 0x0282001D;
constexpr uint32_t kNetworkDevice = 2;  // any device type but the disk file system's
constexpr uint32_t kWaitMs = 10000;

std::wstring SystemMsiexec()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows, length < MAX_PATH ? length : 0) + L"\\System32\\msiexec.exe";
}

bool Release(const QxStandinEvent& event, QxStandinOutcome* outcome = nullptr)
{
    QxStandinOutcome ignored{};
    return QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, kWaitMs,
                               outcome ? outcome : &ignored);
}

// The installer file check's cache: it takes every file it is asked about.
struct InstallerFileCache {
    std::atomic<uint32_t> uiQueries{0};
    std::atomic<uint32_t> uiAdded{0};  // updates that asked to add the file

    static VESKSTATUS Call(void* context, uint32_t functionId, void*, void* out)
    {
        auto& cache = *static_cast<InstallerFileCache*>(context);
        auto* answer = static_cast<RtsCacheAnswer*>(out);
        if (functionId == RTS_CACHE_FUNC_QUERY && answer) {
            ++cache.uiQueries;
            answer->uiIsGood = 1;
        } else if (functionId == RTS_CACHE_FUNC_UPDATE && answer && answer->bAddToCache == 1) {
            ++cache.uiAdded;
        }
        return VESK_OK;
    }
};

class InstallerReachTest : public testing::Test {
protected:
    void TearDown() override
    {
        StopDemoPlugin(plugin);
        if (!package.empty())
            DeleteFileW(package.c_str());
    }

    void Start(const std::wstring& msiSkipExtensions, bool bExceptionList = true,
               const std::map<ConfigId, ConfigStandinValue>& settings = {})
    {
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
            repository.Install();
            repository.Set(kTrustedList, std::wstring());
            repository.Set(kSkippedList, std::wstring());
            repository.Set(kMsiSkipExtList, msiSkipExtensions);
            repository.Set(VESK_CFG_SYSTEM_BUSY_STATE_ENABLED, true);
            repository.Set(VESK_CFG_SYSTEM_STATE_CHECK_DELAY_SEC, 15u);
            repository.Set(VESK_CFG_SYSTEM_STATE_MAX_BUSY_TIME_SEC, 3600u);
            for (const auto& [id, value] : settings)
                repository.Set(id, value);
            SceneNeighbours::Install();
            HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_INSTALLER_FILE_CHECK), InstallerFileCache::Call,
                                  &cache);
            HostStandin_SetAvailable(MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION), bExceptionList ? 1 : 0);
        });
        ASSERT_TRUE(failure.empty()) << Narrow(failure);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
    }

    // A package on the local disk, which the white-list engine vouches for.
    std::wstring MakePackage()
    {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        package = std::wstring(folder) + L"reach_setup.msi";
        const HANDLE file = CreateFileW(package.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return package;
    }

    // `parent` starts the system's msiexec, which becomes parent + 100.
    static bool StartMsiexec(uint32_t parent, const std::wstring& commandLine)
    {
        const std::wstring image = SystemMsiexec();
        QxStandinEvent event = MakeDemoEvent({L"explorer.exe", parent, L"start", image.c_str(), true, L"allowed"});
        event.report.process.pwszCommandLine = commandLine.c_str();
        return Release(event);
    }
    static bool EndProcess(uint32_t parent)
    {
        return Release(MakeDemoEvent({L"explorer.exe", parent, L"end", SystemMsiexec().c_str(), false, L""}));
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
    InstallerFileCache cache;
    std::wstring package;
};

constexpr uint32_t kInstalling = VESK_SYSTEM_IO_BUSY_INSTALLAPP;

TEST_F(InstallerReachTest, TheInstallingStateLastsUntilItsMsiexecEnds)
{
    Start(L"exe");
    const LogCapture log(1);
    const std::wstring enter = L"EnteringBusyState - 0x" + std::to_wstring(kInstalling);
    const std::wstring exit = L"ExitingBusyState - 0x" + std::to_wstring(kInstalling);
    ASSERT_TRUE(StartMsiexec(8100, L"msiexec.exe /i \"" + MakePackage() + L"\""));
    EXPECT_TRUE(SceneNeighbours::IsExcepted(8200)) << "a vouched package's msiexec is excluded";
    ASSERT_EQ(log.Count(enter), 1u);

    // Another msiexec, and its end, leave the state to the one that entered it.
    ASSERT_TRUE(StartMsiexec(8300, L"msiexec.exe /V"));
    ASSERT_TRUE(EndProcess(8300));
    EXPECT_EQ(log.Count(exit), 0u);

    ASSERT_TRUE(EndProcess(8100));
    EXPECT_EQ(log.Count(exit), 1u) << "the installer's end leaves the state";
    // A second end of the same process leaves nothing more.
    ASSERT_TRUE(EndProcess(8100));
    EXPECT_EQ(log.Count(exit), 1u);
}

// Without the exception list, or when it refuses, a vouched installer is
// excluded at the driver from the process table as it starts, though its
// entry is made only after its installer handler ran; the exclusion ends with it.
TEST_F(InstallerReachTest, WithoutTheExceptionListTheDriverExcludesAStartingInstaller)
{
    struct Case {
        const char* name;
        bool bExceptionList;  // present, but refusing to add items
        bool bMsi;
    };
    const Case cases[] = {{"msiexec, no list", false, true},
                          {"msiexec, list refuses", true, true},
                          {"setup program, no list", false, false},
                          {"setup program, list refuses", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(L"exe", c.bExceptionList,
              {{kInstallerNames, std::wstring(L"setup")}, {kInstallerGenericNames, std::wstring()}});
        HostStandin_SetFailure(MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION), UTIL_EXCEPTION_ADD_ITEMS,
                               VESK_E_NOT_SUPPORTED);
        const LogCapture log(1);
        if (c.bMsi) {
            ASSERT_TRUE(StartMsiexec(8100, L"msiexec.exe /i \"" + MakePackage() + L"\""));
        } else {
            ASSERT_TRUE(Release(MakeDemoEvent(
                {L"explorer.exe", 8100, L"start", L"C:\\Installers\\setup_viewer.exe", true, L"allowed"})));
        }
        EXPECT_TRUE(QxStandin_IsExcludedPid(8200)) << "the driver excludes the installer";
        EXPECT_FALSE(SceneNeighbours::IsExcepted(8200));
        EXPECT_EQ(log.Count(L"This process doesn't exist! PID = 0x2008"), 0u);
        // A report of the installer's own is not sent while the driver honours it.
        QxStandin_SetHonourExclusion(1);
        QxStandinOutcome outcome{};
        ASSERT_TRUE(
            Release(MakeDemoEvent({L"setup.exe", 8200, L"write", L"C:\\Temp\\x.exe", true, L"allowed"}), &outcome));
        EXPECT_EQ(outcome.uiState, static_cast<uint32_t>(QXSTANDIN_EVENT_EXCLUDED));
        QxStandin_SetHonourExclusion(0);

        ASSERT_TRUE(EndProcess(8100));
        EXPECT_FALSE(QxStandin_IsExcludedPid(8200)) << "its exclusion ends with it";
        StopDemoPlugin(plugin);
        plugin = {};
        if (!package.empty())
            DeleteFileW(package.c_str());
    }
}

// What msiexec creates off the disk with a listed extension, while an
// installation goes on, is not scanned and goes to the cache; with
// "gcl_first" the creating msiexec is excluded as well: by the exception list,
// or, when there is none, at the driver from the process table.
TEST_F(InstallerReachTest, AnInstallersVouchedFileGoesToTheCache)
{
    struct Case {
        const wchar_t* extensions;
        bool bExceptionList;
        bool bListed;          // the exception list holds the msiexec
        bool bDriverExcluded;  // the driver's own exclusion holds it
    };
    for (const Case& c : {Case{L"exe", true, false, false}, Case{L"exe;gcl_first", true, true, false},
                          Case{L"exe;gcl_first", false, false, true}}) {
        SCOPED_TRACE(Narrow(c.extensions) + (c.bExceptionList ? " with" : " without") + " the exception list");
        Start(c.extensions, c.bExceptionList);
        ASSERT_TRUE(StartMsiexec(8100, L"msiexec.exe /i \"" + MakePackage() + L"\""));
        ASSERT_TRUE(StartMsiexec(8300, L"msiexec.exe /V"));
        // The pool learns the installing state from its announcement.
        ASSERT_EQ(HostStandin_DeliverPostedEvents(), 1u);
        ASSERT_FALSE(QxStandin_IsExcludedPid(8400));
        ASSERT_FALSE(SceneNeighbours::IsExcepted(8400));

        const wchar_t* created = L"C:\\Program Files\\App\\tool.exe";
        QxStandinEvent event = MakeDemoEvent({L"msiexec.exe", 8400, L"write", created, true, L"allowed"});
        event.report.file.DevType = kNetworkDevice;
        QxStandinOutcome outcome{};
        ASSERT_TRUE(Release(event, &outcome));
        EXPECT_EQ(outcome.uiAnswer, 0u);
        EXPECT_EQ(DemoScannerCallsFor(created), 0u) << "the installer's file is not scanned";
        EXPECT_EQ(cache.uiQueries.load(), 1u);
        EXPECT_EQ(cache.uiAdded.load(), 1u) << "the good file is added to the cache";
        EXPECT_EQ(SceneNeighbours::IsExcepted(8400), c.bListed);
        EXPECT_EQ(QxStandin_IsExcludedPid(8400), c.bDriverExcluded);

        // The same file from a process that is no installer is scanned.
        const uint32_t queries = cache.uiQueries.load();
        QxStandinEvent other = MakeDemoEvent({L"powershell.exe", 5120, L"write", created, true, L"allowed"});
        other.report.file.DevType = kNetworkDevice;
        ASSERT_TRUE(Release(other));
        EXPECT_EQ(DemoScannerCallsFor(created), 1u);
        EXPECT_EQ(cache.uiQueries.load(), queries);

        StopDemoPlugin(plugin);
        plugin = {};
        cache.uiQueries = 0;
        cache.uiAdded = 0;
    }
}

}  // namespace
