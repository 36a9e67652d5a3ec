#include "SystemLibrary.h"

#include <string>

#include "ModuleExport.h"

namespace {
using PFN_LoadLibraryExW = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);

HMODULE LoadWithAlteredSearchPath(PFN_LoadLibraryExW loadEx, const wchar_t* path)
{
    return loadEx != nullptr ? loadEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) : LoadLibraryW(path);
}
}  // namespace

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    if (name == nullptr)
        return nullptr;
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr)
        return nullptr;
    const auto loadEx = ModuleExport<PFN_LoadLibraryExW>(kernel32, "LoadLibraryExW");

    const std::wstring text = name;
    if (text.find_first_of(L"\\/") != std::wstring::npos)
        return LoadWithAlteredSearchPath(loadEx, name);
    if (loadEx != nullptr && GetProcAddress(kernel32, "AddDllDirectory") != nullptr)
        return loadEx(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);

    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    const std::wstring path = std::wstring(system) + L"\\" + text;
    return LoadWithAlteredSearchPath(loadEx, path.c_str());
}
