#pragma once
// Installer handling: installers are recognised when they start, their image
// is checked, and they (with the trees of non-MSI installers) are taken out of
// inspection while the system is in the install busy state. Every root non-MSI
// installer holds that state while its tree is tracked; of overlapping MSI
// installations the first one holds it.
//
// Thread rule: the handlers run on workers, often concurrently for processes
// of one tree; the setters on the configuration thread; the task callbacks on
// host threads. The trees and name lists are guarded inside
// ExcludedNonMSIInstaller, the argument and document sets by their own locks;
// the switches are atomics and m_dwMsiInstallerPid changes only by
// compare-exchange, which pairs the MSI busy state's enter and exit exactly once.
#include <atomic>
#include <cstdint>
#include <string>

#include "AskEvent.h"
#include "ExcludedNonMSIInstaller.h"
#include "FileGoodness.h"
#include "InstallerArgumentSet.h"
#include "PolicyEnvironment.h"
#include "OpenDocApps.h"
#include "PluginHost.h"

class CInstallerPolicy {
public:
    static constexpr uint32_t kDefaultChildMsiFileSizeThreshold = 20'971'520;
    // An extended candidate's exclusion ends this long after its start.
    static constexpr uint32_t kExtendedExclusionSec = 300;

    CInstallerPolicy(PluginInterfaceOrganizer* host, IPolicyEnvironment& environment, const CFileGoodness& goodness,
                     const PathVariableTable& variables = PathVariables());
    CInstallerPolicy(const CInstallerPolicy&) = delete;
    CInstallerPolicy& operator=(const CInstallerPolicy&) = delete;

    // Settings, from the configuration. Lists are ';'-separated and kept as given.
    VESKSTATUS SetNonMsiInstallerSkipList(const wchar_t* imageNames, const wchar_t* genericNames);
    VESKSTATUS SetNonMsiInstallerBlacklist(const wchar_t* blacklist);
    VESKSTATUS SetInstallerCmdLineArgList(const wchar_t* arguments);
    VESKSTATUS SetSystemBusyOpenDocAppImageNames(const wchar_t* names, uint32_t intervalSec);
    void SetEnableInstallerKernelExclusion(bool bOn) noexcept { m_bEnableInstallerKernelExclusion.store(bOn); }
    void SetChildMsiFileSizeThreshold(uint32_t bytes);
    bool InstallerKernelExclusionEnabled() const noexcept { return m_bEnableInstallerKernelExclusion.load(); }

    // Process events. Image path and command line may be null and count as empty.
    void HandleNonMsiOnCreate(const AskEvent* eventSlot, uint32_t pid, uint32_t parentPid, const wchar_t* imagePath,
                              const wchar_t* commandLine);
    // True when the process was tracked in an installer tree.
    bool HandleNonMsiOnTerminate(uint32_t pid);
    void HandleMsiOnCreate(const AskEvent* eventSlot, uint32_t parentPid, uint32_t pid, const wchar_t* imagePath,
                           const wchar_t* commandLine);
    void HandleMsiOnTerminate(uint32_t pid);

    // Task callbacks. The timed end of an extended candidate's exclusion: its
    // tree is let go as at its end, and a process still tracked loses its own
    // exclusion too.
    void NotifyIdInstallAppRemoveKernelException(uint32_t pid, const wchar_t* imagePath);
    void OnOpenDocAppExitBusyState(const wchar_t* appName);

    // While an installation runs: the Windows Installer service, or a process
    // whose image is one of the installer tracker's trusted parents.
    bool IsTrustedInstallerParent(uint32_t pid);
    // The facade's question: the process would be an installer or an extended one.
    bool IsNonMsiInstallerCandidate(uint32_t pid, const wchar_t* imagePath);

    ExcludedNonMSIInstaller& Installers() noexcept { return m_installers; }
    const COpenDocApps& OpenDocApps() const noexcept { return m_openDocApps; }
    uint32_t MsiInstallerPid() const noexcept { return m_dwMsiInstallerPid.load(); }

private:
    void ScheduleExclusionEnd(uint32_t pid, const wchar_t* imagePath);

    PluginInterfaceOrganizer* const m_pPluginOrg;
    IPolicyEnvironment& m_environment;
    const CFileGoodness& m_goodness;
    ExcludedNonMSIInstaller m_installers;
    CInstallerArgumentSet m_setInstallerCmdLineArgs;
    COpenDocApps m_openDocApps;
    std::atomic<bool> m_bEnableInstallerKernelExclusion{true};
    std::atomic<uint32_t> m_uiChildMsiFileSizeThreshold{kDefaultChildMsiFileSizeThreshold};
    std::atomic<uint32_t> m_dwMsiInstallerPid{0};  // the msiexec holding the install busy state; 0 = none
};
