#include <gtest/gtest.h>

#include "NetworkPath.h"

// Only a drive-letter path, alone or behind a device or NT prefix, is local;
// every other form may reach another machine and is never opened.
TEST(NetworkPath, OnlyDriveLetterPathsAreLocal)
{
    struct Case {
        const wchar_t* path;
        bool bNetwork;
    } const cases[] = {
        // local
        {L"C:\\Windows\\System32\\msiexec.exe", false},
        {L"c:/temp/a.msi", false},
        {L"\\\\?\\C:\\Temp\\a.msi", false},
        {L"\\\\.\\C:\\Temp\\a.msi", false},
        {L"\\??\\C:\\Temp\\a.msi", false},
        {L"C:\\Temp\\..\\a.msi", false},  // ".." cannot climb above a plain drive
        // shares, in their plain, device and NT forms
        {L"\\\\host\\share\\a.msi", true},
        {L"//host/share/a.msi", true},
        {L"\\\\?\\UNC\\host\\share\\a.msi", true},
        {L"\\??\\unc\\host\\share", true},
        {L"\\\\.\\UNC\\host\\share", true},
        {L"\\\\?\\\\\\host\\share", true},
        {L"UNC\\host\\share\\a.msi", true},  // a share with its prefix stripped
        // the object namespace's roads to the redirector
        {L"\\\\?\\GLOBALROOT\\Device\\Mup\\host\\share\\a.msi", true},
        {L"\\??\\GLOBALROOT\\Device\\Mup\\host\\share\\a.msi", true},
        {L"\\\\.\\GLOBALROOT\\Device\\Mup\\host\\share\\a.msi", true},
        {L"\\\\?\\Global\\UNC\\host\\share\\a.msi", true},
        {L"\\Device\\Mup\\host\\share\\a.exe", true},
        {L"\\Device\\HarddiskVolume3\\Temp\\a.msi", true},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\a.msi", true},
        {L"\\\\.\\pipe\\name", true},
        // a drive behind a prefix whose dots climb to the namespace's root
        {L"\\\\.\\C:\\..\\UNC\\host\\share\\a.msi", true},
        {L"\\\\?\\C:\\.\\a.msi", true},
        // relative, rooted, drive-relative and empty paths
        {L"a.msi", true},
        {L"..\\a.msi", true},
        {L"\\Temp\\a.msi", true},
        {L"C:a.msi", true},
        {L"C:", true},
        {L"1:\\a.msi", true},
        {L"", true},
        {nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNetworkPath(c.path), c.bNetwork) << (c.path ? c.path : L"(null)");
}
