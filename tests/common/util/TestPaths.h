#pragma once
// Where the test programs and their fixtures are.
#include <windows.h>

#include <string>

// The folder of the running test program, with its trailing backslash.
inline std::wstring TestBinDir()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

inline std::wstring TestHelperExe()
{
    return TestBinDir() + L"util_test_helper.exe";
}
