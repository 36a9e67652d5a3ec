#include "LongPathName.h"

#include <cwchar>
#include <memory>
#include <new>

#include "LogLine.h"
#include "PathPattern.h"

namespace {

using WideBuffer = std::unique_ptr<wchar_t[]>;

// The long form of a path into a new buffer of the size Windows asks for.
WideBuffer ConvertToLongPath(PFN_StringQuery longPathName, const wchar_t* path, DWORD& size)
{
    size = longPathName(path, nullptr, 0);
    if (size == 0)
        return nullptr;
    WideBuffer buffer(new (std::nothrow) wchar_t[size]());
    if (!buffer)
        return nullptr;
    const DWORD written = longPathName(path, buffer.get(), size);
    if (written == 0 || written >= size)
        return nullptr;
    return buffer;
}

// A missing file: the folder's long form followed by the file name unchanged.
WideBuffer LongFolderWithFileName(PFN_StringQuery longPathName, const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || IsShortNameLastComponent(path.c_str()))
        return nullptr;
    const std::wstring folder = path.substr(0, slash);
    const std::wstring lastComponent = path.substr(slash);  // with its '\'
    DWORD folderSize = 0;
    const WideBuffer longFolder = ConvertToLongPath(longPathName, folder.c_str(), folderSize);
    if (!longFolder)
        return nullptr;
    const size_t size = folderSize + lastComponent.size();
    WideBuffer result(new (std::nothrow) wchar_t[size]());
    if (!result)
        return nullptr;
    _snwprintf_s(result.get(), size, _TRUNCATE, L"%s%s", longFolder.get(), lastComponent.c_str());
    return result;
}

}  // namespace

wchar_t* AllocLongPathNameIfNeed(const wchar_t* path)
{
    return AllocLongPathNameIfNeed(path, GetLongPathNameW);
}

wchar_t* AllocLongPathNameIfNeed(const wchar_t* path, PFN_StringQuery longPathName)
{
    if (path == nullptr || !ContainsShortNameComponent(path))
        return nullptr;
    LOG_ENTER(L"AllocLongPathNameIfNeed") << L"pwszOriginalPathName = " << path;
    DWORD size = 0;
    WideBuffer result = ConvertToLongPath(longPathName, path, size);
    if (!result && size > 0)
        return nullptr;
    if (size == 0)
        result = LongFolderWithFileName(longPathName, path);
    if (!result)
        return nullptr;
    LOG_LEAVE(L"AllocLongPathNameIfNeed") << L"pwszLongPathName = " << result.get();
    return result.release();
}

void FreeLongPathName(wchar_t* buffer) noexcept
{
    delete[] buffer;
}

bool CallWithGrowingBuffer(PFN_StringQuery function, const wchar_t* input, std::wstring& out)
{
    wchar_t local[MAX_PATH] = {};
    const DWORD count = function(input, local, MAX_PATH);
    if (count == 0)
        return false;
    if (count <= MAX_PATH) {
        out.assign(local, wcsnlen(local, MAX_PATH));
        return true;
    }
    WideBuffer buffer(new (std::nothrow) wchar_t[count]());
    if (!buffer)
        return false;
    const DWORD again = function(input, buffer.get(), count);
    if (again == 0 || again >= count)
        return false;
    out.assign(buffer.get(), again);
    return true;
}

void GetLongPathNameString(std::wstring& path)
{
    const std::wstring input = path;
    CallWithGrowingBuffer(GetLongPathNameW, input.c_str(), path);
}
