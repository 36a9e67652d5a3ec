#include <gtest/gtest.h>

#include "NetworkPath.h"

TEST(NetworkPath, SharesInEveryFormAndLocalPathsAreToldApart)
{
    struct Case {
        const wchar_t* path;
        bool bNetwork;
    } const cases[] = {
        {L"\\\\host\\share\\a.msi", true},
        {L"//host/share/a.msi", true},
        {L"\\\\?\\UNC\\host\\share\\a.msi", true},
        {L"\\\\?\\unc\\host\\share", true},
        {L"\\??\\UNC\\host\\share", true},
        {L"\\Device\\Mup\\host\\share\\a.exe", true},
        {L"\\\\?\\\\\\host\\share", true},  // a device prefix before a UNC name
        {L"C:\\Windows\\System32\\msiexec.exe", false},
        {L"\\\\?\\C:\\Temp\\a.msi", false},
        {L"\\\\.\\C:\\Temp\\a.msi", false},
        {L"\\??\\C:\\Temp\\a.msi", false},
        {L"\\\\.\\pipe\\name", false},
        {L"a.msi", false},
        {L"\\Temp\\a.msi", false},
        {L"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNetworkPath(c.path), c.bNetwork) << (c.path ? c.path : L"(null)");
}
