#include "ExcludedNonMSIInstaller.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "BraskTrie.h"
#include "FileVersion.h"
#include "LogLine.h"
#include "LongPathName.h"
#include "NetworkPath.h"
#include "PathEnvironment.h"
#include "PathPattern.h"
#include "PluginInterfaceClass.h"
#include "SysInfoRecords.h"
#include "UniqueHandle.h"

namespace {

constexpr wchar_t kPrefix[] = L"[NonMsiInstaller] ";
constexpr uint32_t kSystemProcessId = 4;
// The worker's record marks with this value an event whose subject process
// is the one being started, so the utility may open it by its id.
constexpr uint32_t kProcessImageDevType = 8;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) noexcept
{
    return text.starts_with(prefix);
}

bool Contains(std::wstring_view text, std::wstring_view fragment) noexcept
{
    return text.find(fragment) != std::wstring_view::npos;
}

// The long form of a path that holds a short (8.3) component; the path itself otherwise.
std::wstring LongForm(const wchar_t* path)
{
    if (IsNetworkPath(path))
        return path;  // not opened: it names another host
    const std::unique_ptr<wchar_t, decltype(&FreeLongPathName)> longPath(AllocLongPathNameIfNeed(path),
                                                                         &FreeLongPathName);
    return longPath ? std::wstring(longPath.get()) : std::wstring(path);
}

bool IsInUserAppData(const std::wstring& path)
{
    // Built once, on first use by any thread; read-only afterwards.
    static const std::vector<std::wstring> patterns{L"C:\\Users\\*\\AppData\\*"};
    return MatchPathPatternList(path, patterns);
}

// The first argument after the program, split the way Windows splits it.
bool FirstArgument(const wchar_t* commandLine, std::wstring& argument)
{
    int count = 0;
    const unique_local arguments(CommandLineToArgvW(commandLine, &count));
    if (!arguments || count < 2)
        return false;
    argument = static_cast<wchar_t**>(arguments.get())[1];
    return true;
}

// An empty entry would begin and be part of every name: one stray ";" in the
// configuration would make every program an installer, so such entries go.
std::vector<std::wstring> WithoutEmptyEntries(std::vector<std::wstring> list)
{
    std::erase_if(list, [](const std::wstring& entry) { return entry.empty(); });
    return list;
}

}  // namespace

ExcludedNonMSIInstaller::ExcludedNonMSIInstaller(RootCallback onRoot) : m_onRoot(std::move(onRoot)) {}

void ExcludedNonMSIInstaller::Initialize(PluginInterfaceOrganizer* host, const PathVariableTable& variables)
{
    m_pPluginOrg = host;
    if (!host) {
        LOG_ERROR << L"m_pPluginOrg is NULL!";
        return;
    }
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        LOG_ERROR << L"GetWindowsDirectory() failed. GetLastError() = " << GetLastError();
        m_wstrWindowsFolderName.clear();
    } else {
        m_wstrWindowsFolderName = BraskTrie::FoldAsciiCopy(std::wstring_view(windows, length));
        LOG_INFO << L"m_wstrWindowsFolderName = " << m_wstrWindowsFolderName;
    }

    std::wstring programFiles;
    if (NS_StringUtils::ReplaceVariables(L"%PROGRAMFILES%", programFiles, false, variables) &&
        programFiles.find(L'%') == std::wstring::npos) {
        m_programFilesFolderName = BraskTrie::FoldAsciiCopy(programFiles);
        m_bIsEnabled = true;
        LOG_INFO << L"m_programFilesFolderName = " << m_programFilesFolderName;
    } else {
        m_programFilesFolderName.clear();
        m_bIsEnabled = false;
        LOG_ERROR << L"PROGRAMFILES not exist";
    }

    std::wstring services = L"%windir%\\system32\\services.exe";
    ExpandPathEnvironment(services);
    m_lstInstallerParentImagePaths.assign(1, services);
}

bool ExcludedNonMSIInstaller::IsCandidate(uint32_t dwProcessId, uint32_t dwParentPid, const wchar_t* wszImagePath,
                                          const wchar_t* wszCommandLine, const CInstallerArgumentSet& installerArgs,
                                          const AskEvent* eventSlot, uint32_t& dwMainInstallerPID,
                                          bool& bIsExtendedCandidate, bool& bIsChildProcess,
                                          bool bParentIsTrustedInstaller)
{
    dwMainInstallerPID = 0;
    bIsExtendedCandidate = false;
    bIsChildProcess = false;
    const wchar_t* path = wszImagePath ? wszImagePath : L"";
    const wchar_t* commandLine = wszCommandLine ? wszCommandLine : L"";
    LOG_INFO << L"dwProcessId = " << dwProcessId << L", dwParentPid = " << dwParentPid << L", wszImagePath = " << path
             << L", wszCommandLine = " << commandLine;

    bool result = false;
    bool inProgramFolder = false;
    auto decide = [&]() -> bool {
        if (*path == L'\0' || dwProcessId == kSystemProcessId) {
            LOG_NOTICE << L"Invalide parameter";
            return false;
        }
        if (!m_bIsEnabled) {
            LOG_NOTICE << L"m_bIsEnabled is false!";
            return false;
        }
        {
            boost::shared_lock guard(m_lock);
            if (dwProcessId != 0 &&
                (m_mapExcludedProcess.count(dwProcessId) || m_mapExcludedChildIdx.count(dwProcessId))) {
                LOG_INFO << L"Found in m_mapExcludedProcess/m_mapExcludedChildIdx";
                return false;
            }
            if (IsCandidateLocked(dwProcessId, dwParentPid, path, dwMainInstallerPID, bIsChildProcess))
                return true;

            const std::wstring received(path);
            const std::wstring longPath = LongForm(path);
            const std::wstring foldedLong = BraskTrie::FoldAsciiCopy(longPath);
            inProgramFolder = RunsInProgramFolder(foldedLong);
            if (inProgramFolder && !bParentIsTrustedInstaller) {
                LOG_DETAIL << kPrefix << L"Skip candidate (program) - [" << dwProcessId << L"] path=" << longPath;
                inProgramFolder = false;  // nothing below to convert
                return false;
            }
            if (StartsWith(foldedLong, m_wstrWindowsFolderName)) {
                LOG_DETAIL << kPrefix << L"Skip candidate (windir) - [" << dwProcessId << L"] path=" << longPath;
                inProgramFolder = false;
                return false;
            }
            const size_t slash = received.rfind(L'\\');
            if (slash == std::wstring::npos || slash + 1 == received.size()) {
                LOG_NOTICE << L"Invalide image path:" << received;
                inProgramFolder = false;
                return false;
            }
            const std::wstring fileName = BraskTrie::FoldAsciiCopy(std::wstring_view(received).substr(slash + 1));
            for (const std::wstring& entry : m_vecExcludedProcImageBlackList) {
                if (StartsWith(fileName, entry)) {
                    LOG_NOTICE << kPrefix << L"Match blacklist - [" << entry << L"] path=" << received;
                    return false;
                }
            }
            for (const std::wstring& entry : m_vecExcludedProcImageGenNameList) {
                if (Contains(fileName, entry)) {
                    dwMainInstallerPID = dwProcessId;
                    LOG_INFO << kPrefix << L"Found candidate(gn) - [" << dwProcessId << L"] path=" << received;
                    return true;
                }
            }
            for (const std::wstring& entry : m_vecExcludedProcImageNameList) {
                if (StartsWith(fileName, entry)) {
                    dwMainInstallerPID = dwProcessId;
                    LOG_INFO << kPrefix << L"Found candidate - [" << dwProcessId << L"] path=" << received;
                    return true;
                }
            }
        }

        uint64_t size = 0;
        if (!GetProcessImageFileSize(dwProcessId, path, eventSlot, size))
            return false;
        if (size >= kArgumentCheckMinSize && *commandLine != L'\0' && !installerArgs.Empty()) {
            std::wstring argument;
            if (FirstArgument(commandLine, argument) && installerArgs.Contains(argument)) {
                dwMainInstallerPID = dwProcessId;
                bIsExtendedCandidate = true;
                LOG_INFO << kPrefix << L"Found [" << dwProcessId << L"] & " << argument << L". path=" << path;
                LOG_INFO << kPrefix << L"Found candidate [" << dwProcessId << L"] by " << argument;
                return false;
            }
        }
        if (size < kExtendedInstallerSize) {
            if (!MatchGenericFileInformation(path, eventSlot))
                return false;
            dwMainInstallerPID = dwProcessId;
            return true;
        }
        dwMainInstallerPID = dwProcessId;
        bIsExtendedCandidate = true;
        LOG_INFO << kPrefix << L"Found [" << dwProcessId << L"] path=" << path;
        LOG_INFO << kPrefix << L"Found candidate (extended install app) - [" << dwProcessId << L"] path=" << path;
        return false;
    };
    result = decide();

    // Under a program folder only a trusted parent lets the rules run at all,
    // and what they find is then an extended candidate.
    if (inProgramFolder && (result || bIsExtendedCandidate)) {
        bIsExtendedCandidate = true;
        result = false;
    }
    LOG_INFO << L"bIsCandidate = " << result << L", bIsExtendedCandidate = " << bIsExtendedCandidate;
    return result;
}

bool ExcludedNonMSIInstaller::IsChildProcess(uint32_t dwProcessId, uint32_t dwParentPid, const wchar_t* wszImagePath,
                                             const wchar_t* wszCommandLine)
{
    boost::shared_lock guard(m_lock);
    if (!m_bIsEnabled) {
        LOG_NOTICE << L"m_bIsEnabled is false!";
        return false;
    }
    uint32_t root = 0;
    bool child = false;
    return IsCandidateLocked(dwProcessId, dwParentPid, wszImagePath ? wszImagePath : L"", root, child);
}

bool ExcludedNonMSIInstaller::IsCandidateLocked(uint32_t pid, uint32_t parent, const wchar_t* path, uint32_t& root,
                                                bool& bIsChildProcess) const
{
    if (parent == 0)
        return false;
    if (m_mapExcludedProcess.count(parent)) {
        root = parent;
        bIsChildProcess = true;
        LOG_INFO << kPrefix << L"Found candidate (child process) - [" << parent << L"]:[" << pid << L"] path=" << path;
        return true;
    }
    if (const auto it = m_mapExcludedChildIdx.find(parent); it != m_mapExcludedChildIdx.end()) {
        root = it->second;
        bIsChildProcess = true;
        LOG_INFO << kPrefix << L"Found candidate (grandchild process) - [" << root << L"]::[" << pid << L"] path="
                 << path;
        return true;
    }
    return false;
}

bool ExcludedNonMSIInstaller::RunsInProgramFolder(const std::wstring& foldedLongPath) const
{
    return StartsWith(foldedLongPath, m_programFilesFolderName) || IsInUserAppData(foldedLongPath);
}

bool ExcludedNonMSIInstaller::AddExcludedProcess(uint32_t pid, uint32_t dwMainInstallerPID)
{
    boost::unique_lock guard(m_lock);
    if (pid == dwMainInstallerPID) {
        const bool newRoot = m_mapExcludedProcess.try_emplace(pid, std::set<uint32_t>{pid}).second;
        if (newRoot && m_onRoot)
            m_onRoot(true, pid);
        return true;
    }
    const auto root = m_mapExcludedProcess.find(dwMainInstallerPID);
    if (root == m_mapExcludedProcess.end())
        return false;
    root->second.insert(pid);
    m_mapExcludedChildIdx.try_emplace(pid, dwMainInstallerPID);
    return true;
}

bool ExcludedNonMSIInstaller::RemoveExcludedProcess(uint32_t pid, std::set<uint32_t>& treePids,
                                                    uint32_t& dwMainInstallerPID)
{
    boost::unique_lock guard(m_lock);
    if (const auto child = m_mapExcludedChildIdx.find(pid); child != m_mapExcludedChildIdx.end()) {
        const auto root = m_mapExcludedProcess.find(child->second);
        dwMainInstallerPID = 0;
        if (root != m_mapExcludedProcess.end()) {
            dwMainInstallerPID = root->first;
            root->second.erase(pid);
        }
        m_mapExcludedChildIdx.erase(child);
        return true;
    }
    const auto root = m_mapExcludedProcess.find(pid);
    if (root == m_mapExcludedProcess.end())
        return false;
    dwMainInstallerPID = pid;
    treePids = std::move(root->second);
    m_mapExcludedProcess.erase(root);
    for (const uint32_t member : treePids)
        m_mapExcludedChildIdx.erase(member);
    if (m_onRoot)
        m_onRoot(false, pid);
    return true;
}

bool ExcludedNonMSIInstaller::GetProcessImageFileSize(uint32_t pid, const wchar_t* wszImagePath,
                                                      const AskEvent* eventSlot, uint64_t& size)
{
    size = 0;
    const wchar_t* path = wszImagePath ? wszImagePath : L"";
    if (IsNetworkPath(path))
        return false;  // the utility would open it as the system, on the host it names
    const PluginInterfaceClass sysInfo(m_pPluginOrg, ID_INTERFACE_UTIL_SYSINFO);
    if (!sysInfo.IsAvailable()) {
        LOG_ERROR << L"SysInfo Utility is not ready";
        return false;
    }
    FileInfoQuery query{};
    query.pwszPath = path;
    query.uiWhat = FILE_INFO_QUERY_SIZE_ONLY;
    if (!eventSlot || (eventSlot->pSysEvent && eventSlot->pSysEvent->uiDevType == kProcessImageDevType))
        query.uiProcessId = pid;
    FileInfoResult answer{};
    const VESKSTATUS status = sysInfo.CallFunc(SYSINFO_FUNC_FILE_INFO, &query, &answer);
    if (Failed(status)) {
        LOG_ERROR << L"Can't get process image file size. asStatus = " << status << L", wszImagePath = " << path;
        return false;
    }
    size = answer.ullFileSize;
    LOG_INFO << L"Retrieved process image file size = " << size << L", wszImagePath = " << path;
    return true;
}

bool ExcludedNonMSIInstaller::MatchGenericFileInformation(const wchar_t* wszImagePath, const AskEvent* eventSlot)
{
    {
        boost::shared_lock guard(m_lock);
        if (m_vecExcludedProcImageGenNameList.empty()) {
            LOG_NOTICE << L"m_vecExcludedProcImageGenNameList is empty";
            return false;
        }
    }
    if (!wszImagePath || !eventSlot || !eventSlot->pSysEvent || IsNetworkPath(wszImagePath))
        return false;
    const FileInformationHelper versionInfo(wszImagePath);
    if (!versionInfo.IsValid())
        return false;
    std::vector<std::wstring> names;
    versionInfo.QueryStringFileInfo(names, FILE_INFO_DESCRIPTION);
    versionInfo.QueryStringFileInfo(names, FILE_INFO_ORIGINAL_FILENAME);
    boost::shared_lock guard(m_lock);
    for (std::wstring& name : names) {
        name = BraskTrie::FoldAsciiCopy(name);
        for (const std::wstring& generic : m_vecExcludedProcImageGenNameList) {
            if (Contains(name, generic)) {
                LOG_INFO << kPrefix << L"Found candidate generic file information - [" << name << L"] path="
                         << wszImagePath;
                return true;
            }
        }
    }
    return false;
}

void ExcludedNonMSIInstaller::SetSkipLists(std::vector<std::wstring> imageNames, std::vector<std::wstring> genericNames)
{
    boost::unique_lock guard(m_lock);
    m_vecExcludedProcImageNameList = WithoutEmptyEntries(std::move(imageNames));
    m_vecExcludedProcImageGenNameList = WithoutEmptyEntries(std::move(genericNames));
}

void ExcludedNonMSIInstaller::SetBlacklist(std::vector<std::wstring> blacklist)
{
    boost::unique_lock guard(m_lock);
    m_vecExcludedProcImageBlackList = WithoutEmptyEntries(std::move(blacklist));
}
