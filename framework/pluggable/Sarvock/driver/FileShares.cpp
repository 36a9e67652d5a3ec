// The server's file shares, asked about through the command interface, and
// the driver's kernel process exclusion limit.
//
// A share folder is kept with exactly one trailing backslash and compared
// without regard to letter case, as the file system compares paths; so a file
// on a shared drive root, or in a share written in other letters, is shared.
#include <algorithm>
#include <cwctype>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "OSVersion.h"
#include "PathEnvironment.h"
#include "RegKey.h"

namespace {

constexpr wchar_t kSharesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";
constexpr wchar_t kParametersKey[] = L"SYSTEM\\CurrentControlSet\\services\\qxdorn\\Parameters";
constexpr wchar_t kExclusionLimitValue[] = L"KernelExclusionLimit";
constexpr uint32_t kExclusionLimitMin = 1024;
constexpr uint32_t kExclusionLimitMax = 16384;

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

std::wstring WithOneTrailingBackslash(std::wstring folder)
{
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder + L'\\';
}

}  // namespace

void CBraskSysEvtHelper::GetLanmanServerSharePaths(const wchar_t* pwszValueName)
{
    if (!pwszValueName)
        return;
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSharesKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;
    DWORD bytes = 0;
    if (key.QueryBinaryValue(pwszValueName, nullptr, bytes) != ERROR_SUCCESS || bytes == 0)
        return;
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 2, L'\0');  // room for a missing double terminator
    if (key.QueryBinaryValue(pwszValueName, value.data(), bytes) != ERROR_SUCCESS)
        return;

    // Walk the strings within the bytes the value holds.
    const size_t chars = bytes / sizeof(wchar_t);
    for (size_t at = 0; at < chars && value[at] != L'\0';) {
        const std::wstring entry(value.data() + at);
        at += entry.size() + 1;
        if (entry.compare(0, 4, L"Path") != 0 || entry.size() <= 5)
            continue;
        const std::wstring folder = Lower(WithOneTrailingBackslash(entry.substr(5)));
        std::unique_lock guard(m_lockSharePaths);
        m_mapSharePaths.emplace(folder, pwszValueName);
    }
}

VESKSTATUS CBraskSysEvtHelper::CheckNonSharedPath(const wchar_t* pwszPath, uint8_t* pbNotShared)
{
    if (const VESKSTATUS status = m_asRCMStatus.load(); Failed(status))
        return status;
    if (!m_bCheckSharePath || !pwszPath || !pbNotShared)
        return VESK_OK;
    std::wstring path = pwszPath;
    if (IsRemoteOrInvalidDrivePath(path))
        return VESK_OK;
    ExpandPathEnvironment(path);  // a path that does not expand is checked as it is
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    path = Lower(path);

    bool shared = false;
    {
        std::shared_lock guard(m_lockSharePaths);
        for (const auto& [folder, name] : m_mapSharePaths) {
            if (path.find(folder) != std::wstring::npos) {
                shared = true;
                break;
            }
        }
    }
    if (!shared)
        *pbNotShared = 1;
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::SetProcessExclusionLimit(uint32_t ulLimit)
{
    const VESKSTATUS result = [&]() -> VESKSTATUS {
        RegKey key;
        if (const LONG opened = key.Open(HKEY_LOCAL_MACHINE, kParametersKey, KEY_ALL_ACCESS); opened != ERROR_SUCCESS) {
            LOG_NOTICE << L"Open DRIVER_CONFIG_REG_PATH registry failed. error code = " << opened;
            return VESK_E_NOT_INITIALIZED;
        }
        uint32_t stored = 0;
        if (key.QueryDWORDValue(stored, kExclusionLimitValue) == ERROR_SUCCESS && stored == ulLimit)
            return VESK_OK;
        uint32_t limit = ulLimit;
        if (ulLimit > kExclusionLimitMax) {
            LOG_NOTICE << L"ProcessExclusionLimit (" << ulLimit << L") exceeds maximum (" << kExclusionLimitMax
                       << L"). Set ProcessExclusionLimit to maximum.";
            limit = kExclusionLimitMax;
        } else if (ulLimit < kExclusionLimitMin) {
            LOG_NOTICE << L"ProcessExclusionLimit (" << ulLimit << L") below minimum (" << kExclusionLimitMin
                       << L"). Set ProcessExclusionLimit to minimum.";
            limit = kExclusionLimitMin;
        }
        if (key.SetDWORDValue(limit, kExclusionLimitValue) != ERROR_SUCCESS)
            return VESK_E_VALUE_NOT_WRITTEN;
        return VESK_S_EXCLUSION_LIMIT_WRITTEN;
    }();
    LOG_LEAVE(L"CBraskSysEvtHelper::SetProcessExclusionLimit") << L"asRet = " << result;
    return result;
}
