#pragma once
// The common-library services that the provider helper calls: process launch,
// file tests, moves, copies, version text and recursive key deletion. They keep
// the contracts of their common-library namesakes (with that library's mended
// behaviour: a command runs whole and a non-zero exit code is a failure), so
// that moving to common/util is a change of include and namespace only.
#include <windows.h>

#include <string>

#include "VeskStatus.h"

namespace amsi_util {

// Runs the command line hidden and waits up to 310 s. VESK_OK only when the
// program ended in time with exit code 0; every other outcome is VESK_E_INVALID_ARG.
VESKSTATUS ExecuteCommand(const std::wstring& commandLine);

bool FileExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);

// MoveFileExW, after giving a read-only, hidden or system source normal
// attributes when resetAttributes is set. A null target with
// MOVEFILE_DELAY_UNTIL_REBOOT marks the source for deletion at restart.
bool MoveOrCopyFile(const std::wstring& source, const std::wstring* target, DWORD flags, bool resetAttributes);

// Copies source over target; the Windows error is left in error on failure.
bool CopyOver(const std::wstring& target, const std::wstring& source, uint32_t& error);

// "%d.%d.%d" of the major, minor and fourth part of the file version; false
// when the file is missing or has no fixed version information.
bool FormatVersionString(const std::wstring& path, std::wstring& text);

// The folder with exactly one trailing backslash.
std::wstring CoordinateBackSlash(const std::wstring& folder);

// Opens root\path with full access (64-bit view first, then the default view).
LSTATUS OpenKeyForDelete(HKEY root, const std::wstring& path, HKEY* key);
// Deletes root\path with all its subkeys; the Windows error code, 0 on success.
LSTATUS RecurseDeleteKey(HKEY root, const std::wstring& path);

}  // namespace amsi_util
