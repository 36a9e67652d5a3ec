// Copying a provider into place and moving an installed one out of the way.
#include <shlobj.h>

#include "AMSIHelper.h"
#include "FileUtils.h"
#include "LogLine.h"
#include "VeskInstall.h"

namespace {
// GetTempFileNameW uses the first three characters as the prefix of the fresh name.
constexpr const wchar_t* kTempPrefix = L"QxAMSIProvider64.dll";
}  // namespace

bool CAMSIHelper::CopyAMSIFile(const std::wstring& source, const std::wstring& target, const std::wstring& targetFolder)
{
    LOG_INFO << L"CAMSIHelper::CopyAMSIFile" << L" : wstrAMSISrcFile = " << source << L",wstrAMSIDstFile = " << target;
    if (!DeleteOrRenameAMSIFile(target, targetFolder))
        return false;

    if (!IsDirectory(targetFolder.c_str())) {
        if (const int result = SHCreateDirectoryExW(nullptr, targetFolder.c_str(), nullptr); result != ERROR_SUCCESS) {
            LOG_ERROR << L"SHCreateDirectoryEx failed. Path = " << targetFolder << L", error = " << result;
            return false;
        }
    }

    uint32_t error = 0;
    if (!Copy(target, source, true, error)) {
        LOG_ERROR << L"Copy file failed." << error << L", wstrAMSISrcFile = " << source << L",wstrAMSIDstFile = "
                  << target;
        return false;
    }
    return true;
}

bool CAMSIHelper::DeleteOrRenameAMSIFile(const std::wstring& file, const std::wstring& folder)
{
    LOG_INFO << L"CAMSIHelper::DeleteOrRenameAMSIFile" << L" : fileName = " << file;
    if (!FileExists(file.c_str()) || DeleteFileW(file.c_str()))
        return true;

    // A provider loaded in some process cannot be deleted, but it can be
    // renamed: it moves to a fresh name in its folder and goes at the next restart.
    wchar_t tempName[MAX_PATH] = {};
    if (GetTempFileNameW(folder.c_str(), kTempPrefix, 0, tempName) == 0) {
        LOG_ERROR << L"GetTempFileNameW() failed! GetLastError() = " << GetLastError();
        return false;
    }
    const std::wstring renamed = tempName;
    if (!MoveOrCopyFile(file.c_str(), renamed.c_str(), MOVEFILE_REPLACE_EXISTING, true)) {
        const DWORD error = GetLastError();
        DeleteFileW(renamed.c_str());
        LOG_ERROR << L"Failed to rename old file from " << file << L" to " << renamed << L", error: " << error;
        return false;
    }
    MoveOrCopyFile(renamed.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT, false);
    return true;
}
