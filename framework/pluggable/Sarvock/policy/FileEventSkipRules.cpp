#include "FileEventSkipRules.h"

#include <cwchar>

#include "FileReputation.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "VeskModule.h"
#include "VeskSystemState.h"

namespace {

std::wstring_view ExtensionOf(const wchar_t* path) noexcept
{
    const wchar_t* dot = path ? std::wcsrchr(path, L'.') : nullptr;
    return dot ? std::wstring_view(dot + 1) : std::wstring_view();
}

}  // namespace

bool CFileEventSkipRules::PassTrustedMsiFilter(const AskEvent& slot, const EVENT_REPORT& report, VESK_SysEvent& record,
                                               uint32_t pid, bool bInstallerKernelExclusion)
{
    const EVENT_REPORT_FILE& file = report.file;
    const wchar_t* path = file.path ? file.path : L"";
    const std::wstring_view extension = ExtensionOf(file.path);
    if (!m_facts.IsMsiExecProcess(pid) || !m_facts.IsMsiSkipExtension(extension))
        return true;
    if (bInstallerKernelExclusion && file.ulAccessType == FILE_ACCESS_CLOSE_WRITTEN) {
        LOG_INFO << L"The file '" << path << L"' was written by trusted MSI process." << L" PID: " << pid
                 << L" Skip this event!!!";
        return false;
    }
    if (file.DevType == FILE_DEV_TYPE_DISK_FILE_SYSTEM || file.ulAccessType != FILE_ACCESS_PRE_CREATE)
        return true;
    if (!m_goodness.IsGoodInstaller(&slot, path, false, nullptr)) {
        LOG_INFO << L"The file '" << path << L"' is not trusted file, do event processing.";
        return true;
    }
    LOG_INFO << L"skip processing: " << path;
    if (bInstallerKernelExclusion && m_facts.IsGclFirst() &&
        (m_environment.SystemBusyState() & VESK_SYSTEM_IO_BUSY_INSTALLAPP) != 0) {
        LOG_INFO << L"Add " << pid << L" into excluded process list.";
        m_environment.AddRemoveExcludedProc(true, pid, false);
    }
    AddToScanCache(record, path);
    return false;
}

void CFileEventSkipRules::AddToScanCache(VESK_SysEvent& record, const wchar_t* path)
{
    const PluginInterfaceClass cache(m_pPluginOrg, ID_INTERFACE_INSTALLER_FILE_CHECK);
    if (!cache.IsAvailable())
        return;
    RtsCacheAnswer answer{};
    if (Failed(cache.CallFunc(RTS_CACHE_FUNC_QUERY, &record, &answer)) || answer.uiIsGood != 1)
        return;
    LOG_INFO << L"The file '" << path << L"' is good, add to RTS cache.";
    answer.bAddToCache = 1;
    cache.CallFunc(RTS_CACHE_FUNC_UPDATE, &record, &answer);
}

bool CFileEventSkipRules::PassOfficeSearchFilter(const EVENT_REPORT& report, const VESK_SysEvent&, uint32_t pid)
{
    const EVENT_REPORT_FILE& file = report.file;
    const wchar_t* path = file.path ? file.path : L"";
    switch (file.ulAccessType) {
        case FILE_ACCESS_PRE_CREATE:
        case FILE_ACCESS_CLOSE_WRITTEN:
            if (!m_facts.IsOfficeTempFileName(path))
                return true;
            if (m_facts.IsOfficeProcess(pid)) {
                LOG_INFO << L"Hit MS Office tmp file " << path;
                return false;
            }
            if (m_facts.IsWindowsSearchProcess(pid)) {
                LOG_INFO << L"Hit Windows Search Process. file " << path;
                return false;
            }
            return true;
        case FILE_ACCESS_DELETE:
            if (!m_facts.IsOfficeProcess(pid))
                return true;
            LOG_INFO << L"Found MS Office want to delete file!! Skip scanning " << path;
            return false;
        default:
            return true;
    }
}
