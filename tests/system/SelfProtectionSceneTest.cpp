// Self-protection through the plug-in's exports: the host loads Sarvock.dll,
// the stand-in driver reports a write to a protected item, and the plug-in
// denies it and announces the violation to the event manager.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HostStandin.h"
#include "PluginExports.h"
#include "PrivateHklm.h"
#include "QxSysEvtStandin.h"
#include "SysConfigFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"

namespace {

constexpr char kSelfProtectionOn[] =
    "<SysConfigManager><VESK_ALL><VESK_CFG_SP_MODULE_LOAD>0</VESK_CFG_SP_MODULE_LOAD>"
    "<VESK_CFG_SP_MAIN_OBJECTIVE>1</VESK_CFG_SP_MAIN_OBJECTIVE></VESK_ALL></SysConfigManager>";

std::wstring BinFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

// The user hives stay the test's own: self-protection writes IFEO keys there.
class PrivateUsers {
public:
    PrivateUsers()
    {
        m_path = L"Software\\SarvockTests\\Hku" + std::to_wstring(GetCurrentProcessId());
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        RegOverridePredefKey(HKEY_USERS, m_key);
    }
    ~PrivateUsers()
    {
        RegOverridePredefKey(HKEY_USERS, nullptr);
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    PrivateUsers(const PrivateUsers&) = delete;
    PrivateUsers& operator=(const PrivateUsers&) = delete;

private:
    std::wstring m_path;
    HKEY m_key = nullptr;
};

// The cryptographic providers are registered under the machine hive; the
// private hive gets a copy so that the configuration file can be read.
void CopyCryptographyKeys(HKEY realProviders)
{
    HKEY copy = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &copy, nullptr);
    RegCopyTreeW(realProviders, nullptr, copy);
    RegCloseKey(copy);
}

uint64_t InjectWrite(const wchar_t* path, uint32_t pid)
{
    QxStandinEvent event{};
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    event.report.ulSize = sizeof(EVENT_REPORT);
    event.report.ulDataOffset = sizeof(EVENT_REPORT);
    event.report.ulEventType = VESK_EVENT_ID_FILEIO;
    event.report.ulEventFlags = EVENT_FLAG_BLOCKING;
    event.report.ulProcessId = pid;
    event.report.file.path = path;
    event.report.file.ulDesiredAccess = GENERIC_WRITE;
    event.report.file.ulAccessType = 4;
    event.report.file.DevType = 8;
    return QxStandin_InjectEvent(&event);
}

uint32_t ViolationNotices()
{
    StandinDelivery deliveries[64] = {};
    const uint32_t count = HostStandin_Deliveries(deliveries, 64);
    uint32_t notices = 0;
    for (uint32_t i = 0; i < count && i < 64; ++i)
        notices += deliveries[i].uiEventId == NOTIFY_ID_EVENT_VIOLATION ? 1 : 0;
    return notices;
}

}  // namespace

TEST(SelfProtectionScene, AWriteToAProtectedItemIsDeniedAndAnnounced)
{
    SysConfigFolder install;
    install.WriteEncrypted(L"system_config.cfg", kSelfProtectionOn);
    HKEY realProviders = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ, &realProviders),
              ERROR_SUCCESS);
    PrivateHklm hklm;
    PrivateUsers users;
    CopyCryptographyKeys(realProviders);
    RegCloseKey(realProviders);
    const std::wstring& folder = install.Path();
    hklm.WriteRaw(L"SOFTWARE\\Orlith\\VESK", L"InstallDir", REG_SZ, folder.c_str(),
                  static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    HostStandin_Reset();
    QxStandin_Reset();

    HostStandinPlugin plugin{};
    ASSERT_EQ(HostStandin_LoadPlugin((BinFolder() + L"Sarvock.dll").c_str(), &plugin), 1);
    PluginInterfaceOrganizer* host = HostStandin_Table();
    ASSERT_EQ(plugin.pfInitialize(host), VESK_OK);
    ASSERT_EQ(plugin.pfPostInitialize(), VESK_OK);
    ASSERT_TRUE(Succeeded(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr)));
    ASSERT_TRUE(QxStandin_IsFlowStarted());
    EXPECT_TRUE(QxStandin_IsProtectedPid(GetCurrentProcessId())) << "the default items reached the driver";

    // The driver reports the touch of a protected object: denied and announced.
    QxStandin_SetProtectionResult(1);
    const uint64_t denied = InjectWrite(L"C:\\Program Files\\Orlith\\VESK\\Sarvock.dll", 4321);
    QxStandinOutcome outcome{};
    ASSERT_EQ(QxStandin_WaitEvent(denied, QXSTANDIN_WAIT_RELEASED, 10000, &outcome), 1);
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiAnswer, 1u) << "the blocking answer";
    EXPECT_EQ(ViolationNotices(), 1u);

    // Its neighbour touches nothing protected: allowed, and nothing announced.
    QxStandin_SetProtectionResult(0);
    const uint64_t allowed = InjectWrite(L"C:\\Users\\Public\\notes.txt", 4321);
    ASSERT_EQ(QxStandin_WaitEvent(allowed, QXSTANDIN_WAIT_RELEASED, 10000, &outcome), 1);
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiAnswer, 0u);
    EXPECT_EQ(ViolationNotices(), 1u);

    plugin.pfOnNotify(NOTIFY_ID_SHUTDOWN, nullptr, nullptr);
    plugin.pfPreUninitialize();
    EXPECT_EQ(plugin.pfUninitialize(), VESK_OK);
    HostStandin_UnloadPlugin(&plugin);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
    HostStandin_Reset();
    QxStandin_Reset();
}
