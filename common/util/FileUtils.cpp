#include "FileUtils.h"

#include <cwctype>

#include "LogLine.h"

bool FileExists(const wchar_t* path)
{
    return path != nullptr && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const wchar_t* path)
{
    if (path == nullptr)
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MoveAfterUnsupportedMove(const wchar_t* source, const wchar_t* destination, DWORD moveFlags)
{
    if (source == nullptr || destination == nullptr || *source == L'\0' || *destination == L'\0')
        return false;
    if (towupper(source[0]) != towupper(destination[0])) {
        if ((moveFlags & MOVEFILE_COPY_ALLOWED) == 0)
            return false;
        const BOOL failIfExists = (moveFlags & MOVEFILE_REPLACE_EXISTING) == 0;
        if (!CopyFileW(source, destination, failIfExists))
            return false;
        return DeleteFileW(source) != FALSE;
    }
    if ((moveFlags & MOVEFILE_REPLACE_EXISTING) != 0)
        DeleteFileW(destination);
    return MoveFileW(source, destination) != FALSE;
}

bool MoveOrCopyFile(const wchar_t* source, const wchar_t* destination, DWORD moveFlags, bool resetAttributes)
{
    if (source == nullptr)
        return false;
    if (resetAttributes) {
        const DWORD attributes = GetFileAttributesW(source);
        constexpr DWORD kReset = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReset) != 0) {
            LOG_INFO << L"Reset file attributes to FILE_ATTRIBUTE_NORMAL: " << source;
            SetFileAttributesW(source, FILE_ATTRIBUTE_NORMAL);
        }
    }
    if (MoveFileExW(source, destination, moveFlags))
        return true;
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
        return false;
    return MoveAfterUnsupportedMove(source, destination, moveFlags);
}

namespace {

constexpr uint32_t kGenericRights = 0xF0000000;
constexpr uint32_t kSpecificAndDelete = 0x1FFFF;

}  // namespace

void DecodeFileAccessMask(uint32_t accessMask, uint32_t options, FileAccessFlags& flags) noexcept
{
    constexpr uint32_t kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
    constexpr uint32_t kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA;
    constexpr uint32_t kExecuteRights = GENERIC_EXECUTE | GENERIC_ALL | FILE_EXECUTE;
    const uint8_t deleteAllowed = (options & 4) != 0 ? 1 : 0;

    flags.bDelete = (accessMask & DELETE) != 0 ? deleteAllowed : 0;
    if ((accessMask & kGenericRights) != 0) {
        flags.bRead = (accessMask & kReadRights) != 0;
        flags.bWrite = (accessMask & kWriteRights) != 0;
        flags.bExecute = (accessMask & kExecuteRights) != 0;
    } else if ((accessMask & kSpecificAndDelete) == 0) {
        flags.bRead = flags.bWrite = flags.bExecute = 1;
        flags.bDelete = deleteAllowed;
    } else {
        flags.bRead = (accessMask & FILE_READ_DATA) != 0;
        flags.bWrite = (accessMask & FILE_WRITE_DATA) != 0;
        flags.bExecute = (accessMask & FILE_EXECUTE) != 0;
    }
}

bool AsksToModifyFile(uint32_t accessMask) noexcept
{
    constexpr uint32_t kModifyingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                          FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                          GENERIC_ALL;
    if ((accessMask & (kGenericRights | kSpecificAndDelete)) == 0)
        return true;
    return (accessMask & kModifyingRights) != 0;
}
