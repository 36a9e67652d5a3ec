#pragma once
// What the configuration load and change set in the pool, as the interface
// object reaches it through the adapter manager. Each operation locks what it
// changes; the callers run on the configuration thread while workers run.
#include <cstdint>
#include <string>

#include "ProtectionInfoHelper.h"
#include "VeskStatus.h"

class IPoolSettingsPort {
public:
    // Process lists, ';'-separated image paths and extensions, and the rebuild
    // of the trusted and skipped process tables from them.
    virtual void SetPredefinedProcessLists(const std::wstring& trusted, const std::wstring& skipped,
                                           const std::wstring& msiSkipExtensions) = 0;
    virtual VESKSTATUS BuildTrustedAndSkippedProcesses() = 0;

    // Installers (lists already lower-cased).
    virtual void SetNonMsiInstallerSkipList(const std::wstring& imageNames, const std::wstring& genericNames) = 0;
    virtual void SetNonMsiInstallerBlacklist(const std::wstring& blacklist) = 0;
    virtual void SetInstallerCmdLineArgList(const std::wstring& arguments) = 0;
    virtual VESKSTATUS SetChildMsiFileSizeThreshold(uint32_t bytes) = 0;
    virtual void SetEnableInstallerKernelExclusion(bool bOn) = 0;

    // Workers and queues.
    virtual VESKSTATUS ApplyThreadPoolSetting(const std::wstring& setting) = 0;
    virtual VESKSTATUS CreateResourceTypeQueue(uint32_t capacity) = 0;

    // Switches of request processing and admission.
    virtual void SetEnableRansomwareKeystrokeEvent(bool bOn) = 0;
    virtual void SetBypassProcessNotificationFromRemote(bool bOn) = 0;
    virtual void SetEnableFileCopyMonitor(bool bOn) = 0;
    virtual void SetDumpExploitProcess(bool bOn) = 0;
    virtual void SetEnableCleanTimeoutBlock(bool bOn) = 0;
    virtual void SetDropWSLEvent(bool bOn) = 0;
    virtual VESKSTATUS DisableDornIntegrationEvent(const std::wstring& list) = 0;

    // Policy helpers.
    virtual void SetCopyHitCounts(uint32_t count) = 0;
    virtual void SetCopyHitDuration(uint32_t milliseconds) = 0;
    virtual void InitializeSystemStateMonitor(uint32_t checkPeriodSec, uint32_t longestBusySec) = 0;
    virtual void SetSystemBusyOpenDocAppImageNames(const std::wstring& imageNames, uint32_t intervalSec) = 0;
    // The receiver applies each half only when its status is not negative.
    virtual void SetProtectionConfig(const ProtectedProcessSettings& settings) = 0;

    // Self-protection, from a change only.
    virtual void UpdateIFEORegistry(bool bEnable) = 0;
    virtual void SetVeskOwnSelfProtectFeatures(uint32_t features) = 0;

protected:
    ~IPoolSettingsPort() = default;
};
