// Input that other users and peers control, through the shipped library: a
// shut-down event someone else made first, a user's own msiexec.exe, package
// and image paths on other machines, and a protected item whose stated length
// is not its string's.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigBatchCommands.h"
#include "ConfigRepositoryStandin.h"
#include "DataHandleWrapper.h"
#include "DemoScenario.h"
#include "PluginExports.h"
#include "QxSysEvt.h"
#include "SceneNeighbours.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsgItems.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kInstallerNames = 0x0282001C;
constexpr ConfigId kInstallerGenericNames = 0x0282001D;
constexpr uint32_t kCloseWritten = 4;       // file access type of a close after a write
constexpr uint32_t kCloseWrittenIndex = 3;  // and its registration index

std::wstring SystemMsiexec()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows, length < MAX_PATH ? length : 0) + L"\\System32\\msiexec.exe";
}

// A start by `parent` makes parent + 100.
QxStandinEvent Start(uint32_t parent, const wchar_t* image, const wchar_t* commandLine = nullptr)
{
    QxStandinEvent event = MakeDemoEvent({L"explorer.exe", parent, L"start", image, true, L"allowed"});
    event.report.process.pwszCommandLine = commandLine;
    return event;
}

QxStandinEvent CloseWritten(uint32_t pid, const wchar_t* path)
{
    QxStandinEvent event = MakeDemoEvent({L"msiexec.exe", pid, L"write", path, true, L"blocked"});
    event.report.file.ulAccessType = kCloseWritten;
    return event;
}

class SecurityMendsTest : public testing::Test {
protected:
    void TearDown() override { StopDemoPlugin(plugin); }

    // The plug-in running with the sample scanner, the given settings and the installer neighbours.
    void Start(const std::map<ConfigId, ConfigStandinValue>& settings = {})
    {
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
            repository.Install();
            for (const ConfigId id : {kTrustedList, kSkippedList, kMsiSkipExtList})
                repository.Set(id, std::wstring());
            for (const auto& [id, value] : settings)
                repository.Set(id, value);
            SceneNeighbours::Install();
        });
        ASSERT_TRUE(failure.empty()) << Narrow(failure);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

// Anyone may create "QX_<pid>_SSH" before the plug-in starts and set it later:
// the plug-in does not take such an object as its shut-down event.
TEST_F(SecurityMendsTest, APremadeShutDownEventIsNotUsed)
{
    wchar_t name[32] = {};
    _snwprintf_s(name, _countof(name), _TRUNCATE, L"QX_%d_SSH", static_cast<int>(GetCurrentProcessId()));
    const std::unique_ptr<void, decltype(&CloseHandle)> premade(CreateEventW(nullptr, TRUE, FALSE, name), &CloseHandle);
    ASSERT_TRUE(premade);
    Start();
    ASSERT_TRUE(QxStandin_IsFlowStarted());
    SetEvent(premade.get());
    // A monitor waiting on that object would now stop the driver's event flow.
    const ULONGLONG deadline = GetTickCount64() + 2000;
    while (QxStandin_IsFlowStarted() && GetTickCount64() < deadline)
        Sleep(10);
    EXPECT_TRUE(QxStandin_IsFlowStarted());
    EXPECT_EQ(Verdict(MakeDemoEvent({L"powershell.exe", 5120, L"write", L"C:\\Temp\\evil.exe", true, L"blocked"})),
              L"blocked")
        << "events are still inspected";
}

// What the installer writes with a listed extension goes unscanned; a user's
// own program named msiexec.exe is no installer.
TEST_F(SecurityMendsTest, OnlyTheSystemsMsiexecWritesUnscanned)
{
    Start({{kMsiSkipExtList, std::wstring(L"exe")}});
    ASSERT_EQ(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_FILEIO, kCloseWrittenIndex), VESK_OK);
    const std::wstring system = SystemMsiexec();
    ASSERT_EQ(Verdict(::Start(2300, system.c_str())), L"allowed");
    ASSERT_EQ(Verdict(::Start(3300, L"C:\\Users\\u\\msiexec.exe")), L"allowed");

    EXPECT_EQ(Verdict(CloseWritten(2400, L"C:\\Program Files\\App\\evil.exe")), L"allowed");
    EXPECT_EQ(DemoScannerCallsFor(L"C:\\Program Files\\App\\evil.exe"), 0u) << "the installer's write is skipped";
    EXPECT_EQ(Verdict(CloseWritten(3400, L"C:\\Users\\u\\evil.exe")), L"blocked");
    EXPECT_EQ(DemoScannerCallsFor(L"C:\\Users\\u\\evil.exe"), 1u);
}

// A share "\\nohost\s" with the package on it. This platform keeps the files
// of a UNC name in its prefix, where the test makes them; elsewhere there is none.
class NetworkShare {
public:
    NetworkShare()
    {
        using ToDos = wchar_t*(CDECL*)(const char*);
        const auto toDos = reinterpret_cast<ToDos>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        char prefix[MAX_PATH] = {};
        if (!toDos || !GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH))
            return;
        wchar_t* dos = toDos(prefix);
        if (!dos)
            return;
        m_folder = std::wstring(dos) + L"\\dosdevices\\unc";
        HeapFree(GetProcessHeap(), 0, dos);
        for (const wchar_t* part : {L"", L"\\nohost", L"\\nohost\\s"})
            CreateDirectoryW((m_folder + part).c_str(), nullptr);
        const HANDLE file = CreateFileW(kPackage, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        m_bReady = file != INVALID_HANDLE_VALUE;
        if (m_bReady)
            CloseHandle(file);
    }
    ~NetworkShare()
    {
        DeleteFileW(kPackage);
        for (const wchar_t* part : {L"\\nohost\\s", L"\\nohost", L""})
            RemoveDirectoryW((m_folder + part).c_str());
    }
    NetworkShare(const NetworkShare&) = delete;
    NetworkShare& operator=(const NetworkShare&) = delete;

    bool Ready() const { return m_bReady; }

    static constexpr const wchar_t* kPackage = L"\\\\nohost\\s\\a.msi";

private:
    std::wstring m_folder;
    bool m_bReady = false;
};

// A package or image named by a user's command line on another machine is
// not vouched for, and neither the plug-in nor its neighbours open it.
TEST_F(SecurityMendsTest, NetworkPackagesAndImagesAreNeverOpened)
{
    const NetworkShare share;
    if (!share.Ready())
        GTEST_SKIP() << "no share to stand for another machine";
    Start({{kInstallerNames, std::wstring(L"setup")}, {kInstallerGenericNames, std::wstring()}});
    const std::wstring system = SystemMsiexec();
    const std::wstring commandLine = L"msiexec /i " + std::wstring(NetworkShare::kPackage);
    EXPECT_EQ(Verdict(::Start(2300, system.c_str(), commandLine.c_str())), L"allowed");
    EXPECT_FALSE(QxStandin_IsExcludedPid(2400)) << "the package is not vouched for";
    EXPECT_EQ(Verdict(::Start(3300, L"\\\\nohost\\s\\setup_viewer.exe")), L"allowed");
    EXPECT_EQ(Verdict(::Start(4300, L"\\\\?\\UNC\\nohost\\s\\setup_tool.exe")), L"allowed");
    EXPECT_FALSE(QxStandin_IsExcludedPid(3400));
    EXPECT_FALSE(QxStandin_IsExcludedPid(4400));
    // The object namespace reaches the redirector by other roads too.
    const wchar_t* const otherRoads[] = {
        L"\\\\?\\GLOBALROOT\\Device\\Mup\\nohost\\s\\",
        L"\\??\\GLOBALROOT\\Device\\Mup\\nohost\\s\\",
        L"\\\\.\\GLOBALROOT\\Device\\Mup\\nohost\\s\\",
        L"\\\\?\\GLOBALROOT\\??\\UNC\\nohost\\s\\",
        L"\\\\?\\Global\\UNC\\nohost\\s\\",
        L"\\\\.\\C:\\..\\UNC\\nohost\\s\\",
    };
    uint32_t parent = 6300;
    for (const wchar_t* road : otherRoads) {
        const std::wstring package = L"msiexec /i " + std::wstring(road) + L"a.msi";
        const std::wstring image = std::wstring(road) + L"setup_tool.exe";
        EXPECT_EQ(Verdict(::Start(parent, system.c_str(), package.c_str())), L"allowed") << Narrow(road);
        EXPECT_EQ(Verdict(::Start(parent + 1000, image.c_str())), L"allowed") << Narrow(road);
        EXPECT_FALSE(QxStandin_IsExcludedPid(parent + 100)) << Narrow(road);
        EXPECT_FALSE(QxStandin_IsExcludedPid(parent + 1100)) << Narrow(road);
        parent += 2000;
    }
    std::wstring asked;
    for (const std::wstring& path : SceneNeighbours::NetworkPathsAsked())
        asked += path + L" ";
    EXPECT_TRUE(asked.empty()) << Narrow(asked);

    // A local installer of the same names is still vouched for and excluded.
    EXPECT_EQ(Verdict(::Start(5300, L"C:\\Installers\\setup_viewer.exe")), L"allowed");
    EXPECT_TRUE(QxStandin_IsExcludedPid(5400));
}

// The configuration repository's command to protect items, as it sends it.
VESKSTATUS ProtectItem(const HostStandinPlugin& plugin, ICommonPluginInterface* object, const wchar_t* path,
                       uint32_t statedLength)
{
    constexpr ConfigId kCommand = 0x0B090001;
    VESK_DataHandleWrapper action;
    action.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_ADD_PROTECTED_ITEMS);
    action.PutUInt32(MSG_ITEM_PROTECTED_LENGTH, 1);
    VESK_DataHandleWrapper item(MSG_NAME_PROTECTED_ITEM);
    item.PutUInt32(MSG_ITEM_PROTECTED_KIND, PROTECTED_ITEM_FILE_PATH);
    item.PutWString(MSG_ITEM_PROTECTED_PATH, path);
    item.PutUInt32(MSG_ITEM_PROTECTED_LENGTH, statedLength);
    item.PutUInt32(MSG_ITEM_PROTECTED_FLAGS, 1);
    action.PutData(item);
    CConfigBatchCommands batch;
    auto command = std::make_shared<CConfigCommand>(1, kCommand);
    if (Failed(command->SetValue(action)) || Failed(batch.Impl()->AddCommand(command)))
        return VESK_E_INVALID_ARG;
    VESK_DataHandleWrapper request(nullptr);
    VESK_DataHandleWrapper answer(nullptr);
    batch.PutToMessage(request);
    plugin.pfCallFunc(object, NOTIFY_ID_CONFIG_BATCH_SET, &request, &answer);
    // The action's own status is in the reply that became the command's value.
    const CConfigBatchCommands answered(answer);
    const IConfigCommand* done = answered.FindCommand(kCommand);
    VESK_DataHandleWrapper reply(nullptr);
    int32_t status = 0;
    if (!done || Failed(done->GetValue(reply)))
        return 0;
    VESK_Msg_GetInt32At(reply.Handle(), MSG_ITEM_STATUS, 0, &status);
    return static_cast<VESKSTATUS>(status);
}

// The driver's library reads as many characters as an item states.
TEST_F(SecurityMendsTest, AProtectedItemLongerThanItsStringIsRefused)
{
    Start();
    const uint32_t calls = QxStandin_CallCount("AddProtectedItems");
    EXPECT_EQ(ProtectItem(plugin, object, L"C:\\ab", 5000), VESK_E_INVALID_ARG);
    EXPECT_EQ(QxStandin_CallCount("AddProtectedItems"), calls) << "refused before the library is called";
    EXPECT_EQ(ProtectItem(plugin, object, L"C:\\ab", 5), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("AddProtectedItems"), calls + 1);
    EXPECT_TRUE(QxStandin_IsProtectedPath(PROTECTED_ITEM_FILE_PATH, L"C:\\ab"));
}

}  // namespace
