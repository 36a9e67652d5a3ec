#pragma once
// Normalising a configured or reported path, the installation folder and the
// lookups behind the path-variable table.
#include <string>

#include "VeskStatus.h"

inline constexpr const wchar_t* VESK_REGISTRY_ROOT = L"SOFTWARE\\Orlith\\VESK";

// Strips surrounding quotes and the NT prefixes "\??\" and "\\?\", and expands
// Windows environment variables of the process; the path is unchanged on failure.
VESKSTATUS ExpandPathEnvironment(std::wstring& path);

// InstallDir of the platform's key as stored; otherwise the folder of the
// service-shell host executable (with its backslash), or empty.
std::wstring GetInstallDir();
// The folder part of an executable path ending in the service-shell host's
// name, with its backslash; empty for any other executable.
std::wstring InstallDirFromExecutablePath(const std::wstring& executablePath);

// A shell folder by CSIDL; empty on failure.
std::wstring GetFolderPath(int folderId);
// One environment string expanded; the text itself when that fails.
std::wstring ExpandVariable(const std::wstring& name);
