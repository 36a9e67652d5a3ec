#include "NetworkPath.h"

#include <windows.h>

#include <cwctype>
#include <string_view>

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) noexcept
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

bool IsSeparator(wchar_t c) noexcept
{
    return c == L'\\' || c == L'/';
}

}  // namespace

bool IsNetworkPath(const wchar_t* path)
{
    if (!path)
        return false;
    std::wstring_view text(path);
    for (const std::wstring_view unc : {L"\\\\?\\UNC\\", L"\\??\\UNC\\", L"\\\\.\\UNC\\", L"\\Device\\Mup\\"})
        if (StartsWithNoCase(text, unc))
            return true;
    // A device or NT prefix before a drive: the drive decides.
    for (const std::wstring_view device : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"})
        if (text.starts_with(device)) {
            text.remove_prefix(device.size());
            break;
        }
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]))
        return true;
    if (text.size() < 2 || text[1] != L':' || !std::iswalpha(text[0]))
        return false;
    const wchar_t root[] = {text[0], L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
}
