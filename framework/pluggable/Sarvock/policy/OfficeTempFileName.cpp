#include "OfficeTempFileName.h"

#include <cwchar>
#include <cwctype>
#include <string_view>

#include "BraskTrie.h"
#include "LogLine.h"

namespace {

constexpr size_t kMaxPathChars = 260;
constexpr std::wstring_view kTempExtensions[] = {L".tmp", L".vdf", L".lnk"};

bool IsHexDigit(wchar_t c) noexcept
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

bool IsOfficeTempFileName(const wchar_t* wpszFullPath)
{
    if (!wpszFullPath)
        return false;
    const std::wstring_view path(wpszFullPath, wcsnlen(wpszFullPath, kMaxPathChars));
    if (const size_t dot = path.rfind(L'.'); dot != std::wstring_view::npos)
        for (std::wstring_view extension : kTempExtensions)
            if (BraskTrie::EqualsFoldAscii(path.substr(dot), extension))
                return true;

    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring_view::npos || slash + 1 == path.size()) {
        LOG_NOTICE << L"Cannot get a filename from input path. wpszFullPath = " << wpszFullPath;
        return false;
    }
    const std::wstring_view name = path.substr(slash + 1);
    if (name.size() >= 2 && name[0] == L'~' && name[1] == L'$')
        return true;
    if (name.size() != 8)
        return false;
    for (wchar_t c : name)
        if (!IsHexDigit(c))
            return false;
    return true;
}
