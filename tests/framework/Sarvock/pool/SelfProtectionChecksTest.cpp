// Self-protection checks: which touch of a protected object is a violation,
// and the pending-rename check of the product's folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostStandin.h"
#include "LogCapture.h"
#include "SelfProtectionChecks.h"
#include "VeskEventIds.h"
#include "VeskModule.h"

namespace {

constexpr uint32_t kRegSetValue = 15;
constexpr uint32_t kRegSetSecurity = 21;
constexpr uint32_t kFileWrite = 4;
constexpr uint32_t kFileRename = 5;

class FakeProcesses final : public IProcessTableView {
public:
    void ForEachProcess(const ProcessVisitor&) override {}
    bool IsSystemProcess(uint32_t pid) override { return system.count(pid) != 0; }
    ProcessLookup FindProcessImage(uint32_t pid, std::wstring& image, bool wait) override
    {
        if (!wait && busy)
            return ProcessLookup::Busy;
        const auto it = images.find(pid);
        image = it == images.end() ? L"" : it->second;
        return it != images.end() ? ProcessLookup::Found : ProcessLookup::Missing;
    }
    bool busy = false;
    std::set<uint32_t> system;
    std::map<uint32_t, std::wstring> images;
};

EVENT_REPORT FileEvent(const wchar_t* path, uint32_t access = kFileWrite, const wchar_t* target = nullptr)
{
    EVENT_REPORT event{};
    event.ulEventType = VESK_EVENT_ID_FILEIO;
    event.ulProcessId = 500;
    event.file.path = path;
    event.file.ulAccessType = access;
    event.file.pwszTargetPath = target;
    return event;
}

// Key path and value name as the driver gives them: not terminated.
struct RegistryEvent {
    RegistryEvent(std::wstring key, std::wstring value, uint32_t operation, std::vector<wchar_t> data = {})
        : keyText(key + L"#garbage"), valueText(value + L"#garbage"), bytes(data.size() * sizeof(wchar_t))
    {
        std::memcpy(bytes.data(), data.data(), bytes.size());
        event.ulEventType = VESK_EVENT_ID_REGISTRY;
        event.ulProcessId = 500;
        event.registry.pwcKeyPath = keyText.c_str();
        event.registry.ulKeyPathLength = static_cast<uint32_t>(key.size());
        event.registry.pwcValueName = valueText.c_str();
        event.registry.ulValueNameLength = static_cast<uint32_t>(value.size());
        event.registry.ulAccessType = operation;
        event.registry.pValueData = bytes.empty() ? nullptr : bytes.data();
        event.registry.ulDataSize = static_cast<uint32_t>(bytes.size());
    }
    std::wstring keyText;
    std::wstring valueText;
    std::vector<uint8_t> bytes;
    EVENT_REPORT event{};
};

std::vector<wchar_t> MultiString(std::initializer_list<const wchar_t*> strings)
{
    std::vector<wchar_t> data;
    for (const wchar_t* s : strings)
        data.insert(data.end(), s, s + wcslen(s) + 1);
    data.push_back(L'\0');
    return data;
}

class SelfProtectionChecksTest : public ::testing::Test {
protected:
    void SetUp() override { HostStandin_Reset(); }

    CSelfProtectionChecks Make(std::wstring productRoot = L"C:\\Program Files\\Orlith",
                               const wchar_t* install = L"C:\\Program Files\\Orlith\\VESK")
    {
        return CSelfProtectionChecks(
            MakeSelfProtectFolders(install), std::move(productRoot), DefaultBrowserPluginStrings(),
            [this](EVENT_REPORT*, uint32_t* answer) {
                ++driverCalls;
                *answer = driverAnswer;
                return driverStatus;
            },
            processes, HostStandin_Table());
    }
    uint32_t Violations() const
    {
        StandinDelivery deliveries[16] = {};
        const uint32_t count = HostStandin_Deliveries(deliveries, 16);
        uint32_t notices = 0;
        for (uint32_t i = 0; i < count && i < 16; ++i)
            notices += deliveries[i].uiEventId == NOTIFY_ID_EVENT_VIOLATION ? 1 : 0;
        return notices;
    }

    LogCapture m_log{1};
    FakeProcesses processes;
    uint32_t driverAnswer = 1;
    VESKSTATUS driverStatus = VESK_OK;
    int driverCalls = 0;
};

}  // namespace

TEST_F(SelfProtectionChecksTest, ATouchReportedByTheDriverIsAViolationAndIsAnnounced)
{
    CSelfProtectionChecks checks = Make();
    EVENT_REPORT write = FileEvent(L"C:\\Program Files\\Orlith\\VESK\\Sarvock.dll");
    EXPECT_TRUE(checks.ProtectionCheck(&write));
    EXPECT_EQ(Violations(), 1u);
    EXPECT_TRUE(m_log.Contains(L"Violation happened!!"));

    driverAnswer = 0;
    EXPECT_FALSE(checks.ProtectionCheck(&write)) << "nothing protected is touched";
    EXPECT_EQ(Violations(), 1u);

    // A system process passes, described in the log.
    driverAnswer = 1;
    processes.system = {500};
    EXPECT_FALSE(checks.ProtectionCheck(&write));
    EXPECT_TRUE(m_log.Contains(L"Pass an event triggered by system process."));
    processes.system.clear();

    // Without the event manager the verdict stands and nothing is posted.
    HostStandin_SetAvailable(MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR), 0);
    EXPECT_TRUE(checks.ProtectionCheck(&write));
    EXPECT_EQ(Violations(), 1u);
}

TEST_F(SelfProtectionChecksTest, TheDescriptionNamesTheSubjectsImageAsTheProcessTableHasIt)
{
    CSelfProtectionChecks checks = Make();
    EVENT_REPORT write = FileEvent(L"C:\\Program Files\\Orlith\\VESK\\Sarvock.dll");
    EXPECT_TRUE(checks.ProtectionCheck(&write));
    EXPECT_TRUE(m_log.Contains(L"pid=0x1f4, exe=, ")) << "an untracked subject has no image";

    processes.images[500] = L"c:\\tools\\writer.exe";
    EXPECT_TRUE(checks.ProtectionCheck(&write));
    processes.system = {500};
    EXPECT_FALSE(checks.ProtectionCheck(&write));
    EXPECT_EQ(m_log.Count(L"pid=0x1f4, exe=c:\\tools\\writer.exe"), 2u);
}

TEST_F(SelfProtectionChecksTest, OwnLogAndDumpFoldersAreNeverViolations)
{
    CSelfProtectionChecks checks = Make();
    struct Case {
        const wchar_t* path;
        uint32_t access;
        const wchar_t* target;
        bool violation;
    };
    const Case cases[] = {
        {L"C:\\PROGRAM FILES\\Orlith\\VESK\\Debug\\20001\\log.txt", kFileWrite, nullptr, false},
        {L"c:\\program files\\orlith\\vesk\\dump\\a.dmp", kFileWrite, nullptr, false},
        {L"C:\\Program Files\\Orlith\\VESK\\debugger.dll", kFileWrite, nullptr, true},
        // A rename is exempt only when both its paths lie in those folders.
        {L"C:\\Program Files\\Orlith\\VESK\\debug\\a", kFileRename, L"C:\\Program Files\\Orlith\\VESK\\dump\\a", false},
        {L"C:\\Program Files\\Orlith\\VESK\\debug\\evil.bin", kFileRename,
         L"C:\\Program Files\\Orlith\\VESK\\system_config.cfg", true},
        {L"C:\\Program Files\\Orlith\\VESK\\a.dll", kFileRename, L"C:\\Program Files\\Orlith\\VESK\\dump\\a", true},
        {L"C:\\Program Files\\Orlith\\VESK\\debug\\a", kFileWrite, L"C:\\Program Files\\Orlith\\VESK\\a.dll", false},
        {L"C:\\Program Files\\Orlith\\VESK\\a.dll", kFileWrite, L"C:\\Program Files\\Orlith\\VESK\\dump\\a", true},
        {nullptr, kFileWrite, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : L"(null)");
        EVENT_REPORT event = FileEvent(c.path, c.access, c.target);
        EXPECT_EQ(checks.ProtectionCheck(&event), c.violation);
    }

    // An unknown installation folder exempts nothing.
    CSelfProtectionChecks unknown = Make(L"", L"");
    EVENT_REPORT anywhere = FileEvent(L"C:\\Windows\\debug\\x");
    EXPECT_TRUE(unknown.ProtectionCheck(&anywhere));
}

TEST_F(SelfProtectionChecksTest, PlatformKeySecurityIsDeniedWithoutAskingTheDriver)
{
    CSelfProtectionChecks checks = Make();
    driverAnswer = 0;
    RegistryEvent own(L"HKLM\\Software\\Orlith", L"", kRegSetSecurity);
    EXPECT_TRUE(checks.ProtectionCheck(&own.event));
    EXPECT_EQ(driverCalls, 0);
    RegistryEvent below(L"HKLM\\Software\\Orlith\\VESK", L"", kRegSetSecurity);
    RegistryEvent value(L"HKLM\\Software\\Orlith", L"", kRegSetValue);
    for (EVENT_REPORT* event : {&below.event, &value.event})
        EXPECT_FALSE(checks.ProtectionCheck(event)) << "the driver decides those";
    EXPECT_EQ(driverCalls, 2);
}

TEST_F(SelfProtectionChecksTest, AFailedDriverQueryCountsAsNotProtected)
{
    CSelfProtectionChecks checks = Make();
    EVENT_REPORT write = FileEvent(L"C:\\x");
    driverStatus = VESK_E_NOT_INITIALIZED;
    driverAnswer = 0;
    EXPECT_FALSE(checks.ProtectionCheck(&write));
    EXPECT_TRUE(m_log.Contains(L"Calling ProtectionCheck() failed!"));
    m_log.Clear();
    driverStatus = 0x20030000;  // a success that is not plain VESK_OK
    EXPECT_FALSE(checks.ProtectionCheck(&write));
    EXPECT_FALSE(m_log.Contains(L"Calling ProtectionCheck() failed!"));
}

TEST_F(SelfProtectionChecksTest, PendingRenamesOfTheProductFoldersAreViolations)
{
    CSelfProtectionChecks checks = Make(L"C:\\Program Files\\Orlith");
    checks.SetOwnSelfProtectFeatures(OWN_SELF_PROTECT_PENDING_RENAME);
    struct Case {
        std::vector<wchar_t> data;
        bool violation;
    };
    const Case cases[] = {
        {MultiString({L"\\??\\C:\\temp\\a.tmp", L"", L"\\??\\C:\\Program Files (x86)\\Orlith"}), true},
        {MultiString({L"C:\\Program Files (x86)\\Orlith\\"}), true},
        {MultiString({L"\\??\\C:\\Program Files\\Orlith", L""}), true},
        {MultiString({L"C:\\Program Files (x86)\\Orlith\\a.dll", L""}), false},
        {MultiString({L"C:\\Program Files\\Orlith2"}), false},
        {MultiString({L"\\??\\C:\\temp\\a.dll", L"!\\??\\C:\\Program Files\\Orlith"}), true},
        {{}, false},
    };
    for (const Case& c : cases) {
        RegistryEvent event(L"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                            L"PendingFileRenameOperations", kRegSetValue, c.data);
        EXPECT_EQ(checks.CheckPendingFileRenameOperations(&event.event), c.violation)
            << (c.data.empty() ? L"" : c.data.data());
    }

    // Value names are case-insensitive: any spelling names the same value.
    const std::vector<wchar_t> ours = MultiString({L"C:\\Program Files\\Orlith"});
    RegistryEvent otherCase(L"HKLM\\x", L"pendingfilerenameOPERATIONS", kRegSetValue, ours);
    EXPECT_TRUE(checks.CheckPendingFileRenameOperations(&otherCase.event));
    // Windows carries out the second value as well.
    RegistryEvent second(L"HKLM\\x", L"PendingFileRenameOperations2", kRegSetValue, ours);
    EXPECT_TRUE(checks.CheckPendingFileRenameOperations(&second.event));
    RegistryEvent otherOperation(L"HKLM\\x", L"PendingFileRenameOperations", kRegSetSecurity, ours);
    RegistryEvent longerName(L"HKLM\\x", L"PendingFileRenameOperations3", kRegSetValue, ours);
    RegistryEvent shorterName(L"HKLM\\x", L"PendingFileRenameOperation", kRegSetValue, ours);
    for (RegistryEvent* event : {&otherOperation, &longerName, &shorterName})
        EXPECT_FALSE(checks.CheckPendingFileRenameOperations(&event->event));

    RegistryEvent ownRoot(L"HKLM\\x", L"PendingFileRenameOperations", kRegSetValue, ours);
    checks.SetOwnSelfProtectFeatures(0);
    EXPECT_FALSE(checks.CheckPendingFileRenameOperations(&ownRoot.event)) << "the feature is off";

    // An unknown product root matches no path, and denies no other rename.
    CSelfProtectionChecks unknown = Make(L"");
    unknown.SetOwnSelfProtectFeatures(OWN_SELF_PROTECT_PENDING_RENAME);
    const std::vector<wchar_t> other = MultiString({L"C:\\temp\\a.tmp"});
    RegistryEvent anyRename(L"HKLM\\x", L"PendingFileRenameOperations", kRegSetValue, other);
    EXPECT_FALSE(unknown.CheckPendingFileRenameOperations(&anyRename.event));
}

// The root named through its drive's device, its volume or short names is
// the same folder; a file inside it still does not count.
TEST_F(SelfProtectionChecksTest, PendingRenamesNameTheRootInEverySpelling)
{
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring root = std::wstring(temp) + L"Long Product Root Folder";
    CreateDirectoryW(root.c_str(), nullptr);
    wchar_t longRoot[MAX_PATH] = {};
    ASSERT_NE(GetLongPathNameW(root.c_str(), longRoot, MAX_PATH), 0u);
    wchar_t shortRoot[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameW(longRoot, shortRoot, MAX_PATH), 0u);
    const std::wstring rootPath(longRoot);
    ASSERT_GT(rootPath.size(), 3u);
    const wchar_t drive[] = {rootPath[0], L':', L'\0'};
    wchar_t device[MAX_PATH] = {};
    ASSERT_NE(QueryDosDeviceW(drive, device, MAX_PATH), 0u);
    const std::wstring onDevice = std::wstring(device) + rootPath.substr(2);
    wchar_t volume[MAX_PATH] = {};  // "\\?\Volume{...}\"
    const std::wstring driveRoot = std::wstring(drive) + L"\\";
    ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(driveRoot.c_str(), volume, MAX_PATH));
    const std::wstring onVolume = L"\\??\\" + std::wstring(volume).substr(4) + rootPath.substr(3);

    CSelfProtectionChecks checks = Make(rootPath);
    checks.SetOwnSelfProtectFeatures(OWN_SELF_PROTECT_PENDING_RENAME);
    struct Case {
        std::wstring entry;
        bool violation;
    };
    const Case cases[] = {
        {L"\\??\\" + std::wstring(shortRoot), std::wstring(shortRoot) != rootPath},
        {L"!\\??\\" + std::wstring(shortRoot) + L"\\", std::wstring(shortRoot) != rootPath},
        {onDevice, true},
        {L"\\??\\" + onDevice, true},
        {onDevice + L"\\", true},
        {onDevice + L"\\a.dll", false},
        {onVolume, true},
        {onVolume + L"\\a.dll", false},
        {std::wstring(device) + L"0" + rootPath.substr(2), false},  // another volume's device
    };
    for (const Case& c : cases) {
        const std::vector<wchar_t> data = MultiString({L"\\??\\C:\\temp\\a.tmp", c.entry.c_str()});
        for (const wchar_t* value : {L"PendingFileRenameOperations", L"PendingFileRenameOperations2"}) {
            RegistryEvent event(L"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", value, kRegSetValue,
                                data);
            EXPECT_EQ(checks.CheckPendingFileRenameOperations(&event.event), c.violation) << c.entry << L" " << value;
        }
    }
    RemoveDirectoryW(root.c_str());
}

TEST(SelfProtectionHelpers, MultiStringsParentFoldersAndKeywords)
{
    const std::vector<wchar_t> data = MultiString({L"a", L"", L"bc"});
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const auto size = static_cast<uint32_t>(data.size() * sizeof(wchar_t));
    EXPECT_EQ(SplitMultiString(bytes, size), (std::vector<std::wstring>{L"a", L"bc"}));
    EXPECT_EQ(SplitMultiString(bytes, 5 * sizeof(wchar_t)), (std::vector<std::wstring>{L"a"}))
        << "\"bc\" runs to the end without its terminator";
    EXPECT_EQ(SplitMultiString(bytes, size - 1), (std::vector<std::wstring>{L"a", L"bc"})) << "an odd byte is no char";
    EXPECT_TRUE(SplitMultiString(bytes, 1).empty());
    EXPECT_TRUE(SplitMultiString(nullptr, size).empty());

    EXPECT_EQ(GetParentFolder(L"C:\\Program Files\\Orlith\\VESK\\\\"), L"C:\\Program Files\\Orlith");
    EXPECT_EQ(GetParentFolder(L"VESK"), L"");

    EXPECT_TRUE(PathEndsWithKeyword(L"c:\\a\\ORLITH\\", L"C:\\a\\orlith"));
    EXPECT_FALSE(PathEndsWithKeyword(L"c:\\a\\orlith", L""));
    EXPECT_FALSE(PathEndsWithKeyword(L"", L"x"));
    EXPECT_FALSE(PathEndsWithKeyword(L"c:\\" + std::wstring(300, L'a') + L"\\orlith", L"orlith"))
        << "a path too long to make absolute is compared as empty";
}

TEST_F(SelfProtectionChecksTest, BrowserPluginWorkPassesOnlyWhenAllowed)
{
    CSelfProtectionChecks checks = Make();
    processes.images[500] = L"c:\\program files\\internet explorer\\iexplore.exe";
    RegistryEvent settings(
        L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\{5e0a1c43-8b7d-4f26-9a31-c84d2e6b7f05}",
        L"Flags", kRegSetValue);
    EXPECT_TRUE(checks.ProtectionCheck(&settings.event)) << "the switch is off by default";
    checks.SetAllowBrowserPluginEvents(true);
    EXPECT_FALSE(checks.ProtectionCheck(&settings.event));
    EXPECT_TRUE(m_log.Contains(L"Pass BHO event for IE and FF"));

    RegistryEvent otherKey(L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"x", kRegSetValue);
    EXPECT_TRUE(checks.ProtectionCheck(&otherKey.event));

    // A change of another extension passes before the process is even looked up.
    processes.images.clear();
    RegistryEvent foreign(L"HKLM\\Software\\Mozilla\\Firefox\\Extensions", L"{other}", kRegSetValue);
    RegistryEvent own(L"HKLM\\Software\\Mozilla\\Firefox\\Extensions", L"{d27b6c85-1f4a-4e93-8d60-5ab3c9e714f2}",
                      kRegSetValue);
    EXPECT_TRUE(checks.IsBrowserPluginEvent(&foreign.event));
    EXPECT_FALSE(checks.IsBrowserPluginEvent(&own.event)) << "a process missing from the table";
    EXPECT_TRUE(m_log.Contains(L"This process doesn't exist! PID = 0x1f4"));
    processes.images[500] = L"c:\\program files\\mozilla firefox\\firefox.exe";
    EXPECT_TRUE(checks.IsBrowserPluginEvent(&own.event));
    EVENT_REPORT module = FileEvent(L"C:\\Program Files\\Orlith\\VESK\\Module\\20002\\ext.js");
    EVENT_REPORT elsewhere = FileEvent(L"C:\\Program Files\\Orlith\\VESK\\Module\\20003\\ext.js");
    EXPECT_TRUE(checks.IsBrowserPluginEvent(&module));
    EXPECT_FALSE(checks.IsBrowserPluginEvent(&elsewhere));

    // Only a caller that would not wait gives up on a busy table.
    processes.busy = true;
    std::wstring image;
    checks.GetProcessImageFromTable(500, image, false);
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(m_log.Contains(L"Could not acquire the lock"));
    checks.GetProcessImageFromTable(500, image, true);
    EXPECT_EQ(image, L"c:\\program files\\mozilla firefox\\firefox.exe");
}

TEST(WatchDog, TheHostChildOfTheGivenParentIsFound)
{
    EXPECT_EQ(FindWatchDogPid(GetCurrentProcessId()), 0u);

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The image name is what is looked for; the folder is this process's own, as
    // a second run of this program may be copying itself at the same time.
    const std::wstring folder = std::wstring(temp) + L"watchdog-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\Tallowick.exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    std::wstring command = L"\"" + copy + L"\" --gtest_list_tests";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &startup, &child));
    EXPECT_EQ(FindWatchDogPid(GetCurrentProcessId()), child.dwProcessId);
    EXPECT_EQ(FindWatchDogPid(child.dwProcessId), 0u) << "only a child of the given parent";
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 5000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}
