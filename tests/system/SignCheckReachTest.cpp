// The signature check of the driver's helper library through the exports: the
// system configuration's module-load switch decides whether start-up proves
// the library's signer. The stand-in library carries no signature, so with the
// switch on start-up refuses it, and with the switch off it starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "CommonPluginInterface.h"
#include "DemoScenario.h"
#include "LogCapture.h"
#include "SysConfigFixture.h"
#include "SystemFixture.h"
#include "VeskModule.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The product's install folder in the machine's registry while it lives; the
// value it replaced, or none, afterwards. (A private machine hive would take
// the crypto provider's registration away, and the file could not be read.)
class InstallDirValue {
public:
    explicit InstallDirValue(const std::wstring& folder)
    {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr) !=
            ERROR_SUCCESS) {
            m_key = nullptr;
            return;
        }
        wchar_t previous[MAX_PATH] = {};
        DWORD bytes = sizeof previous;
        m_hadValue = RegQueryValueExW(m_key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &bytes) ==
                     ERROR_SUCCESS;
        if (m_hadValue)
            m_previous.assign(previous, wcsnlen(previous, MAX_PATH));
        Write(folder);
    }
    ~InstallDirValue()
    {
        if (!m_key)
            return;
        if (m_hadValue)
            Write(m_previous);
        else
            RegDeleteValueW(m_key, kValue);
        RegCloseKey(m_key);
    }
    InstallDirValue(const InstallDirValue&) = delete;
    InstallDirValue& operator=(const InstallDirValue&) = delete;
    bool Ready() const { return m_key != nullptr; }

private:
    static constexpr wchar_t kKey[] = L"SOFTWARE\\Orlith\\VESK";
    static constexpr wchar_t kValue[] = L"InstallDir";
    void Write(const std::wstring& folder) const
    {
        RegSetValueExW(m_key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    HKEY m_key = nullptr;
    bool m_hadValue = false;
    std::wstring m_previous;
};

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
        const InstallDirValue installDir(folder.Path());
        ASSERT_TRUE(installDir.Ready());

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

}  // namespace
