#include "FileGoodness.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "EventTraceScope.h"
#include "FileReputation.h"
#include "FileSigners.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "SysInfoRecords.h"
#include "VeskModule.h"

namespace {

uint64_t TraceContext(const AskEvent* eventSlot) noexcept
{
    return reinterpret_cast<uintptr_t>(eventSlot);
}

// ".tmp" in any letter case: the installers' own scratch copies, not worth a line.
bool HasTmpExtension(const wchar_t* path) noexcept
{
    const wchar_t* dot = std::wcsrchr(path, L'.');
    return dot && _wcsicmp(dot, L".tmp") == 0;
}

}  // namespace

bool CFileGoodness::IsGoodInstaller(const AskEvent* eventSlot, const wchar_t* path, bool bIsChildProcess,
                                    bool* bSigned) const
{
    constexpr const wchar_t* kName = L"CAdapterEventWorkerThreadPoolImpl::IsGoodInstaller";
    // A missing path is an empty one: nothing vouches for it.
    path = path ? path : L"";
    LOG_ENTER(kName) << L" bIsChildProcess = " << bIsChildProcess << L", path = " << path;
    bool inWhiteList = false;
    bool good = false;
    IsInWhiteList(eventSlot, path, inWhiteList);
    if (!inWhiteList) {
        good = IsGoodFile(eventSlot, path, bIsChildProcess);
    } else {
        std::vector<std::wstring> signers;
        if (Succeeded(GetFileSigners(m_pPluginOrg, path, signers))) {
            for (const std::wstring& signer : signers) {
                if (signer == kOwnSignerName) {
                    LOG_INFO << L"Skip signer: " << signer;
                    inWhiteList = false;
                    break;
                }
            }
        }
    }
    if (bSigned)
        *bSigned = inWhiteList;
    LOG_LEAVE(kName) << L" Signed = " << inWhiteList << L", Good = " << good;
    return inWhiteList || good;
}

VESKSTATUS CFileGoodness::IsInWhiteList(const AskEvent* eventSlot, const wchar_t* path, bool& bInWhiteList) const
{
    constexpr const wchar_t* kName = L"CAdapterEventWorkerThreadPoolImpl::IsInWhiteList";
    EventTraceScope trace(L"Log Sarvock IsInWhiteList", TraceContext(eventSlot), SARVOCK_INTERFACE_ID,
                          TRACE_ID_IS_IN_WHITE_LIST);
    const wchar_t* file = path ? path : L"";
    LOG_ENTER(kName) << L" file = " << file;
    const PluginInterfaceClass engine(m_pPluginOrg, ID_INTERFACE_WHITELIST_ENGINE);
    if (!engine.IsAvailable()) {
        LOG_ERROR << L"ID_INTERFACE_WHITELIST_ENGINE is not ready.";
        return VESK_E_NEIGHBOUR_NOT_READY;
    }
    const size_t length = std::wcslen(file);
    if (length >= WHITELIST_PATH_CHARS) {
        bInWhiteList = false;
        return VESK_I_PATH_TOO_LONG;
    }

    WhiteListQueryItem item{};
    std::wmemcpy(item.wszPath, file, length);
    item.uiPreset572 = 64;
    item.uiPreset576 = 1;
    item.uiPreset580 = 1;
    item.pwszCaller = WHITELIST_CALLER_NAME;
    item.uiCallerBytes = sizeof WHITELIST_CALLER_NAME;
    WhiteListQueryInput input{};
    input.uiKind = WHITELIST_QUERY_KIND;
    input.pItem = &item;
    input.ullItemSize = sizeof item;
    WhiteListResult result{};
    uint64_t resultSize = sizeof result;
    WhiteListQueryOutput output{};
    output.pResult = &result;
    output.pullResultSize = &resultSize;
    const VESKSTATUS status = engine.CallFunc(WHITELIST_FUNC_QUERY, &input, &output);
    bInWhiteList = Succeeded(status) && output.iQueryStatus >= 0 && result.uiInWhiteList == 1;
    LOG_LEAVE(kName) << L" bInWL = " << bInWhiteList << L", file = " << file;
    return VESK_OK;
}

VESKSTATUS CFileGoodness::QueryFileHashes(const wchar_t* path, uint8_t (&sha1)[20], uint8_t (&md5)[16]) const
{
    const PluginInterfaceClass sysInfo(m_pPluginOrg, ID_INTERFACE_UTIL_SYSINFO);
    if (!sysInfo.IsAvailable()) {
        LOG_ERROR << L"ID_INTERFACE_UTIL_SYSINFO is not ready";
        return VESK_E_INTERFACE_NOT_AVAILABLE;
    }
    FileInfoQuery query{};
    query.pwszPath = path;
    query.uiWhat = FILE_INFO_QUERY_SIZE_ONLY;
    FileInfoResult answer{};
    uint32_t what = FILE_INFO_QUERY_MD5_SHA1;
    if (const VESKSTATUS sized = sysInfo.CallFunc(SYSINFO_FUNC_FILE_INFO, &query, &answer); Succeeded(sized)) {
        LOG_INFO << L"Retrieved process image file size = " << answer.ullFileSize;
        if (answer.ullFileSize <= FILE_INFO_EX_MAX_SIZE)
            what = FILE_INFO_QUERY_MD5_SHA1_EX;
    } else {
        LOG_ERROR << L"Can't get process image file size. asStatus = " << sized;
    }

    query.uiWhat = what;
    query.uiHashRequest = 1;
    answer = FileInfoResult{};
    const VESKSTATUS status = sysInfo.CallFunc(SYSINFO_FUNC_FILE_INFO, &query, &answer);
    if (Failed(status)) {
        LOG_ERROR << L"Failed to query SHA1/MD5! error: " << status;
        return status;
    }
    std::memcpy(sha1, answer.sha1, sizeof sha1);
    std::memcpy(md5, answer.md5, sizeof md5);
    return status;
}

bool CFileGoodness::IsGoodFile(const AskEvent* eventSlot, const wchar_t* path, bool bIsChildProcess) const
{
    constexpr const wchar_t* kName = L"CAdapterEventWorkerThreadPoolImpl::IsGoodFile";
    EventTraceScope trace(L"Log Sarvock IsGoodFile", TraceContext(eventSlot), SARVOCK_INTERFACE_ID,
                          TRACE_ID_IS_GOOD_FILE);
    if (!path) {
        LOG_ERROR << kName << L" pwszFullpath is nullptr";
        return false;
    }
    LOG_ENTER(kName) << L" file: " << path << L", IsChild: " << bIsChildProcess;

    bool good = false;
    bool judged = false;  // a verdict, or the service's "no verdict": nothing more to log
    FileReputationResult answer = FileReputationResult::Preset();
    FileReputationQuery query{};
    query.pwszPath = path;
    VESKSTATUS status = QueryFileHashes(path, query.sha1, query.md5);
    if (Failed(status)) {
        LOG_NOTICE << L"Failed to get SHA1 and MD5 because of " << status;
    } else {
        const PluginInterfaceClass reputation(m_pPluginOrg, ID_INTERFACE_FILE_REPUTATION);
        status = reputation.IsAvailable() ? reputation.CallFunc(FILE_REPUTATION_FUNC_QUERY, &query, &answer)
                                          : VESK_E_INVALID_ARG;
        if (Failed(status)) {
            LOG_NOTICE << L"Failed to query Morvane, error = " << status;
        } else if (answer.iRating == FILE_RATING_GOOD) {
            good = judged = true;
        } else if (answer.iRating == FILE_RATING_NO_VERDICT) {
            judged = true;
            good = bIsChildProcess &&
                   (answer.uiPrevalence >= kChildMinPrevalence || answer.uiMaturity >= kChildMinMaturity);
        } else {
            LOG_INFO << L"This is not a good file. File:" << path << L" Rate:" << answer.iRating << L", Prevalence: "
                     << answer.uiPrevalence << L", Maturity: " << answer.uiMaturity;
        }
    }
    if (!judged && !HasTmpExtension(path))
        LOG_AT(4) << L"BXT not passed: " << path << L", asRet: " << status << L", Rating: " << answer.iRating
                  << L", Prevalence: " << answer.uiPrevalence << L", Maturity: " << answer.uiMaturity;
    LOG_LEAVE(kName) << L" bRet: " << good << L", file: " << path;
    return good;
}
