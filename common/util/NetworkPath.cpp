#include "NetworkPath.h"

#include <windows.h>

#include <cwctype>
#include <string_view>

namespace {

bool IsSeparator(wchar_t c) noexcept
{
    return c == L'\\' || c == L'/';
}

// "X:\" or "X:/" at the start of the text.
bool StartsWithDriveRoot(std::wstring_view text) noexcept
{
    return text.size() >= 3 && text[0] < 0x80 && std::iswalpha(text[0]) && text[1] == L':' && IsSeparator(text[2]);
}

bool HasDotComponent(std::wstring_view text) noexcept
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        const std::wstring_view component = text.substr(start, end - start);
        if (component == L"." || component == L"..")
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool IsNetworkPath(const wchar_t* path)
{
    if (!path)
        return true;
    std::wstring_view text(path);
    for (const std::wstring_view prefix : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"})
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            if (HasDotComponent(text))
                return true;
            break;
        }
    if (!StartsWithDriveRoot(text))
        return true;
    const wchar_t root[] = {text[0], L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
}
