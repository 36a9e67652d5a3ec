#pragma once
// Recognises installers that do not run through msiexec and keeps the trees of
// the processes they start: root installer -> every process of its tree.
//
// Thread rule: workers ask and change the trees, the configuration thread
// replaces the name lists; m_lock guards lists and maps (shared to ask,
// exclusive to change). The size and version queries run without it, since
// they call another plug-in and read the file. Initialize runs once, before
// any worker exists; the folders and m_lstInstallerParentImagePaths are
// read-only afterwards.
//
// Each root installer holds the install busy state while its tree is tracked:
// the root callback reports the new root and the root handed back, once each,
// under m_lock exclusive (so the two stay in order). It must not call back
// into this object.
#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AskEvent.h"
#include "InstallerArgumentSet.h"
#include "PathVariables.h"
#include "PluginHost.h"

class ExcludedNonMSIInstaller {
public:
    static constexpr uint64_t kArgumentCheckMinSize = 0x500000;    // 5 MB
    static constexpr uint64_t kExtendedInstallerSize = 0x1400000;  // 20 MB

    // True with a root that begins a tree, false with a root whose tree is done.
    using RootCallback = std::function<void(bool bEntered, uint32_t dwRootPid)>;

    explicit ExcludedNonMSIInstaller(RootCallback onRoot = {});
    ExcludedNonMSIInstaller(const ExcludedNonMSIInstaller&) = delete;
    ExcludedNonMSIInstaller& operator=(const ExcludedNonMSIInstaller&) = delete;

    // The path variables resolve the Program Files folder.
    void Initialize(PluginInterfaceOrganizer* host, const PathVariableTable& variables = PathVariables());

    // Whether a starting process is an installer or belongs to a tracked tree.
    // The command line comes lower-cased; image path and command line may be
    // null and count as empty. An extended candidate answers false with
    // bIsExtendedCandidate set.
    bool IsCandidate(uint32_t dwProcessId, uint32_t dwParentPid, const wchar_t* wszImagePath,
                     const wchar_t* wszCommandLine, const CInstallerArgumentSet& installerArgs,
                     const AskEvent* eventSlot, uint32_t& dwMainInstallerPID, bool& bIsExtendedCandidate,
                     bool& bIsChildProcess, bool bParentIsTrustedInstaller);
    // True when the parent is a tracked root or a tracked descendant.
    bool IsChildProcess(uint32_t dwProcessId, uint32_t dwParentPid, const wchar_t* wszImagePath,
                        const wchar_t* wszCommandLine);
    bool AddExcludedProcess(uint32_t pid, uint32_t dwMainInstallerPID);
    // A root hands back its whole tree; a descendant reports its root, or 0
    // when that root is no longer tracked.
    bool RemoveExcludedProcess(uint32_t pid, std::set<uint32_t>& treePids, uint32_t& dwMainInstallerPID);

    bool GetProcessImageFileSize(uint32_t pid, const wchar_t* wszImagePath, const AskEvent* eventSlot, uint64_t& size);
    bool MatchGenericFileInformation(const wchar_t* wszImagePath, const AskEvent* eventSlot);

    // Wholesale replacements by the configuration; entries are kept as given
    // and compared with lower-cased names, so only lower-case entries match.
    void SetSkipLists(std::vector<std::wstring> imageNames, std::vector<std::wstring> genericNames);
    void SetBlacklist(std::vector<std::wstring> blacklist);

    const std::list<std::wstring>& InstallerParentImagePaths() const noexcept { return m_lstInstallerParentImagePaths; }
    bool IsEnabled() const noexcept { return m_bIsEnabled; }

private:
    bool IsCandidateLocked(uint32_t pid, uint32_t parent, const wchar_t* path, uint32_t& root,
                           bool& bIsChildProcess) const;
    bool RunsInProgramFolder(const std::wstring& longPath) const;

    const RootCallback m_onRoot;
    PluginInterfaceOrganizer* m_pPluginOrg = nullptr;
    std::vector<std::wstring> m_vecExcludedProcImageNameList;               // name prefixes; m_lock
    std::vector<std::wstring> m_vecExcludedProcImageGenNameList;            // name fragments; m_lock
    std::vector<std::wstring> m_vecExcludedProcImageBlackList;              // never installers; m_lock
    std::unordered_map<uint32_t, std::set<uint32_t>> m_mapExcludedProcess;  // root -> tree, root included; m_lock
    std::unordered_map<uint32_t, uint32_t> m_mapExcludedChildIdx;           // descendant -> root; m_lock
    std::wstring m_wstrWindowsFolderName;                                   // lower-cased
    std::wstring m_programFilesFolderName;                                  // lower-cased
    bool m_bIsEnabled = false;                                              // the Program Files folder is known
    mutable boost::shared_mutex m_lock;
    std::list<std::wstring> m_lstInstallerParentImagePaths;  // the service control manager's image
};
