#include "InstallerSystemQueries.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

#include "UniqueHandle.h"
#include "WildcardMatcher.h"

namespace InstallerSystem {

std::wstring WindowsFolder(unsigned long& error)
{
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
    error = length == 0 || length >= MAX_PATH ? GetLastError() : ERROR_SUCCESS;
    if (length == 0 || length >= MAX_PATH)
        return {};
    return {buffer, length};
}

bool ProgramFilesFolder(std::wstring& folder)
{
    const wchar_t* variable = L"%PROGRAMFILES%";
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsW(variable, buffer, MAX_PATH);
    // An unknown variable is left as it stands.
    if (length == 0 || length > MAX_PATH || std::wcschr(buffer, L'%'))
        return false;
    folder.assign(buffer, length - 1);
    return true;
}

std::wstring PlainPath(std::wstring path)
{
    if (!path.empty() && path.front() == L'"') {
        const size_t close = path.find(L'"', 1);
        path = path.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    }
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\??\\"))
        path.erase(0, 4);
    const DWORD needed = ExpandEnvironmentStringsW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring expanded(needed, L'\0');
    const DWORD length = ExpandEnvironmentStringsW(path.c_str(), expanded.data(), needed);
    if (length == 0 || length > needed)
        return path;
    expanded.resize(length - 1);
    return expanded;
}

std::wstring LongPathIfShort(const std::wstring& path)
{
    if (path.find(L'~') == std::wstring::npos)
        return path;
    const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring longPath(needed, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), longPath.data(), needed);
    if (length == 0 || length >= needed)
        return path;
    longPath.resize(length);
    return longPath;
}

bool IsInUserAppData(std::wstring_view path)
{
    // Built once, on first use by any thread; read-only afterwards.
    static const CWildcardMatcher pattern = [] {
        BraskTrie::Node<bool> root;
        root.Insert(BraskTrie::FoldAsciiCopy(L"C:\\Users\\*\\AppData\\*"), true);
        CWildcardMatcher matcher;
        matcher.Compile(root);
        return matcher;
    }();
    return pattern.Matches(path);
}

bool ReadVersionNames(const std::wstring& path, std::vector<std::wstring>& names)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return false;

    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes))
        return true;
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
        for (const wchar_t* item : {L"FileDescription", L"OriginalFilename"}) {
            wchar_t query[64] = {};
            _snwprintf_s(query, _countof(query), _TRUNCATE, L"\\StringFileInfo\\%04x%04x\\%s", translations[i].language,
                         translations[i].codePage, item);
            wchar_t* value = nullptr;
            UINT chars = 0;
            if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &chars) && value && chars > 0)
                names.emplace_back(value, wcsnlen(value, chars));
        }
    }
    return true;
}

bool FirstArgument(const std::wstring& commandLine, std::wstring& argument)
{
    int count = 0;
    const unique_local arguments(CommandLineToArgvW(commandLine.c_str(), &count));
    if (!arguments || count < 2)
        return false;
    argument = static_cast<wchar_t**>(arguments.get())[1];
    return true;
}

}  // namespace InstallerSystem
