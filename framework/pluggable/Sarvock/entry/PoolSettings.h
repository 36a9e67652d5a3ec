#pragma once
// The pool's settings as configuration sets them: the workers, queues and
// switches of the pool itself; the installer handling, the copy monitor and the
// WSL switch of the policy set the pool runs on; self-protection and the
// process lists through the port's own operations. Each receiver logs what it
// keeps. Threads: the configuration thread; every receiver's setter is atomic
// or takes that receiver's own lock, so workers may read meanwhile.
#include "AdapterEventWorkerThreadPool.h"
#include "AdapterPorts.h"
#include "PoolPolicySet.h"

class CPoolSettings final : public IPoolSettingsPort {
public:
    // Self-protection settings go to the port's own self-protection operations.
    CPoolSettings(CAdapterEventWorkerThreadPool& pool, IEventPoolPort& port, CPoolPolicySet& policies) noexcept
        : m_pool(pool), m_port(port), m_policies(policies)
    {
    }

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

    // Applied by the policy set: installers, the WSL switch and the copy monitor.
    void SetNonMsiInstallerSkipList(const std::wstring& imageNames, const std::wstring& genericNames) override;
    void SetNonMsiInstallerBlacklist(const std::wstring& blacklist) override;
    void SetInstallerCmdLineArgList(const std::wstring& arguments) override;
    VESKSTATUS SetChildMsiFileSizeThreshold(uint32_t bytes) override;
    void SetEnableInstallerKernelExclusion(bool bOn) override;
    void SetDropWSLEvent(bool bOn) override;
    void SetCopyHitCounts(uint32_t count) override;
    void SetCopyHitDuration(uint32_t milliseconds) override;
    void SetSystemBusyOpenDocAppImageNames(const std::wstring& imageNames, uint32_t intervalSec) override;

    // Applied by the pool's own state monitor.
    void InitializeSystemStateMonitor(uint32_t checkPeriodSec, uint32_t longestBusySec) override;

private:
    CAdapterEventWorkerThreadPool& m_pool;  // its implementation exists while this is reached
    IEventPoolPort& m_port;
    CPoolPolicySet& m_policies;  // the port's; outlives this
};
