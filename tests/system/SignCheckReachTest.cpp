// The signature check of the driver's helper library through the exports: the
// system configuration's module-load switch decides whether start-up proves
// the library's signer. The stand-in library carries no signature, so with the
// switch on start-up refuses it, and with the switch off it starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CommonPluginInterface.h"
#include "DemoScenario.h"
#include "LogCapture.h"
#include "PrivateHklm.h"
#include "SysConfigFixture.h"
#include "SystemFixture.h"
#include "VeskModule.h"

namespace {

// A private machine hive that names the install folder, with a copy of the
// cryptographic providers' keys so that the configuration file can be read.
// Other test programs may run beside this one: the machine's own hive stays as it is.
bool PrepareMachineHive(HKEY realCryptography, const std::wstring& installFolder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool copied = RegCopyTreeW(realCryptography, nullptr, key) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!copied || RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orlith\\VESK", 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool written =
        RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(installFolder.c_str()),
                       static_cast<DWORD>((installFolder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

std::string ConfigDocument(const char* moduleLoad)
{
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SysConfigManager>\n  <VESK_ALL>\n"
               "    <VESK_CFG_SP_MODULE_LOAD>") +
           moduleLoad + "</VESK_CFG_SP_MODULE_LOAD>\n  </VESK_ALL>\n</SysConfigManager>\n";
}

// Each row loads the plug-in afresh, so the switch is read anew.
TEST(SignCheckReach, TheModuleLoadSwitchDecidesWhetherAnUnsignedHelperStarts)
{
    struct Row {
        const char* name;
        const char* moduleLoad;
        VESKSTATUS expected;
        bool checked;  // the file's signature was examined
    } const rows[] = {
        {"switch on", "1", VESK_E_SIGNATURE_INVALID, true},
        {"switch on, written with a leading zero", "01", VESK_E_SIGNATURE_INVALID, true},
        {"switch at another value", "2", VESK_OK, false},
        {"switch off", "0", VESK_OK, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SysConfigFolder folder;
        folder.WriteEncrypted(L"system_config.cfg", ConfigDocument(row.moduleLoad));
        HKEY realCryptography = nullptr;
        ASSERT_EQ(
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ, &realCryptography),
            ERROR_SUCCESS);
        const PrivateHklm machine;
        const bool prepared = machine.Ready() && PrepareMachineHive(realCryptography, folder.Path());
        RegCloseKey(realCryptography);
        ASSERT_TRUE(prepared);

        LogCapture log;
        HostStandin_Reset();
        QxStandin_Reset();
        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        HostStandinPlugin plugin{};
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        EXPECT_EQ(plugin.pfInitialize(HostStandin_Table()), row.expected);
        EXPECT_EQ(log.Contains(L"Unsigned file! file="), row.checked);
        EXPECT_EQ(log.Contains(L"bVerified = 1"), !row.checked);
        if (row.expected == VESK_OK) {
            plugin.pfPreUninitialize();
            plugin.pfUninitialize();
        }
        HostStandin_UnloadPlugin(&plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
    }
}

// With the switch on, a helper library that cannot be held until it is loaded
// could be swapped after its proof: start-up refuses it before proving it.
TEST(SignCheckReach, WithTheSwitchOnAHelperThatCannotBeHeldIsRefused)
{
    SysConfigFolder folder;
    folder.WriteEncrypted(L"system_config.cfg", ConfigDocument("1"));
    HKEY realCryptography = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ, &realCryptography),
              ERROR_SUCCESS);
    const PrivateHklm machine;
    const bool prepared = machine.Ready() && PrepareMachineHive(realCryptography, folder.Path());
    RegCloseKey(realCryptography);
    ASSERT_TRUE(prepared);

    // A private plug-in folder whose helper library the test writes to and shares with nobody.
    const std::wstring pluginFolder = folder.Path() + L"\\plugin\\";
    ASSERT_TRUE(CreateDirectoryW(pluginFolder.c_str(), nullptr));
    const std::wstring helper = pluginFolder + L"QxSysEvt.dll";
    std::wstring original = PluginBesideThisProgram();
    original.replace(original.rfind(L'\\') + 1, std::wstring::npos, L"QxSysEvt.dll");
    ASSERT_TRUE(CopyFileW(original.c_str(), helper.c_str(), TRUE));
    const HANDLE writer = CreateFileW(helper.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);

    LogCapture log;
    HostStandin_Reset();
    QxStandin_Reset();
    HostStandin_SetModulePath((pluginFolder + L"Sarvock.dll").c_str());
    HostStandinPlugin plugin{};
    ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
    EXPECT_EQ(plugin.pfInitialize(HostStandin_Table()), 0xE0FF0015u);
    EXPECT_TRUE(log.Contains(L"The helper library cannot be held, error="));
    EXPECT_FALSE(log.Contains(L"Unsigned file! file="));  // refused before its signature is examined
    EXPECT_FALSE(log.Contains(L"PreIncludeQXFile() result"));
    HostStandin_UnloadPlugin(&plugin);
    CloseHandle(writer);
    DeleteFileW(helper.c_str());
    RemoveDirectoryW(pluginFolder.c_str());
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
}

}  // namespace
