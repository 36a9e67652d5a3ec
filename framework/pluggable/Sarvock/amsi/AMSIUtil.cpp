#include "AMSIUtil.h"

#include <vector>

#include "LogLine.h"
#include "UniqueHandle.h"

namespace amsi_util {
namespace {
constexpr DWORD kCommandWaitMs = 310000;
constexpr DWORD kResettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The view that opened the key decides the view in which it is deleted.
LSTATUS OpenKeyInView(HKEY root, const std::wstring& path, HKEY* key, REGSAM* view)
{
    *view = KEY_WOW64_64KEY;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    *view = 0;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, key);
}
}  // namespace

VESKSTATUS ExecuteCommand(const std::wstring& commandLine)
{
    if (commandLine.empty())
        return VESK_E_INVALID_ARG;

    // CreateProcessW may write into the command line, so it gets its own copy.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        LOG_ERROR << L"Execute command '" << commandLine << L"' failed on error code=" << GetLastError();
        return VESK_E_INVALID_ARG;
    }
    const unique_kernel_handle process(info.hProcess);
    const unique_kernel_handle thread(info.hThread);

    DWORD exitCode = 1;
    if (WaitForSingleObject(process.get(), kCommandWaitMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.get(), &exitCode))
        return VESK_E_INVALID_ARG;
    if (exitCode != 0) {
        LOG_ERROR << L"Command '" << commandLine << L"' exited with code " << exitCode;
        return VESK_E_INVALID_ARG;
    }
    return VESK_OK;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MoveOrCopyFile(const std::wstring& source, const std::wstring* target, DWORD flags, bool resetAttributes)
{
    if (resetAttributes) {
        const DWORD attributes = GetFileAttributesW(source.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kResettableAttributes) != 0) {
            LOG_INFO << L"Reset file attributes to FILE_ATTRIBUTE_NORMAL: " << source;
            SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    return MoveFileExW(source.c_str(), target ? target->c_str() : nullptr, flags) != FALSE;
}

bool CopyOver(const std::wstring& target, const std::wstring& source, uint32_t& error)
{
    if (CopyFileW(source.c_str(), target.c_str(), FALSE))
        return true;
    error = GetLastError();
    return false;
}

bool FormatVersionString(const std::wstring& path, std::wstring& text)
{
    if (!FileExists(path))
        return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    text = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
           L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
    return true;
}

std::wstring CoordinateBackSlash(const std::wstring& folder)
{
    std::wstring result = folder;
    while (!result.empty() && (result.back() == L'\\' || result.back() == L'/'))
        result.pop_back();
    result += L'\\';
    return result;
}

LSTATUS OpenKeyForDelete(HKEY root, const std::wstring& path, HKEY* key)
{
    REGSAM view = 0;
    return OpenKeyInView(root, path, key, &view);
}

LSTATUS RecurseDeleteKey(HKEY root, const std::wstring& path)
{
    unique_hkey key;
    REGSAM view = 0;
    if (const LSTATUS status = OpenKeyInView(root, path, key.put(), &view); status != ERROR_SUCCESS)
        return status;
    if (const LSTATUS status = RegDeleteTreeW(key.get(), nullptr); status != ERROR_SUCCESS)
        return status;
    key.reset();
    return RegDeleteKeyExW(root, path.c_str(), view, 0);
}

}  // namespace amsi_util
