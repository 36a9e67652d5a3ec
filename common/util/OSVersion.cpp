#include "OSVersion.h"

#include "RegistryValues.h"

int32_t MapOSVersion(uint32_t major, uint32_t minor) noexcept
{
    if (major == 5 && minor <= 2)
        return OS_VERSION_XP;
    if (major == 6)
        return minor <= 1 ? OS_VERSION_7 : minor == 2 ? OS_VERSION_8 : OS_VERSION_81;
    if (major == 10)
        return minor == 0 ? OS_VERSION_10 : OS_VERSION_LATER_THAN_10;
    if (major > 10)
        return OS_VERSION_LATER_THAN_10;
    return OS_VERSION_UNKNOWN;
}

int32_t ChooseOSVersion(uint32_t reportedMajor, uint32_t reportedMinor, uint32_t registryMajor,
                        uint32_t registryMinor) noexcept
{
    if (reportedMajor < registryMajor)
        return MapOSVersion(registryMajor, registryMinor);
    return MapOSVersion(reportedMajor, reportedMinor);
}

bool GetVersionInfo(OSVERSIONINFOEXW& information)
{
    information = {};
    information.dwOSVersionInfoSize = sizeof information;
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&information)) != FALSE;
}

int32_t GetOSVersion()
{
    constexpr const wchar_t* kCurrentVersion = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    uint32_t registryMajor = 0;
    uint32_t registryMinor = 0;
    ReadRegistryDWORD(registryMajor, kCurrentVersion, L"CurrentMajorVersionNumber");
    ReadRegistryDWORD(registryMinor, kCurrentVersion, L"CurrentMinorVersionNumber");
    OSVERSIONINFOEXW information;
    if (!GetVersionInfo(information))
        return OS_VERSION_UNKNOWN;
    return ChooseOSVersion(information.dwMajorVersion, information.dwMinorVersion, registryMajor, registryMinor);
}

bool IsWindows7OrLater()
{
    OSVERSIONINFOEXW information;
    if (!GetVersionInfo(information))
        return false;
    return information.dwMajorVersion > 6 || (information.dwMajorVersion == 6 && information.dwMinorVersion != 0);
}

bool IsRemoteOrInvalidDrivePath(const std::wstring& path)
{
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\' || path[0] == L'?')
        return false;
    const std::wstring root = path.substr(0, 3);
    const UINT type = GetDriveTypeW(root.c_str());
    return type == DRIVE_NO_ROOT_DIR || type == DRIVE_REMOTE;
}
