/*
 * Checks that the value query turns the text of one configuration element into 0 or 1, and that it
 * finds the file through the folder argument or, without one, through the InstallDir registry
 * value. The tests build a small document, have the folder fixture encrypt it to disk and then
 * read a switch from it. Those that rely on the registry work under a private hive, so the
 * provider's values must be read from the real one first and copied in before anything is
 * encrypted or decrypted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrivateHklm.h"
#include "SignCheckGate.h"
#include "SysConfigFixture.h"
#include "SysConfigManager.h"
#include "VeskConfig.h"

namespace {

constexpr wchar_t kFile[] = L"system_config.cfg";
constexpr wchar_t kVeskKey[] = L"SOFTWARE\\Orlith\\VESK";

// The second switch is fixed at 1, so a document with odd module-load text still holds a sibling
// that must read as 1. The text goes in unescaped and must hold no markup characters.
std::string DocumentWithModuleLoad(const std::string& text)
{
    return "<SysConfigManager><VESK_ALL><VESK_CFG_SP_MODULE_LOAD>" + text +
           "</VESK_CFG_SP_MODULE_LOAD><VESK_CFG_SP_MAIN_OBJECTIVE>1</VESK_CFG_SP_MAIN_OBJECTIVE>"
           "</VESK_ALL></SysConfigManager>";
}

// The cryptographic provider is found through HKEY_LOCAL_MACHINE: the private
// hive gets a copy of its key so that decryption still works under it.
constexpr wchar_t kProviderKey[] =
    L"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Microsoft Enhanced Cryptographic Provider v1.0";

struct RegValue {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
};

// A key that can't be opened gives an empty vector. The tests assert against that, so a missing
// provider shows as failed setup and not as a puzzling decryption failure later.
std::vector<RegValue> ReadMachineValues(const wchar_t* keyPath)
{
    std::vector<RegValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameChars = 256, type = 0, size = 0;
        // Without a data buffer the call yields the name, type and size; the second call then
        // fills a vector of that size.
        if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        RegValue value{name, type, std::vector<BYTE>(size)};
        // The first call replaced the capacity with the length of the name found, so it must be
        // set again or the name and its null would no longer fit.
        nameChars = 256;
        RegEnumValueW(key, i, name, &nameChars, nullptr, &type, value.data.data(), &size);
        values.push_back(std::move(value));
    }
    RegCloseKey(key);
    return values;
}

void WriteValues(const PrivateHklm& hklm, const wchar_t* keyPath, const std::vector<RegValue>& values)
{
    for (const RegValue& value : values)
        hklm.WriteRaw(keyPath, value.name.c_str(), value.type, value.data.data(),
                      static_cast<DWORD>(value.data.size()));
}

void SetInstallDir(const PrivateHklm& hklm, const std::wstring& folder)
{
    // The size is in bytes and counts the terminating null: a folder of 10 characters gives 22
    // bytes, an empty one 2.
    hklm.WriteRaw(kVeskKey, L"InstallDir", REG_SZ, folder.c_str(),
                  static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

TEST(QuerySpConfigValue, SwitchIsOnOnlyWhenItsTextReadsAsOne)
{
    SysConfigFolder folder;
    // The text is read as a leading number: blanks, zeros and a plus sign before it and letters
    // after it don't matter, so "1abc" gives 1, while "11" is eleven and gives 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"1", 1}, {" 1", 1}, {"001", 1}, {"1abc", 1}, {"+1", 1}, {"0", 0}, {"2", 0}, {"", 0}, {"true", 0}, {"11", 0},
    };
    for (const auto& [text, expected] : cases) {
        folder.WriteEncrypted(kFile, DocumentWithModuleLoad(text));
        EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MODULE_LOAD, folder.Path().c_str()), expected) << "'" << text << "'";
    }
    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MAIN_OBJECTIVE, folder.Path().c_str()), 1);
    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_RESTART_ND_REVERT, folder.Path().c_str()), 0);  // not in the file
    EXPECT_EQ(QuerySpConfigValue(0x0FF10004, folder.Path().c_str()), 0);

    // The switch that read 1 a moment ago now reads 0, so a caller can't tell a missing file from
    // a switch that is off.
    folder.Remove(kFile);
    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MAIN_OBJECTIVE, folder.Path().c_str()), 0);
}

TEST(QuerySpConfigValue, WithoutAFolderTheInstallationFolderIsRead)
{
    // Has to come before PrivateHklm is built, because from then on HKEY_LOCAL_MACHINE leads to a
    // hive that has no provider key yet.
    const std::vector<RegValue> provider = ReadMachineValues(kProviderKey);
    ASSERT_FALSE(provider.empty());
    PrivateHklm hklm;
    ASSERT_TRUE(hklm.Ready());
    WriteValues(hklm, kProviderKey, provider);
    SysConfigFolder folder;
    folder.WriteEncrypted(kFile, DocumentWithModuleLoad("1"));

    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MODULE_LOAD, nullptr), 0) << "no InstallDir value";
    SetInstallDir(hklm, folder.Path());
    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MODULE_LOAD, nullptr), 1);
    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MODULE_LOAD, L""), 1);
    EXPECT_EQ(QuerySpConfigValue(0x12345678, nullptr), 0);

    // An empty InstallDir leaves the bare file name, found in the current folder.
    SetInstallDir(hklm, L"");
    // The current folder belongs to the whole process, and Windows doesn't remove a folder that is
    // current, so it must be put back before the fixture goes.
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.Path().c_str()));
    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MODULE_LOAD, nullptr), 1);
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(QuerySpConfigValue(SP_CONFIG_MODULE_LOAD, nullptr), 0);
}

// The process's signature check takes its switch from the installed file: with
// VESK_CFG_SP_MODULE_LOAD 1 there, the helper library's signature is checked.
// Nothing else in this program asks the gate, whose answer is kept for the process.
TEST(QuerySpConfigValue, TheInstalledSwitchTurnsTheProcessSignatureCheckOn)
{
    const std::vector<RegValue> provider = ReadMachineValues(kProviderKey);
    ASSERT_FALSE(provider.empty());
    PrivateHklm hklm;
    ASSERT_TRUE(hklm.Ready());
    WriteValues(hklm, kProviderKey, provider);
    SysConfigFolder folder;
    folder.WriteEncrypted(kFile, DocumentWithModuleLoad("1"));
    SetInstallDir(hklm, folder.Path());

    // The hive, the folder and InstallDir must all stand before this call, since its answer stays.
    // The mask leaves the low byte to compare, whatever the higher bytes hold.
    EXPECT_EQ(IsPreIncludeCheckEnabled() & 0xFF, 1);
}

}  // namespace
