#include "InstallerPolicy.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <set>
#include <vector>

#include "BraskTrie.h"
#include "EventTraceScope.h"
#include "LogLine.h"
#include "NetworkPath.h"
#include "PluginInterfaceClass.h"
#include "StringUtils.h"
#include "SystemStateMessages.h"
#include "UniqueHandle.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

constexpr wchar_t kPrefix[] = L"[NonMsiInstaller] ";

const wchar_t* OrEmpty(const wchar_t* text) noexcept
{
    return text ? text : L"";
}

std::vector<std::wstring> SplitList(const wchar_t* list)
{
    std::vector<std::wstring> entries;
    NS_StringUtils::SplitByChar(L';', OrEmpty(list), entries);
    return entries;
}

// A path from a user's command line that is not on a local drive may name
// another machine: the service would sign in there to read it, so nothing
// vouches for it and it is not opened.
bool IsRemoteInstallerFile(const wchar_t* path)
{
    if (!IsNetworkPath(path))
        return false;
    LOG_INFO << kPrefix << L"Not vouched, not on a local drive: " << path;
    return true;
}

// The package of "msiexec /i <package>": the third argument, when the second
// is the install switch in any letter case and the package exists.
bool InstallPackage(const wchar_t* commandLine, std::wstring& package)
{
    int count = 0;
    const unique_local arguments(CommandLineToArgvW(commandLine, &count));
    if (!arguments || count < 3)
        return false;
    wchar_t** argv = static_cast<wchar_t**>(arguments.get());
    if (_wcsicmp(argv[1], L"/i") != 0 || IsRemoteInstallerFile(argv[2]) || _waccess_s(argv[2], 0) != 0)
        return false;
    package = argv[2];
    return true;
}

}  // namespace

CInstallerPolicy::CInstallerPolicy(PluginInterfaceOrganizer* host, IPolicyEnvironment& environment,
                                   const CFileGoodness& goodness, const PathVariableTable& variables)
    : m_pPluginOrg(host),
      m_environment(environment),
      m_goodness(goodness),
      m_installers([this](bool bEntered, uint32_t root) {
          // Called once per root under the tracker's lock, so enter and exit
          // stay in order; the calls the entry owes wait until the lock is left.
          if (bEntered) {
              LOG_INFO << kPrefix << L"Root installer " << root
                       << L" is found. Signal enter VESK_SYSTEM_IO_BUSY_INSTALLAPP";
              m_environment.RecordBusyStateEntry(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
          } else {
              LOG_INFO << kPrefix << L"Root installer " << root
                       << L" is done. Signal exit VESK_SYSTEM_IO_BUSY_INSTALLAPP";
              m_environment.ExitingBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
          }
      })
{
    m_installers.Initialize(host, variables);
}

VESKSTATUS CInstallerPolicy::SetNonMsiInstallerSkipList(const wchar_t* imageNames, const wchar_t* genericNames)
{
    std::vector<std::wstring> names = SplitList(imageNames);
    std::vector<std::wstring> generic = SplitList(genericNames);
    for (const std::wstring& entry : names)
        LOG_DETAIL << kPrefix << L"skip: " << entry;
    for (const std::wstring& entry : generic)
        LOG_DETAIL << kPrefix << L"skip (GN): " << entry;
    m_installers.SetSkipLists(std::move(names), std::move(generic));
    return VESK_OK;
}

VESKSTATUS CInstallerPolicy::SetNonMsiInstallerBlacklist(const wchar_t* blacklist)
{
    std::vector<std::wstring> entries = SplitList(blacklist);
    for (const std::wstring& entry : entries)
        LOG_DETAIL << kPrefix << L"Blacklist: " << entry;
    m_installers.SetBlacklist(std::move(entries));
    return VESK_OK;
}

VESKSTATUS CInstallerPolicy::SetInstallerCmdLineArgList(const wchar_t* arguments)
{
    const std::vector<std::wstring> entries = SplitList(arguments);
    m_setInstallerCmdLineArgs.Replace(entries);
    LOG_INFO << L"Arg count:" << static_cast<uint32_t>(entries.size());
    return VESK_OK;
}

VESKSTATUS CInstallerPolicy::SetSystemBusyOpenDocAppImageNames(const wchar_t* names, uint32_t intervalSec)
{
    m_openDocApps.Replace(names, intervalSec);
    return VESK_OK;
}

void CInstallerPolicy::SetChildMsiFileSizeThreshold(uint32_t bytes)
{
    LOG_INFO << L"uiChildMsiFileSizeThreshold:" << bytes;
    m_uiChildMsiFileSizeThreshold.store(bytes);
}

void CInstallerPolicy::HandleNonMsiOnCreate(const AskEvent* eventSlot, uint32_t pid, uint32_t parentPid,
                                            const wchar_t* imagePath, const wchar_t* commandLine)
{
    constexpr const wchar_t* kName = L"CAdapterEventWorkerThreadPoolImpl::HandleNonMsiOnCreate";
    EventTraceScope trace(L"Log Sarvock HandleNonMsiOnCreate", reinterpret_cast<uintptr_t>(eventSlot),
                          SARVOCK_INTERFACE_ID, TRACE_ID_HANDLE_NON_MSI_ON_CREATE);
    const wchar_t* path = OrEmpty(imagePath);
    LOG_ENTER(kName) << L" dwObjProcId = " << pid << L", dwSubProcId = " << parentPid << L", wstrImagePath = " << path
                     << L", pwzCommandLine = " << OrEmpty(commandLine);
    if (!m_bEnableInstallerKernelExclusion.load()) {
        LOG_INFO << kPrefix << L"Installer kernel exclusion is off.";
        return;
    }
    if (IsRemoteInstallerFile(path))
        return;
    const std::wstring lowerCommandLine = BraskTrie::FoldAsciiCopy(OrEmpty(commandLine));
    const bool parentTrusted = IsTrustedInstallerParent(parentPid);

    uint32_t root = 0;
    bool extended = false;
    bool child = false;
    const bool candidate =
        m_installers.IsCandidate(pid, parentPid, path, lowerCommandLine.c_str(), m_setInstallerCmdLineArgs, eventSlot,
                                 root, extended, child, parentTrusted);
    if (!candidate && !extended)
        return;
    if (!child)
        child = m_environment.IsMsiProcess(parentPid) && m_environment.IsExceptionProcess(parentPid);
    LOG_INFO << L"dwMainInstallerPID = " << root << L", bIsCandidate = " << candidate << L", bIsExtendedCandidate = "
             << extended << L", bIsChildProcess = " << child;

    bool signedFile = false;
    if (!m_goodness.IsGoodInstaller(eventSlot, path, child, &signedFile))
        return;
    m_environment.AddRemoveExcludedProc(true, pid, false);
    LOG_INFO << kPrefix << L"Add [" << root << L"]:[" << pid << L"] Signed = " << signedFile << L", Child = " << child
             << L", path = " << path;
    if (extended)
        ScheduleExclusionEnd(pid, path);
    if (!m_installers.AddExcludedProcess(pid, root)) {
        // The tree's root has ended: it takes no more descendants.
        m_environment.AddRemoveExcludedProc(false, pid, false);
        LOG_INFO << kPrefix << L"Remove [" << root << L"]:[" << pid << L"]";
    }
    m_environment.MakeBusyStateCalls();
    LOG_LEAVE(kName);
}

void CInstallerPolicy::ScheduleExclusionEnd(uint32_t pid, const wchar_t* imagePath)
{
    const PluginInterfaceClass taskManager(m_pPluginOrg, ID_INTERFACE_TASK_MANAGER);
    if (!taskManager.IsAvailable()) {
        LOG_ERROR << L"HandleNonMsiOnCreate: ID_INTERFACE_TASK_MANAGER is not ready";
        return;
    }
    CScheduledTask task(NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION, RelativeDueTime(kExtendedExclusionSec));
    task.Data().PutUInt32(MSG_ITEM_PROCESS_ID, pid);
    task.Data().PutWString(MSG_ITEM_TASK_IMAGE_PATH, imagePath);
    if (const VESKSTATUS status = taskManager.CallFunc(NOTIFY_ID_ADD_SCHEDULED_TASK, task.Request(), nullptr);
        Failed(status)) {
        LOG_ERROR << kPrefix
                  << L"HandleNonMsiOnCreate: add task NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION failed. nRet"
                  << status;
        return;
    }
    LOG_INFO << kPrefix << L"HandleNonMsiOnCreate: NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION dwObjProcId="
             << pid;
}

bool CInstallerPolicy::HandleNonMsiOnTerminate(uint32_t pid)
{
    std::set<uint32_t> tree;
    uint32_t root = 0;
    if (!m_installers.RemoveExcludedProcess(pid, tree, root))
        return false;
    // The process itself keeps its entry: its exclusion ends with it.
    for (const uint32_t member : tree) {
        if (member == pid)
            continue;
        m_environment.AddRemoveExcludedProc(false, member, false);
        LOG_INFO << kPrefix << L"Remove [" << pid << L"]:[" << member << L"](installer's done.)";
    }
    return true;
}

void CInstallerPolicy::HandleMsiOnCreate(const AskEvent* eventSlot, uint32_t parentPid, uint32_t pid,
                                         const wchar_t* imagePath, const wchar_t* commandLine)
{
    constexpr const wchar_t* kName = L"CAdapterEventWorkerThreadPoolImpl::HandleMsiOnCreate";
    LOG_ENTER(kName) << L" dwParentPid = " << parentPid << L", dwPid = " << pid << L", wstrImagePath = "
                     << OrEmpty(imagePath) << L", pwzCommandLine = " << OrEmpty(commandLine);
    if (!m_bEnableInstallerKernelExclusion.load()) {
        LOG_INFO << kPrefix << L"Installer kernel exclusion is off.";
        return;
    }
    std::wstring package;
    if (!commandLine || !InstallPackage(commandLine, package))
        return;

    const bool child = m_installers.IsChildProcess(pid, parentPid, imagePath, commandLine);
    bool signedFile = false;
    bool excludeWithoutCheck = false;
    if (child) {
        LOG_INFO << kPrefix << L"Non-MSI process [" << parentPid << L"] launched the MSI process [" << pid
                 << L"] from the file: " << package;
        uint64_t size = 0;
        m_installers.GetProcessImageFileSize(parentPid, package.c_str(), eventSlot, size);
        excludeWithoutCheck = size >= m_uiChildMsiFileSizeThreshold.load();
    }
    if (!excludeWithoutCheck && !m_goodness.IsGoodInstaller(eventSlot, package.c_str(), child, &signedFile)) {
        LOG_LEAVE(kName) << L" excluded = 0";
        return;
    }
    LOG_INFO << kPrefix << L"Add [" << parentPid << L"]:[" << pid << L"] Signed = " << signedFile << L", Child = "
             << child << L", path = " << package;
    m_environment.AddRemoveExcludedProc(true, pid, false);
    uint32_t none = 0;
    if (m_dwMsiInstallerPid.compare_exchange_strong(none, pid))
        m_environment.EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    LOG_LEAVE(kName) << L" excluded = 1";
}

void CInstallerPolicy::HandleMsiOnTerminate(uint32_t pid)
{
    uint32_t holder = pid;
    if (pid == 0 || !m_dwMsiInstallerPid.compare_exchange_strong(holder, 0))
        return;
    LOG_INFO << L"CAdapterEventWorkerThreadPoolImpl::HandleMsiOnTerminate" << L": " << pid;
    m_environment.ExitingBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
}

void CInstallerPolicy::NotifyIdInstallAppRemoveKernelException(uint32_t pid, const wchar_t* imagePath)
{
    LOG_INFO << L"uiPid = " << pid << L", path = " << OrEmpty(imagePath);
    if (!HandleNonMsiOnTerminate(pid))
        return;
    // Still running after its time: the timed exclusion ends for the process itself too.
    m_environment.AddRemoveExcludedProc(false, pid, false);
    LOG_INFO << kPrefix << L"Remove [" << pid << L"]:[" << pid << L"](exclusion time is over.)";
}

void CInstallerPolicy::OnOpenDocAppExitBusyState(const wchar_t* appName)
{
    LOG_INFO << L"Open Doc app: " << OrEmpty(appName) << L". Signal exit VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP";
    m_environment.ExitingBusyState(VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP);
}

bool CInstallerPolicy::IsTrustedInstallerParent(uint32_t pid)
{
    if ((m_environment.SystemBusyState() & VESK_SYSTEM_IO_BUSY_INSTALLAPP) == 0)
        return false;
    if (pid != 0 && pid == m_environment.MsiServicePid())
        return true;
    std::wstring image;
    if (pid == 0 || !m_environment.QueryImagePath(pid, image))
        return false;
    for (const std::wstring& parent : m_installers.InstallerParentImagePaths())
        if (_wcsicmp(parent.c_str(), image.c_str()) == 0)
            return true;
    return false;
}

bool CInstallerPolicy::IsNonMsiInstallerCandidate(uint32_t pid, const wchar_t* imagePath)
{
    uint32_t root = 0;
    bool extended = false;
    bool child = false;
    const bool candidate = m_installers.IsCandidate(pid, 0, imagePath, nullptr, m_setInstallerCmdLineArgs, nullptr,
                                                    root, extended, child, false);
    return candidate || extended;
}
