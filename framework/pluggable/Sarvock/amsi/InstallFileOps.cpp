#include "InstallFileOps.h"

#include <windows.h>

namespace install_ops {

std::wstring CoordinateBackSlash(const std::wstring& folder)
{
    std::wstring result = folder;
    while (!result.empty() && (result.back() == L'\\' || result.back() == L'/'))
        result.pop_back();
    result += L'\\';
    return result;
}

bool Copy(const std::wstring& target, const std::wstring& source, bool replace, uint32_t& error)
{
    if (CopyFileW(source.c_str(), target.c_str(), replace ? FALSE : TRUE))
        return true;
    error = GetLastError();
    return false;
}

}  // namespace install_ops
