#pragma once
// The Windows version as one comparable number, and the drive type of a path.
#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr int32_t OS_VERSION_UNKNOWN = -99;  // compares below every known version
inline constexpr int32_t OS_VERSION_XP = 1;         // 5.x
inline constexpr int32_t OS_VERSION_7 = 70;         // 6.0 and 6.1
inline constexpr int32_t OS_VERSION_8 = 80;
inline constexpr int32_t OS_VERSION_81 = 81;
inline constexpr int32_t OS_VERSION_10 = 100;
inline constexpr int32_t OS_VERSION_LATER_THAN_10 = 101;

// The number of a major.minor pair.
int32_t MapOSVersion(uint32_t major, uint32_t minor) noexcept;
// A process that Windows reports as older than the registry says (no
// compatibility manifest) takes the registry's pair.
int32_t ChooseOSVersion(uint32_t reportedMajor, uint32_t reportedMinor, uint32_t registryMajor,
                        uint32_t registryMinor) noexcept;

int32_t GetOSVersion();
bool GetVersionInfo(OSVERSIONINFOEXW& information);
bool IsWindows7OrLater();

// True for a drive path ("X:\...") whose drive is remote or does not exist.
bool IsRemoteOrInvalidDrivePath(const std::wstring& path);
