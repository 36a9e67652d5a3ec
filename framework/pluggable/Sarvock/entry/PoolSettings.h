#pragma once
// The pool's settings as configuration sets them, over the pool facade.
//
// The rows marked "waits for its receiver" below reach policy objects that the
// pool does not hold in this tree yet (installer handling, the WSL switch, the
// copy monitor and the state monitor inside the pool). Until they are composed
// into the pool, each such operation is a named forwarder that logs the value
// it was given and keeps nothing. Self-protection and the process lists go to
// the port's own operations. Threads: the configuration thread; the pool's own setters are atomic
// or take the pool's locks.
#include "AdapterEventWorkerThreadPool.h"
#include "AdapterPorts.h"

class CPoolSettings final : public IPoolSettingsPort {
public:
    // Self-protection settings go to the port's own self-protection operations.
    CPoolSettings(CAdapterEventWorkerThreadPool& pool, IEventPoolPort& port) noexcept : m_pool(pool), m_port(port) {}

    // Applied by the pool.
    VESKSTATUS ApplyThreadPoolSetting(const std::wstring& setting) override;
    VESKSTATUS CreateResourceTypeQueue(uint32_t capacity) override;
    void SetEnableRansomwareKeystrokeEvent(bool bOn) override;
    void SetBypassProcessNotificationFromRemote(bool bOn) override;
    void SetEnableFileCopyMonitor(bool bOn) override;
    void SetDumpExploitProcess(bool bOn) override;
    void SetEnableCleanTimeoutBlock(bool bOn) override;
    VESKSTATUS DisableDornIntegrationEvent(const std::wstring& list) override
    {
        return m_port.DisableDornIntegrationEvent(list);
    }
    void SetProtectionConfig(const ProtectedProcessSettings& settings) override
    {
        m_port.SetProtectedProcessPaths(settings);
    }
    void UpdateIFEORegistry(bool bEnable) override { m_port.UpdateIFEORegistry(bEnable); }
    void SetVeskOwnSelfProtectFeatures(uint32_t features) override
    {
        m_port.SetOwnSelfProtectFeatures(static_cast<int32_t>(features));
    }

    // Applied by the port's process bookkeeping.
    void SetPredefinedProcessLists(const std::wstring& trusted, const std::wstring& skipped,
                                   const std::wstring& msiSkipExtensions) override;
    VESKSTATUS BuildTrustedAndSkippedProcesses() override;

    // Waits for its receiver.
    void SetNonMsiInstallerSkipList(const std::wstring& imageNames, const std::wstring& genericNames) override;
    void SetNonMsiInstallerBlacklist(const std::wstring& blacklist) override;
    void SetInstallerCmdLineArgList(const std::wstring& arguments) override;
    VESKSTATUS SetChildMsiFileSizeThreshold(uint32_t bytes) override;
    void SetEnableInstallerKernelExclusion(bool bOn) override;
    void SetDropWSLEvent(bool bOn) override;
    void SetCopyHitCounts(uint32_t count) override;
    void SetCopyHitDuration(uint32_t milliseconds) override;
    void InitializeSystemStateMonitor(uint32_t checkPeriodSec, uint32_t longestBusySec) override;
    void SetSystemBusyOpenDocAppImageNames(const std::wstring& imageNames, uint32_t intervalSec) override;

private:
    CAdapterEventWorkerThreadPool& m_pool;  // its implementation exists while this is reached
    IEventPoolPort& m_port;
};
