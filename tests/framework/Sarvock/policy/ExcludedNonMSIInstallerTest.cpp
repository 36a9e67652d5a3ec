#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "ExcludedNonMSIInstaller.h"
#include "LogCapture.h"
#include "SysInfoRecords.h"
#include "VeskModule.h"

namespace {

constexpr uint64_t MB = 1024 * 1024;

// The system-information utility as far as the size query needs it: a size per path.
struct SysInfoHost {
    // The host table, with the way back to its owner right behind it.
    struct Table {
        PluginInterfaceOrganizer functions;
        SysInfoHost* owner;
    } table{{}, this};
    bool available = true;
    VESKSTATUS status = VESK_OK;
    std::map<std::wstring, uint64_t> sizes;
    FileInfoQuery lastQuery{};
    int calls = 0;
    int handleTag = 0;

    SysInfoHost()
    {
        table.functions.pfQueryInterface = [](PluginInterfaceOrganizer* t, uint64_t key) -> HostInterfaceHandle {
            SysInfoHost* self = Owner(t);
            return self->available && key == MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO) ? &self->handleTag : nullptr;
        };
        table.functions.pfReleaseInterface = [](PluginInterfaceOrganizer*, HostInterfaceHandle) {};
        table.functions.pfCallFunc = [](PluginInterfaceOrganizer* t, HostInterfaceHandle, uint32_t id, void* in,
                                        void* out) {
            SysInfoHost* self = Owner(t);
            if (id != SYSINFO_FUNC_FILE_INFO)
                return VESK_E_INVALID_ARG;
            ++self->calls;
            self->lastQuery = *static_cast<FileInfoQuery*>(in);
            const auto it = self->sizes.find(self->lastQuery.pwszPath);
            static_cast<FileInfoResult*>(out)->ullFileSize = it == self->sizes.end() ? 0 : it->second;
            return self->status;
        };
    }
    PluginInterfaceOrganizer* Host() { return &table.functions; }
    static SysInfoHost* Owner(PluginInterfaceOrganizer* t) { return reinterpret_cast<Table*>(t)->owner; }
};

std::wstring EnvFolder(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH] = {};
    GetEnvironmentVariableW(name, buffer, MAX_PATH);
    return buffer;
}

// The folder of this program, outside the Windows, Program Files and AppData folders.
std::wstring OwnFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path = buffer;
    return path.substr(0, path.rfind(L'\\') + 1);
}

struct Installer : testing::Test {
    SysInfoHost host;
    ExcludedNonMSIInstaller installer;
    CInstallerArgumentSet args;
    VESK_SysEvent sysEvent{};
    AskEvent slot{};
    const std::wstring downloads = L"C:\\Users\\ann\\Downloads\\";
    const std::wstring programFiles = EnvFolder(L"ProgramFiles") + L"\\Vendor\\";

    struct Answer {
        bool candidate;
        uint32_t root;
        bool extended;
        bool child;
    };

    void SetUp() override
    {
        installer.Initialize(host.Host());
        ASSERT_TRUE(installer.IsEnabled());
        installer.SetSkipLists({L"setup", L"install"}, {L"_sfx"});
        installer.SetBlacklist({L"setupdiag"});
        slot.pSysEvent = &sysEvent;
    }

    Answer Ask(uint32_t pid, uint32_t parent, const wchar_t* path, const wchar_t* commandLine = nullptr,
               bool trustedParent = false, const AskEvent* eventSlot = nullptr)
    {
        Answer a{};
        a.candidate = installer.IsCandidate(pid, parent, path, commandLine, args, eventSlot, a.root, a.extended,
                                            a.child, trustedParent);
        return a;
    }
    Answer Ask(uint32_t pid, uint32_t parent, const std::wstring& path, const wchar_t* commandLine = nullptr,
               bool trustedParent = false, const AskEvent* eventSlot = nullptr)
    {
        return Ask(pid, parent, path.c_str(), commandLine, trustedParent, eventSlot);
    }
};

TEST_F(Installer, NamesDecideAndTheBlacklistWins)
{
    LogCapture log(1);
    struct Case {
        const wchar_t* file;
        bool candidate;
    } const cases[] = {
        {L"Setup_Tool.exe", true},      // begins with a name
        {L"mysetup.exe", false},        // a name only in the middle does not count
        {L"app_sfx.exe", true},         // a generic fragment anywhere
        {L"setupdiag_sfx.exe", false},  // the blacklist beats both
        {L"SetupDiagnose.exe", false},  // blacklist by prefix, after lower-casing
        {L"installer64.exe", true},
    };
    for (const Case& c : cases) {
        const Answer a = Ask(1200, 900, downloads + c.file);
        EXPECT_EQ(a.candidate, c.candidate) << testing::PrintToString(std::wstring(c.file));
        EXPECT_EQ(a.root, c.candidate ? 1200u : 0u);
        EXPECT_FALSE(a.extended);
    }
    EXPECT_TRUE(log.Contains(L"[NonMsiInstaller] Found candidate - [0x4b0] path=" + downloads + L"Setup_Tool.exe"));
    EXPECT_TRUE(log.Contains(L"[NonMsiInstaller] Found candidate(gn) - [0x4b0]"));
    EXPECT_TRUE(log.Contains(L"[NonMsiInstaller] Match blacklist - [setupdiag] path="));
    EXPECT_TRUE(log.Contains(L"bIsCandidate = 1, bIsExtendedCandidate = 0"));
}

TEST_F(Installer, ProgramFoldersNeedATrustedParentAndThenGiveExtendedCandidates)
{
    const std::wstring appData = L"C:\\Users\\ann\\AppData\\Local\\Temp\\setup.exe";
    for (const std::wstring& path : {programFiles + L"setup.exe", appData}) {
        const Answer untrusted = Ask(1200, 900, path);
        EXPECT_FALSE(untrusted.candidate);
        EXPECT_FALSE(untrusted.extended);
        const Answer trusted = Ask(1200, 900, path, nullptr, true);
        EXPECT_FALSE(trusted.candidate);
        EXPECT_TRUE(trusted.extended);
        EXPECT_EQ(trusted.root, 1200u);
    }
    // The Windows folder is skipped whoever the parent is.
    const std::wstring windows = EnvFolder(L"windir") + L"\\Temp\\setup.exe";
    EXPECT_FALSE(Ask(1200, 900, windows, nullptr, true).extended);
    EXPECT_FALSE(Ask(1200, 900, windows).candidate);
    EXPECT_EQ(host.calls, 0);  // every one decided before the size query
}

TEST_F(Installer, TreesComeBeforeFolderRules)
{
    ASSERT_TRUE(Ask(1200, 900, downloads + L"setup.exe").candidate);
    ASSERT_TRUE(installer.AddExcludedProcess(1200, 1200));

    const std::wstring windowsChild = EnvFolder(L"windir") + L"\\System32\\msiexec.exe";
    const Answer child = Ask(1300, 1200, windowsChild);
    EXPECT_TRUE(child.candidate);
    EXPECT_TRUE(child.child);
    EXPECT_EQ(child.root, 1200u);
    ASSERT_TRUE(installer.AddExcludedProcess(1300, 1200));

    const Answer grandchild = Ask(1400, 1300, programFiles + L"helper.exe");
    EXPECT_TRUE(grandchild.candidate);
    EXPECT_EQ(grandchild.root, 1200u);
    EXPECT_TRUE(installer.IsChildProcess(1400, 1300, nullptr, nullptr));

    // Tracked processes themselves are not asked about again, and parent 0 is no parent.
    EXPECT_FALSE(Ask(1300, 1200, windowsChild).candidate);
    ASSERT_TRUE(installer.AddExcludedProcess(0, 0));
    EXPECT_FALSE(Ask(1500, 0, downloads + L"tool.exe").candidate);
    EXPECT_FALSE(installer.IsChildProcess(1500, 777, nullptr, nullptr));
}

TEST(InstallerTrees, AreAddedAndHandedBackWholeEachRootReportedOnce)
{
    std::vector<std::pair<bool, uint32_t>> roots;
    ExcludedNonMSIInstaller installer([&](bool entered, uint32_t root) { roots.emplace_back(entered, root); });
    EXPECT_FALSE(installer.AddExcludedProcess(20, 10));  // root not tracked
    ASSERT_TRUE(installer.AddExcludedProcess(10, 10));
    ASSERT_TRUE(installer.AddExcludedProcess(20, 10));
    ASSERT_TRUE(installer.AddExcludedProcess(30, 10));
    ASSERT_TRUE(installer.AddExcludedProcess(10, 10));  // the existing tree stays, and is not a second root

    std::set<uint32_t> tree;
    uint32_t root = 99;
    ASSERT_TRUE(installer.RemoveExcludedProcess(30, tree, root));
    EXPECT_EQ(root, 10u);
    EXPECT_TRUE(tree.empty());
    EXPECT_FALSE(installer.IsChildProcess(31, 30, nullptr, nullptr));

    ASSERT_TRUE(installer.RemoveExcludedProcess(10, tree, root));
    EXPECT_EQ(root, 10u);
    EXPECT_EQ(tree, (std::set<uint32_t>{10, 20}));
    EXPECT_FALSE(installer.RemoveExcludedProcess(20, tree, root));  // went with its root
    EXPECT_FALSE(installer.IsChildProcess(21, 20, nullptr, nullptr));
    EXPECT_FALSE(installer.RemoveExcludedProcess(10, tree, root));  // the timed removal after the end
    EXPECT_EQ(roots, (std::vector<std::pair<bool, uint32_t>>{{true, 10}, {false, 10}}));
}

TEST_F(Installer, FileSizeAndArgumentsDecideWhatNoNameDoes)
{
    args.Replace({L"/silent", L"--install"});
    struct Case {
        uint64_t size;
        const wchar_t* commandLine;
        bool extended;
    } const cases[] = {
        {30 * MB, nullptr, true},                        // large enough on its own
        {6 * MB, L"\"c:\\x\\tool.exe\" /silent", true},  // an installer argument
        {6 * MB, L"tool.exe /silent /other", true},      // only the first argument counts
        {6 * MB, L"tool.exe /other /silent", false},
        {6 * MB, L"tool.exe", false},
        {6 * MB, nullptr, false},              // no command line: no crash, no match
        {4 * MB, L"tool.exe /silent", false},  // too small for the argument rule
        {1 * MB, L"tool.exe --install", false},
    };
    const std::wstring path = downloads + L"tool.exe";
    for (const Case& c : cases) {
        host.sizes[path] = c.size;
        const Answer a = Ask(1200, 900, path, c.commandLine);
        EXPECT_FALSE(a.candidate);
        EXPECT_EQ(a.extended, c.extended) << c.size << " " << (c.commandLine ? c.commandLine : L"(null)");
        EXPECT_EQ(a.root, c.extended ? 1200u : 0u);
    }
    args.Replace({});
    host.sizes[path] = 6 * MB;
    EXPECT_FALSE(Ask(1200, 900, path, L"tool.exe /silent").extended);
}

TEST_F(Installer, VersionNamesMakeSmallFilesCandidates)
{
    // A DLL of the platform beside this program: "VESK VeskDebugLog (stand-in)".
    const std::wstring file = OwnFolder() + L"VeskDebugLog.dll";
    host.sizes[file] = 1 * MB;
    EXPECT_FALSE(Ask(1200, 900, file, nullptr, false, &slot).candidate);  // no generic name in it

    installer.SetSkipLists({}, {L"stand-in"});
    const Answer a = Ask(1200, 900, file, nullptr, false, &slot);
    EXPECT_TRUE(a.candidate);
    EXPECT_EQ(a.root, 1200u);
    EXPECT_FALSE(Ask(1200, 900, file).candidate);  // without an event slot the resource is not read

    installer.SetSkipLists({}, {L"veskdebuglog.dll"});  // the original file name, lower-cased
    EXPECT_TRUE(installer.MatchGenericFileInformation(file.c_str(), &slot));
    installer.SetSkipLists({}, {L"VeskDebugLog"});  // upper-case entries never match
    EXPECT_FALSE(installer.MatchGenericFileInformation(file.c_str(), &slot));
    AskEvent bare{};
    EXPECT_FALSE(installer.MatchGenericFileInformation(file.c_str(), &bare));
    EXPECT_FALSE(installer.MatchGenericFileInformation((OwnFolder() + L"missing.dll").c_str(), &slot));
}

// The argument rule takes 5,242,880 bytes or more; the version check, files
// below 20,971,520 bytes; from there on a file is an extended candidate alone.
TEST_F(Installer, TheSizeLimitsAtTheirValuesAndBothNeighbours)
{
    args.Replace({L"/silent"});
    installer.SetSkipLists({}, {L"stand-in"});  // the version names of the DLL below
    const std::wstring versioned = OwnFolder() + L"VeskDebugLog.dll";
    const std::wstring plain = downloads + L"tool.exe";
    struct Case {
        const std::wstring* path;
        uint64_t size;
        const wchar_t* commandLine;
        bool candidate;
        bool extended;
    } const cases[] = {
        {&plain, 5242879, L"tool.exe /silent", false, false},
        {&plain, 5242880, L"tool.exe /silent", false, true},
        {&plain, 5242881, L"tool.exe /silent", false, true},
        {&versioned, 20971519, nullptr, true, false},
        {&versioned, 20971520, nullptr, false, true},
        {&versioned, 20971521, nullptr, false, true},
        {&plain, 20971519, nullptr, false, false},
    };
    for (const Case& c : cases) {
        host.sizes[*c.path] = c.size;
        const Answer a = Ask(1200, 900, *c.path, c.commandLine, false, &slot);
        EXPECT_EQ(a.candidate, c.candidate) << c.size;
        EXPECT_EQ(a.extended, c.extended) << c.size;
        EXPECT_EQ(a.root, c.candidate || c.extended ? 1200u : 0u) << c.size;
    }
}

TEST_F(Installer, SizeQueryNamesTheProcessOnlyForItsOwnImage)
{
    LogCapture log(1);
    uint64_t size = 0;
    host.sizes[L"c:\\x.exe"] = 0x1234;
    struct Case {
        const AskEvent* slot;
        uint32_t devType;
        uint32_t expectedPid;
    } const cases[] = {{nullptr, 0, 77}, {&slot, 8, 77}, {&slot, 7, 0}};
    for (const Case& c : cases) {
        sysEvent.uiDevType = c.devType;
        ASSERT_TRUE(installer.GetProcessImageFileSize(77, L"c:\\x.exe", c.slot, size));
        EXPECT_EQ(size, 0x1234u);
        EXPECT_EQ(host.lastQuery.uiProcessId, c.expectedPid);
        EXPECT_EQ(host.lastQuery.uiWhat, FILE_INFO_QUERY_SIZE_ONLY);
    }
    EXPECT_TRUE(log.Contains(L"Retrieved process image file size = 0x1234, wszImagePath = c:\\x.exe"));

    host.status = 0xE0400001;
    EXPECT_FALSE(installer.GetProcessImageFileSize(77, L"c:\\x.exe", nullptr, size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.Contains(L"Can't get process image file size. asStatus = 0xe0400001"));
    host.available = false;
    EXPECT_FALSE(installer.GetProcessImageFileSize(77, L"c:\\x.exe", nullptr, size));
    EXPECT_TRUE(log.Contains(L"SysInfo Utility is not ready"));
    host.sizes[downloads + L"tool.exe"] = 30 * MB;
    EXPECT_FALSE(Ask(1200, 900, downloads + L"tool.exe").extended);  // no size, no verdict
}

TEST_F(Installer, BadInputIsNeverACandidate)
{
    installer.SetSkipLists({L"", L"setup", L"SETUP"}, {L""});  // a stray ";" and an upper-case entry
    installer.SetBlacklist({L""});
    struct Case {
        uint32_t pid;
        const wchar_t* path;
    } const cases[] = {
        {1200, nullptr},
        {1200, L""},
        {4, L"C:\\Users\\ann\\Downloads\\setup.exe"},
        {1200, L"setup.exe"},
        {1200, L"C:\\Users\\ann\\Downloads\\"},
        {1200, L"C:\\Users\\ann\\Downloads\\tool.exe"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Ask(c.pid, 900, c.path, nullptr).candidate) << c.pid;
    EXPECT_TRUE(Ask(1200, 900, downloads + L"SETUP.exe").candidate);  // by the lower-case entry
}

TEST(InstallerSetUp, FoldersAndTheTrustedParentImage)
{
    ExcludedNonMSIInstaller installer;
    LogCapture log(1);
    installer.Initialize(nullptr);
    EXPECT_TRUE(log.Contains(L"m_pPluginOrg is NULL!"));
    EXPECT_TRUE(installer.InstallerParentImagePaths().empty());

    SysInfoHost host;
    installer.Initialize(host.Host());
    ASSERT_EQ(installer.InstallerParentImagePaths().size(), 1u);
    EXPECT_EQ(installer.InstallerParentImagePaths().front(), EnvFolder(L"windir") + L"\\system32\\services.exe");

    // Without a Program Files folder nothing is a candidate, not even a tree member.
    ExcludedNonMSIInstaller disabled;
    disabled.Initialize(host.Host(), PathVariableTable{{L"%WINDIR%", EnvFolder(L"windir")}});
    EXPECT_FALSE(disabled.IsEnabled());
    EXPECT_TRUE(log.Contains(L"PROGRAMFILES not exist"));
    disabled.SetSkipLists({L"setup"}, {});
    ASSERT_TRUE(disabled.AddExcludedProcess(10, 10));
    CInstallerArgumentSet args;
    uint32_t root = 0;
    bool extended = false;
    bool child = false;
    EXPECT_FALSE(disabled.IsCandidate(20, 10, L"C:\\Users\\ann\\Downloads\\setup.exe", nullptr, args, nullptr, root,
                                      extended, child, false));
    EXPECT_FALSE(disabled.IsChildProcess(20, 10, nullptr, nullptr));
}

TEST_F(Installer, ListsReplacedWhileWorkersAsk)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    host.sizes[OwnFolder() + L"VeskDebugLog.dll"] = 1 * MB;
    installer.SetSkipLists({L"setup"}, {L"stand-in"});
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            const std::wstring file = OwnFolder() + L"VeskDebugLog.dll";
            while (!stop) {
                if (!Ask(1200, 900, downloads + L"setup.exe").candidate)
                    ++wrong;
                if (!Ask(1200, 900, file, nullptr, false, &slot).candidate)
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        installer.SetSkipLists({L"setup", std::to_wstring(i)}, {L"stand-in", std::to_wstring(i)});
        installer.SetBlacklist({L"x" + std::to_wstring(i)});
        args.Replace({L"/" + std::to_wstring(i)});
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
