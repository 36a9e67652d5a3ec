// The set-up of the process information table from every running process.
#include <windows.h>
#include <shlobj.h>

#include "BraskTrie.h"
#include "ExceptionListRecords.h"
#include "LogLine.h"
#include "LongPathName.h"
#include "PathEnvironment.h"
#include "PluginInterfaceClass.h"
#include "ProcessPolicy.h"
#include "ProcessQueries.h"
#include "VeskInstall.h"
#include "VeskModule.h"

namespace {

constexpr wchar_t kSetupName[] = L"CAdapterEventWorkerThreadPoolImpl::SetupProcessInfoTable";

std::wstring InFolder(std::wstring folder, const wchar_t* name)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return BraskTrie::FoldAsciiCopy(folder + name);
}

std::wstring CsrssPath()
{
    wchar_t folder[MAX_PATH] = {};
    if (const HRESULT result = SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, folder); FAILED(result)) {
        LOG_FORMAT(LOG_LEVEL_ERROR, L"SHGetFolderPath(CSIDL_SYSTEM) failed, error = 0x%x.",
                   static_cast<uint32_t>(result));
        return {};
    }
    return InFolder(folder, L"csrss.exe");
}

}  // namespace

ProcessInfoEntry CProcessPolicy::DescribeRunningProcess(uint32_t pid, const std::wstring& path,
                                                        bool bExceptionListReady, const std::wstring& logServerPath,
                                                        const std::wstring& csrssPath)
{
    ProcessInfoEntry entry;
    entry.dwPid = pid;
    entry.wstrImagePath = BraskTrie::FoldAsciiCopy(path);
    const auto exclude = [&](bool bIncludeSubprocess) {
        entry.bIsExceptionProc = true;
        entry.bIncludeSubprocess = bIncludeSubprocess;
        entry.dwExclusionEventType = EXCLUSION_ALL_EVENT_TYPES;
    };
    if (m_exclusions.IsPlatformProcess(pid)) {
        exclude(true);
    } else if (entry.wstrImagePath == logServerPath) {
        exclude(true);
        LOG_INFO << L"Match hard-coded file path = " << entry.wstrImagePath;
    } else if (!csrssPath.empty() && entry.wstrImagePath == csrssPath) {
        exclude(false);
        LOG_INFO << L"Match hard-coded file path = " << entry.wstrImagePath;
    } else if (bExceptionListReady) {
        ProcessExceptionInfo answer;
        if (Succeeded(m_exclusions.QueryProcessException(pid, 0, path, EXCEPTION_SCOPE_TABLE_SETUP, answer))) {
            entry.bIsExceptionProc = answer.bExcluded;
            entry.bIncludeSubprocess = answer.bIncludeSubprocess;
            entry.dwExclusionEventType = answer.dwEventTypes;
            entry.dwExcludeLevel = answer.dwLevel;
        }
    }
    if (entry.bIsExceptionProc && Failed(m_exclusions.AddRemoveKernelProcessExclusion(pid, entry.dwExclusionEventType,
                                                                                      false, entry.dwExcludeLevel))) {
        entry.bIsExceptionProc = false;
        entry.bIncludeSubprocess = false;
        entry.dwExclusionEventType = 0;
    }
    return entry;
}

bool CProcessPolicy::SetupProcessInfoTable(IProcessEventHooks& hooks)
{
    LOG_ENTER(kSetupName);
    const bool bExceptionListReady = PluginInterfaceClass(m_pPluginOrg, ID_INTERFACE_UTIL_EXCEPTION).IsAvailable();
    // The platform's installation library names the folder; no folder leaves a bare name that no image matches.
    std::wstring installedFolder;
    GetInstalledFolder(installedFolder);
    const std::wstring logServerPath = InFolder(installedFolder, L"vesk_logserver.exe");
    const std::wstring csrssPath = CsrssPath();

    const PluginInterfaceClass sysInfo(m_pPluginOrg, ID_INTERFACE_UTIL_SYSINFO);
    std::vector<uint32_t> pids;
    const bool bListed = GetAllProcId(sysInfo, pids);
    if (!bListed) {
        LOG_ERROR << L"_GetAllProcId failed";
    } else {
        // The set-up adds every excluded process anew: the old entries'
        // share of the count goes with them.
        NoteExcludedProcessEnded(m_processTable.Clear());
        // Ids of the old table may belong to other processes by now: the
        // sets are built anew, and the old ones answer until then.
        CSystemProcessSets::Rebuild systemProcesses(m_systemProcesses);
        for (const uint32_t pid : pids) {
            std::wstring path;
            if (!QueryImagePathByPid(sysInfo, pid, path))
                continue;
            ExpandPathEnvironment(path);
            GetLongPathNameString(path);
            const ProcessInfoEntry entry =
                DescribeRunningProcess(pid, path, bExceptionListReady, logServerPath, csrssPath);
            if (m_processTable.Insert(entry))
                LOG_INFO << L"Add process id = " << pid << L", ImagePath = " << entry.wstrImagePath
                         << L" into process Info table successfully.";
            else {
                LOG_ERROR << L"Failed to add process id = " << pid << L", ImagePath = " << entry.wstrImagePath
                          << L" into process Info table.";
                // A worker's entry for the id came first and holds the share of the count.
                if (entry.bIsExceptionProc)
                    NoteExcludedProcessEnded();
            }
            systemProcesses.OnProcessListed(pid, entry.wstrImagePath);
            hooks.OnProcessListed(pid, entry.wstrImagePath);
        }
        systemProcesses.Commit();
    }
    LOG_LEAVE(kSetupName) << L" bRet = " << bListed;
    return bListed;
}
