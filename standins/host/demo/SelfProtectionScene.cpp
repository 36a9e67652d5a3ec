/*
 * Runs the plug-in with self-protection switched on and checks which of four reports it blocks,
 * without writing to the real machine hive. SelfProtectionMachine sets the stage: an encrypted
 * configuration file in a temporary folder, and private registry roots that lead the plug-in to
 * it. RunSelfProtectionScene starts the plug-in inside that stage, sends a protected write, an
 * ordinary write, a rename and a pending rename, and counts the announced violations. The plug-in
 * is stopped while the stage still stands, and the driver's ledger is read last.
 */
#include "SelfProtectionScene.h"

#include <windows.h>

#include <optional>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "HostRecords.h"
#include "PluginExports.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "util_VeskDataCrypto.h"

namespace {

// Kept in plain text here; InstallFolder encrypts it, and the file on disk holds the cipher.
constexpr char kSelfProtectionOn[] =
    "<SysConfigManager><VESK_ALL><VESK_CFG_SP_MODULE_LOAD>0</VESK_CFG_SP_MODULE_LOAD>"
    "<VESK_CFG_SP_MAIN_OBJECTIVE>1</VESK_CFG_SP_MAIN_OBJECTIVE></VESK_ALL></SysConfigManager>";

// A root of this process redirected to a fresh key under the current user.
class PrivateRoot {
public:
    PrivateRoot(HKEY root, const wchar_t* name) : m_root(root)
    {
        // The process id keeps runs at the same time apart: in process 4120 the name "Hklm" gives
        // Software\SarvockRun\Hklm4120.
        m_path = std::wstring(L"Software\\SarvockRun\\") + name + std::to_wstring(GetCurrentProcessId());
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        // From here on this process, and no other, reaches the private key when it opens something
        // under the root.
        RegOverridePredefKey(m_root, m_key);
    }
    ~PrivateRoot()
    {
        // A null key restores the real root. That comes first, so that the root does not point to
        // a key that is closed and deleted in the next two steps.
        RegOverridePredefKey(m_root, nullptr);
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    PrivateRoot(const PrivateRoot&) = delete;
    PrivateRoot& operator=(const PrivateRoot&) = delete;

private:
    HKEY m_root;
    std::wstring m_path;
    HKEY m_key = nullptr;
};

// The installation folder with a configuration file that switches self-protection on.
class InstallFolder {
public:
    InstallFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash, so the name follows directly: "C:\Temp\"
        // in process 4120 gives "C:\Temp\SarvockRun4120".
        m_path = std::wstring(temp) + L"SarvockRun" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_path.c_str(), nullptr);
        CryptoBuffer cipher;
        uint32_t size = 0;
        // sizeof counts the literal's terminating zero; the - 1 leaves it out, so the text alone
        // is encrypted. A failure returns with m_bReady still false.
        if (!VeskDataCrypto(1, nullptr, reinterpret_cast<const uint8_t*>(kSelfProtectionOn),
                            sizeof kSelfProtectionOn - 1, cipher, size))
            return;
        // Opened without sharing, so the plug-in could not read the file before the handle is
        // closed below. CREATE_ALWAYS replaces a file left by an earlier process with the same id.
        const HANDLE file =
            CreateFileW(File().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        // A short write counts as a failure, because part of a cipher would not give the
        // configuration back.
        m_bReady = WriteFile(file, cipher.get(), size, &written, nullptr) && written == size;
        CloseHandle(file);
    }
    ~InstallFolder()
    {
        // The file goes first: RemoveDirectoryW removes empty folders only.
        DeleteFileW(File().c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;

    bool Ready() const { return m_bReady; }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring File() const { return m_path + L"\\system_config.cfg"; }
    std::wstring m_path;
    bool m_bReady = false;
};

// The private machine hive names the folder, and keeps a copy of the
// cryptographic providers' keys so that the file can still be read.
bool PrepareMachineHive(HKEY realCryptography, const std::wstring& installFolder)
{
    // Must run after HKEY_LOCAL_MACHINE is redirected, or these writes would go to the real hive.
    // The source key was opened before that and still refers to the real one.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool copied = RegCopyTreeW(realCryptography, nullptr, key) == ERROR_SUCCESS;
    RegCloseKey(key);
    // The first handle is closed by now, so key can be used again. When the copy failed, the
    // second key is not created at all.
    if (!copied || RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orlith\\VESK", 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: the 22 characters of
    // "C:\Temp\SarvockRun4120" make (22 + 1) * 2 = 46.
    const bool written =
        RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(installFolder.c_str()),
                       static_cast<DWORD>((installFolder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

// "C:\Temp\SarvockRun4120" gives "C:\Temp". Text without a backslash comes back whole.
std::wstring ParentOf(const std::wstring& folder)
{
    return folder.substr(0, folder.find_last_of(L'\\'));
}

uint32_t Announcements()
{
    StandinDelivery deliveries[64] = {};
    const uint32_t count = HostStandin_Deliveries(deliveries, 64);
    uint32_t notices = 0;
    // Bounded by the array as well as by the count, in case the host reports more deliveries than
    // the array holds.
    for (uint32_t i = 0; i < count && i < 64; ++i)
        notices += deliveries[i].uiEventId == NOTIFY_ID_EVENT_VIOLATION ? 1 : 0;
    return notices;
}

// Sends one write with the driver's protection answer; false when it was not released.
bool Send(const DemoEvent& demo, uint32_t protectionAnswer, DemoResult& result)
{
    // The answer is a setting of the driver, not part of the event, so it has to be in place
    // before the event is sent.
    QxStandin_SetProtectionResult(protectionAnswer);
    return SendDemoEvent(demo, result);
}

constexpr uint32_t kFileRename = 5;
constexpr uint32_t kOwnSelfProtectFeatures = 0x0FF70013;
constexpr uint32_t kPendingRenameFeature = 1;

// The verdict of one report, with the driver's protection answer; empty when
// it was not released.
std::wstring Verdict(const QxStandinEvent& event, uint32_t protectionAnswer)
{
    QxStandin_SetProtectionResult(protectionAnswer);
    QxStandinOutcome outcome{};
    // Waits up to ten seconds for the release. The empty text returned on a timeout equals no
    // expected verdict, so Passed fails on it.
    if (!QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, 10000, &outcome))
        return {};
    return outcome.uiAnswerCount == 0 ? L"not asked" : outcome.uiAnswer ? L"blocked" : L"allowed";
}

// From the log folder of the installed folder the platform names; the driver
// finds the protected target when it is asked about the rename.
std::wstring RenameOutOfTheLogFolder()
{
    // The DemoEvent is a temporary, but its texts are literals, so the pointers in the report stay
    // valid after it is gone.
    QxStandinEvent rename = MakeDemoEvent(
        {L"tamper.exe", 7300, L"write", L"C:\\Program Files\\Orlith\\VESK\\debug\\evil.bin", true, L"blocked"});
    // Turns the write report into a rename: the path given above becomes the source, and the
    // target is added beside it.
    rename.report.file.ulAccessType = kFileRename;
    rename.report.file.pwszTargetPath = L"C:\\Program Files\\Orlith\\VESK\\system_config.cfg";
    return Verdict(rename, 1);
}

// The pending-rename check is one of the product's own protections, switched on by a change.
std::wstring PendingRenameInLowerCase(const HostStandinPlugin& plugin, const std::wstring& productRoot)
{
    ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    VESK_DataHandleWrapper message;
    MakeChangeMessage({{kOwnSelfProtectFeatures, kPendingRenameFeature}}, message);
    EventNotifyRecord record{};
    record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
    // The record borrows the handle; message still owns it and has to live until the plug-in
    // returns from the call.
    record.hEvent = message.Handle();
    // The change's status speaks of the self-protection switch, which it does not hold.
    if (!object)
        return L"the interface object";
    plugin.pfCallFunc(object, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);

    static const std::wstring key = L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    static const std::wstring value = L"pendingfilerenameoperations";
    // The value holds pairs of source and target, each ended by a zero, with one more zero at the
    // end; the "!" lets the target be replaced. The zeros are pushed one by one because appending
    // a literal stops at its first zero.
    std::wstring data = L"\\??\\C:\\Temp\\evil.bin";
    data.push_back(L'\0');
    data += L"!\\??\\" + productRoot;
    data.push_back(L'\0');
    data.push_back(L'\0');
    QxStandinEvent write = MakeDemoEvent({L"tamper.exe", 7300, L"set value", key.c_str(), true, L"blocked"});
    write.report.registry.pwcValueName = value.c_str();
    // The name's length is in characters without a terminator, 27 here, while the data size below
    // is in bytes. With "C:\Temp" as the root the data has 20 + 1 + 12 + 2 = 35 characters, so 70
    // bytes.
    write.report.registry.ulValueNameLength = static_cast<uint32_t>(value.size());
    write.report.registry.pValueData = reinterpret_cast<const uint8_t*>(data.data());
    write.report.registry.ulDataSize = static_cast<uint32_t>(data.size() * sizeof(wchar_t));
    return Verdict(write, 0);  // no protected item is touched: the check itself decides
}

}  // namespace

// Members are destroyed in reverse order, so the two roots go before the folder; keep install
// declared first. The roots are optional because they may be redirected only after the real key
// has been opened.
struct SelfProtectionMachine::Parts {
    InstallFolder install;
    std::optional<PrivateRoot> machine;
    std::optional<PrivateRoot> users;
    std::wstring failure;
};

SelfProtectionMachine::SelfProtectionMachine() : m_parts(std::make_unique<Parts>())
{
    HKEY realCryptography = nullptr;
    // Opened before the redirection: afterwards the same path would lead into the new private
    // hive, which holds no providers to copy.
    if (!m_parts->install.Ready() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                                                   KEY_READ, &realCryptography) != ERROR_SUCCESS) {
        m_parts->failure = L"the configuration file";
        return;
    }
    // The plug-in writes the host processes' IFEO keys while self-protection is on.
    m_parts->machine.emplace(HKEY_LOCAL_MACHINE, L"Hklm");
    m_parts->users.emplace(HKEY_USERS, L"Hku");
    // Needs the machine root redirected above. Its outcome is kept in prepared so that the real
    // key is closed on failure too.
    const bool prepared = PrepareMachineHive(realCryptography, m_parts->install.Path());
    RegCloseKey(realCryptography);
    if (!prepared)
        m_parts->failure = L"the private machine hive";
}

// The hives are given back before the folder goes.
SelfProtectionMachine::~SelfProtectionMachine() = default;

const std::wstring& SelfProtectionMachine::Failure() const
{
    return m_parts->failure;
}

const std::wstring& SelfProtectionMachine::InstallPath() const
{
    return m_parts->install.Path();
}

const DemoEvent& SelfProtectionDeniedEvent()
{
    static const DemoEvent event{L"tamper.exe", 7300,      L"write", L"C:\\Program Files\\Orlith\\VESK\\Sarvock.dll",
                                 true,          L"blocked"};
    return event;
}

// Same process and operation as the denied write; the target and the driver's answer differ, so a
// plug-in that blocks everything from tamper.exe fails here.
const DemoEvent& SelfProtectionNeighbourEvent()
{
    static const DemoEvent event{L"tamper.exe", 7300, L"write", L"C:\\Users\\ana\\notes.txt", true, L"allowed"};
    return event;
}

bool SelfProtectionScene::Passed() const
{
    // Three reports must be blocked but exactly two violations announced, so the count is not one
    // for each block.
    return wstrFailure.empty() && bDefaultItemsProtected && denied.bAsExpected && neighbour.bAsExpected &&
           wstrRenameVerdict == L"blocked" && wstrPendingRenameVerdict == L"blocked" && uiAnnouncements == 2 &&
           uiViolations == 0;
}

SelfProtectionScene RunSelfProtectionScene(const std::wstring& pluginPath)
{
    SelfProtectionScene scene;
    {
        // The inner block ends the stage after StopDemoPlugin, so what the plug-in writes to the
        // registry while stopping still lands in the private roots.
        SelfProtectionMachine machine;
        if (!machine.Failure().empty()) {
            scene.wstrFailure = machine.Failure();
            return scene;
        }
        HostStandinPlugin plugin{};
        scene.wstrFailure = StartDemoPlugin(pluginPath, plugin);
        if (scene.wstrFailure.empty()) {
            // This program hosts the plug-in, so its own process id must be among the protected
            // ones as soon as the start is done.
            scene.bDefaultItemsProtected = QxStandin_IsProtectedPid(GetCurrentProcessId()) != 0;
            if (!Send(SelfProtectionDeniedEvent(), 1, scene.denied))
                scene.wstrFailure = L"the write to a protected item was not released";
            else if (!Send(SelfProtectionNeighbourEvent(), 0, scene.neighbour))
                scene.wstrFailure = L"the neighbouring write was not released";
            // The rename checks run even when one of the writes above failed. They set no failure
            // text; a wrong verdict is left to Passed.
            scene.wstrRenameVerdict = RenameOutOfTheLogFolder();
            // The pending rename aims at the parent of the installation folder, which the plug-in
            // has to find from the InstallDir value.
            scene.wstrPendingRenameVerdict = PendingRenameInLowerCase(plugin, ParentOf(machine.InstallPath()));
            // Read after all four reports, so that the count covers each of them.
            scene.uiAnnouncements = Announcements();
        }
        StopDemoPlugin(plugin);
    }
    scene.uiViolations = QxStandin_CheckLedger();
    scene.wstrViolations = QxStandinDescribeViolations();
    return scene;
}
