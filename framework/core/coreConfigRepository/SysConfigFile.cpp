#include "SysConfigFile.h"

#include <io.h>
#include <windows.h>

#include <limits>

#include "UniqueHandle.h"

std::wstring SysConfigFilePath(const std::wstring& folder, const std::wstring& fileName)
{
    // A folder that ends in a backslash gets a second one, which Windows accepts.
    return folder.empty() ? fileName : folder + L"\\" + fileName;
}

bool ReadSysConfigFile(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (_waccess(path.c_str(), 0) != 0)
        return false;
    const unique_file file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > std::numeric_limits<uint32_t>::max())
        return false;

    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t offset = 0;
    while (offset < bytes.size()) {
        DWORD read = 0;
        const auto want = static_cast<DWORD>(bytes.size() - offset);
        if (!ReadFile(file.get(), bytes.data() + offset, want, &read, nullptr) || read == 0)
            break;
        offset += read;
    }
    // A file that shrank while it was read is taken as far as it went.
    bytes.resize(offset);
    return true;
}
