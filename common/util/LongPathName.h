#pragma once
// The long form of paths that hold 8.3 short names.
#include <windows.h>

#include <string>

// The long form when the path holds a short-name component and it can be
// converted, else null. For a file that does not exist yet, the folder is
// converted and the file name kept. Free with FreeLongPathName.
wchar_t* AllocLongPathNameIfNeed(const wchar_t* path);
void FreeLongPathName(wchar_t* buffer) noexcept;

// A function of the form (input, buffer, size) -> count, as GetLongPathNameW.
using PFN_StringQuery = DWORD(WINAPI*)(const wchar_t* input, wchar_t* buffer, DWORD size);
// The same with another conversion in place of GetLongPathNameW.
wchar_t* AllocLongPathNameIfNeed(const wchar_t* path, PFN_StringQuery longPathName);

// Replaces the string by its long form when the conversion succeeds.
void GetLongPathNameString(std::wstring& path);

// Calls the function with a path-sized buffer, and again with the reported
// size when that was too small.
bool CallWithGrowingBuffer(PFN_StringQuery function, const wchar_t* input, std::wstring& out);
