#include "PathEnvironment.h"

#include <windows.h>

#include <shlobj.h>

#include <memory>
#include <new>

#include "LogLine.h"
#include "RegKey.h"

namespace {
constexpr wchar_t kServiceShellHost[] = L"Marrowind.exe";

// An expansion into a heap buffer of the size the first attempt asked for.
VESKSTATUS ExpandIntoLargerBuffer(std::wstring& path, DWORD needed)
{
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[needed]());
    if (!buffer)
        return VESK_E_OUT_OF_MEMORY;
    const DWORD reported = ExpandEnvironmentStringsW(path.c_str(), buffer.get(), needed);
    if (reported == 0)
        return FromWin32Error(GetLastError());
    if (reported > needed)  // the environment grew between the two calls
        return FromWin32Error(ERROR_INSUFFICIENT_BUFFER);
    path = buffer.get();
    return VESK_OK;
}
}  // namespace

VESKSTATUS ExpandPathEnvironment(std::wstring& path)
{
    if (path.empty())
        return VESK_E_INVALID_ARG;
    if (path.front() == L'"') {
        path.erase(0, 1);
        if (const size_t quote = path.find(L'"'); quote != std::wstring::npos)
            path.erase(quote, 1);
    }
    if (path.size() >= 4 && (path.starts_with(L"\\??\\") || path.starts_with(L"\\\\?\\"))) {
        path.erase(0, 4);
        return VESK_OK;
    }
    if (path.find(L'%') == std::wstring::npos)
        return VESK_OK;

    wchar_t buffer[MAX_PATH] = {};
    const DWORD reported = ExpandEnvironmentStringsW(path.c_str(), buffer, MAX_PATH);
    if (reported == 0)
        return FromWin32Error(GetLastError());
    if (reported <= MAX_PATH) {
        path = buffer;
        return VESK_OK;
    }
    return ExpandIntoLargerBuffer(path, reported);
}

std::wstring InstallDirFromExecutablePath(const std::wstring& executablePath)
{
    const size_t pos = executablePath.rfind(kServiceShellHost);
    return pos == std::wstring::npos ? std::wstring() : executablePath.substr(0, pos);
}

std::wstring GetInstallDir()
{
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, VESK_REGISTRY_ROOT, KEY_READ) == ERROR_SUCCESS) {
        std::wstring dir;
        if (key.QueryStringValue(L"InstallDir", dir) != ERROR_SUCCESS)
            LOG_ERROR << L"regKey.QueryValue() fail!\n"
                      << L"key =" << VESK_REGISTRY_ROOT << L",wstrItemName =" << L"InstallDir";
        else if (!dir.empty())
            return dir;
    } else {
        LOG_ERROR << L"regKey.Open() fail!\n"
                  << L"open  HKEY_LOCAL_MACHINE  fail!" << L"\n"
                  << L"key =" << VESK_REGISTRY_ROOT;
    }

    wchar_t executable[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        LOG_ERROR << L"Failed to call GetModuleFileName. GetLastError(): " << GetLastError();
        return {};
    }
    return InstallDirFromExecutablePath(executable);
}

std::wstring GetFolderPath(int folderId)
{
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    std::wstring path = buffer;
    if (folderId == CSIDL_APPDATA) {
        constexpr std::wstring_view kNetwork = L"\\NetworkService\\";
        if (const size_t pos = path.find(kNetwork); pos != std::wstring::npos)
            path.replace(pos, kNetwork.size(), L"\\LocalService\\");
    }
    return path;
}

std::wstring ExpandVariable(const std::wstring& name)
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD reported = ExpandEnvironmentStringsW(name.c_str(), buffer, MAX_PATH);
    if (reported == 0)
        return name;
    if (reported <= MAX_PATH)
        return buffer;
    // A longer value is taken whole rather than cut.
    std::wstring expanded = name;
    return Succeeded(ExpandIntoLargerBuffer(expanded, reported)) ? expanded : name;
}
