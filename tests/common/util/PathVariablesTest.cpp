#include <gtest/gtest.h>

#include <shlobj.h>

#include "LogCapture.h"
#include "PathEnvironment.h"
#include "PathVariables.h"
#include "PrivateHklm.h"
#include "RegKey.h"

using namespace NS_StringUtils;

namespace {

TEST(ExpandPathEnvironment, StripsQuotesAndPrefixesThenExpands)
{
    SetEnvironmentVariableW(L"SARVOCK_T", L"C:\\expanded");
    struct Case {
        std::wstring in;
        std::wstring out;
    };
    const Case cases[] = {
        {L"\"C:\\Program Files\\app.exe\" /switch", L"C:\\Program Files\\app.exe /switch"},
        {L"\\??\\C:\\Windows\\x.exe", L"C:\\Windows\\x.exe"},
        {L"\\\\?\\C:\\%SARVOCK_T%\\x", L"C:\\%SARVOCK_T%\\x"},  // no expansion after a prefix
        {L"\\??", L"\\??"},
        {L"\\\\?\\UNC\\host\\share\\a.exe", L"UNC\\host\\share\\a.exe"},  // only the prefix goes
        {L"\\??\\unc\\host\\share", L"unc\\host\\share"},
        {L"%SARVOCK_T%\\file", L"C:\\expanded\\file"},
        {L"C:\\50%\\file", L"C:\\50%\\file"},  // a lone '%' stays
        {L"\"%SARVOCK_T%\"", L"C:\\expanded"},
        {L"plain", L"plain"},
    };
    for (const Case& c : cases) {
        std::wstring path = c.in;
        EXPECT_EQ(ExpandPathEnvironment(path), VESK_OK) << c.in;
        EXPECT_EQ(path, c.out) << c.in;
    }
    std::wstring empty;
    EXPECT_EQ(ExpandPathEnvironment(empty), VESK_E_INVALID_ARG);
}

TEST(ExpandPathEnvironment, ExpansionsLongerThanAPathAreWhole)
{
    const std::wstring longValue(600, L'v');
    SetEnvironmentVariableW(L"SARVOCK_LONG", longValue.c_str());
    std::wstring path = L"%SARVOCK_LONG%\\tail";
    EXPECT_EQ(ExpandPathEnvironment(path), VESK_OK);
    EXPECT_EQ(path, longValue + L"\\tail");
    EXPECT_EQ(ExpandVariable(L"%SARVOCK_LONG%"), longValue);
    EXPECT_EQ(ExpandVariable(L"%SARVOCK_UNKNOWN_NAME%"), L"%SARVOCK_UNKNOWN_NAME%");
}

TEST(VariableSpans, PairsPercentSignsLeftToRight)
{
    std::vector<VariableSpan> spans;
    EXPECT_TRUE(FindVariableSpans(L"%a%%b%", spans));
    EXPECT_EQ(spans, (std::vector<VariableSpan>{{0, 3}, {3, 3}}));

    spans.clear();
    EXPECT_TRUE(FindVariableSpans(L"x%%y", spans));
    EXPECT_EQ(spans, (std::vector<VariableSpan>{{1, 2}}));

    spans.clear();
    EXPECT_FALSE(FindVariableSpans(L"%a%b%", spans));
    EXPECT_EQ(spans, (std::vector<VariableSpan>{{0, 3}}));
    EXPECT_FALSE(FindVariableSpans(L"end%", spans));
}

TEST(ReplaceVariables, ReplacesKnownNamesOnlyInTheirExactCase)
{
    const PathVariableTable table{{L"%vesk_data_path%", L"C:\\Data\\"}, {L"%empty%", L""}, {L"%WINDIR%", L"C:\\W"}};
    struct Case {
        std::wstring in;
        bool unescape;
        std::wstring out;
        bool result;
    };
    const Case cases[] = {
        {L"%vesk_data_path%x.db", false, L"C:\\Data\\x.db", true},
        {L"%VESK_DATA_PATH%x.db", false, L"%VESK_DATA_PATH%x.db", true},
        {L"%WINDIR%\\%unknown%\\%WINDIR%", false, L"C:\\W\\%unknown%\\C:\\W", true},
        {L"100%% of %WINDIR%", true, L"100% of C:\\W", true},
        {L"100%% of %WINDIR%", false, L"100%% of C:\\W", true},
        {L"%empty%tail", false, L"tail", false},
        {L"%WINDIR%\\50%", false, L"%WINDIR%\\50%", false},  // unpaired: unchanged copy
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale";
        EXPECT_EQ(ReplaceVariables(c.in, out, c.unescape, table), c.result) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::wstring same = L"%WINDIR%\\x";
    EXPECT_TRUE(ReplaceVariables(same, same, false, table));
    EXPECT_EQ(same, L"C:\\W\\x");
}

// Runs once main has started, long after the libraries were loaded: a table
// built while they loaded would miss this value.
class AfterLoadEnvironment : public testing::Environment {
public:
    void SetUp() override { SetEnvironmentVariableW(L"PROCESSOR_REVISION", L"set-after-load"); }
};
testing::Environment* const g_afterLoad = testing::AddGlobalTestEnvironment(new AfterLoadEnvironment);

TEST(ReplaceVariables, TheTableIsBuiltOnFirstUseWithThePlatformFolders)
{
    const PathVariableTable& table = PathVariables();
    EXPECT_EQ(&PathVariables(), &table);  // built once
    EXPECT_EQ(table.at(L"%PROCESSOR_REVISION%"), L"set-after-load");
    EXPECT_EQ(table.size(), 30u);
    const std::wstring appData = GetFolderPath(CSIDL_COMMON_APPDATA);
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(table.at(L"%APPDATA%"), appData);
    EXPECT_EQ(table.at(L"%vesk_virus_path%"), appData + L"\\Orlith\\VESK\\temp\\virus\\");
    EXPECT_EQ(table.at(L"%vesk_qxfbe_path%"), table.at(L"%vesk_kmt_path%"));

    std::wstring out;
    EXPECT_TRUE(ReplaceVariables(L"%vesk_data_path%a", out));
    EXPECT_EQ(out, appData + L"\\Orlith\\VESK\\a");
    // This process is not the service-shell host and had no InstallDir at first use.
    EXPECT_EQ(table.at(L"%vesk_install_path%"), L"");
    EXPECT_FALSE(ReplaceVariables(L"%vesk_install_path%x", out));
    EXPECT_EQ(out, L"x");
}

TEST(InstallDir, RegistryValueFirstThenTheServiceShellHostsFolder)
{
    PrivateHklm hklm;
    ASSERT_TRUE(hklm.Ready());
    EXPECT_EQ(GetInstallDir(), L"");  // no key, not the host executable

    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, VESK_REGISTRY_ROOT), ERROR_SUCCESS);
    {
        LogCapture log;
        EXPECT_EQ(GetInstallDir(), L"");  // the key without the value falls back too
        EXPECT_TRUE(log.Contains(L"regKey.QueryValue() fail!"));
    }
    ASSERT_EQ(key.SetStringValue(L"", L"InstallDir"), ERROR_SUCCESS);
    {
        // An empty value is read, not failed: it falls back without the failure line.
        LogCapture log;
        EXPECT_EQ(GetInstallDir(), L"");
        EXPECT_FALSE(log.Contains(L"regKey.QueryValue() fail!"));
    }
    ASSERT_EQ(key.SetStringValue(L"D:\\Orlith\\VESK", L"InstallDir"), ERROR_SUCCESS);
    EXPECT_EQ(GetInstallDir(), L"D:\\Orlith\\VESK");

    EXPECT_EQ(InstallDirFromExecutablePath(L"C:\\Orlith\\Marrowind.exe"), L"C:\\Orlith\\");
    EXPECT_EQ(InstallDirFromExecutablePath(L"C:\\Orlith\\marrowind.exe"), L"");
}

}  // namespace
