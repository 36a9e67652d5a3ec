#pragma once
// The event worker pool as the manager and the dispatcher see it: the pool
// facade with the policies it asks.
#include "AdapterEventWorkerThreadPool.h"
#include "AdapterPorts.h"
#include "BraskPoolDriver.h"
#include "PoolPolicies.h"
#include "PoolSettings.h"
#include "PoolPolicySet.h"
#include "ProcessPolicy.h"
#include "ProtectionPolicies.h"

class ICommonPluginInterface;

class CPoolPort final : public IEventPoolPort {
public:
    // `amsi`: the AMSI provider helper whose folders and keys are protected; may be null.
    // The interface object carries the kernel process exclusions to the driver;
    // it outlives the pool. The bounds are the queue limit and thread total the pool is built with.
    CPoolPort(CBraskSysEvtHelper& helper, PluginInterfaceOrganizer* host, const CAMSIHelper* amsi, PoolHooks hooks,
              ICommonPluginInterface* pInterface, const PoolBounds& bounds);
    ~CPoolPort() override;

    bool HasPool() const noexcept override { return m_pool.Impl() != nullptr; }
    VESKSTATUS ConstructionStatus() const noexcept override { return m_asConstructStatus; }
    uint32_t AddNewEvent(AskEvent& envelope) noexcept override;
    bool IsCrashing() const noexcept override;
    void WithdrawWhileCrashing() override;
    bool WorkerThreadsStarted() const noexcept override;

    uint32_t StartWorkerThreads() override { return Impl().StartWorkerThreads(); }
    uint32_t StartMonitorThread() override { return Impl().StartMonitorThread(); }
    void EndWorkerThreads() override { Impl().EndWorkerThreads(); }
    void StopMonitorThread(bool bForced) override { Impl().StopMonitorThread(bForced); }
    void StopWorkerThreads(bool bForced) override { Impl().StopWorkerThreads(bForced); }
    void DumpAndClearBusyProcesses() override;

    VESKSTATUS RegRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                            const InterfaceKey& handler) override;
    VESKSTATUS UnregRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                              const InterfaceKey& handler) override;
    VESKSTATUS RegRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                              const InterfaceKey& handler) override;
    VESKSTATUS UnregRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                                const InterfaceKey& handler) override;
    bool FindHandlerPriority(uint32_t index, const InterfaceKey& handler, uint32_t& priority) override;
    VESKSTATUS ExportRawEventRegistrations(VESK_DataHandleWrapper& reply) override;
    VESKSTATUS ImportRawEventRegistrations(VESK_DataHandleWrapper& message) override;

    void SetupProcessInfoTable() override;
    CProcessPolicy* ProcessPolicy() noexcept override { return &m_processes; }
    VESKSTATUS AddRegisteredPid(uint32_t pid) override;
    VESKSTATUS RemoveRegisteredPid(uint32_t pid) override;
    VESKSTATUS AddPemTerminatedQueue(uint32_t pid) override;
    VESKSTATUS AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) override;
    void SetLogEventDescription(bool bOn) override { Impl().SetLogEventDescription(bOn); }
    void UpdateThreadContext(uint32_t threadId, uint32_t state, uint32_t startTime) override;
    void GetThreadContext(uint32_t threadId, uint32_t* context) override;
    IPoolSettingsPort* Settings() noexcept override { return HasPool() ? &m_settings : nullptr; }

    VESKSTATUS DisableDornIntegrationEvent(const std::wstring& list) override
    {
        return Impl().DisableDornIntegrationEvent(list);
    }
    void SetProtectedProcessPaths(const ProtectedProcessSettings& settings) override
    {
        m_policies.SetProtectedProcessPaths(settings);
    }
    void AddProtectedProcessPatterns(const std::vector<std::wstring>& patterns) override
    {
        m_policies.AddProtectedProcessPatterns(patterns);
    }
    void RemoveProtectedProcessPatterns(const std::vector<std::wstring>& patterns) override
    {
        m_policies.RemoveProtectedProcessPatterns(patterns);
    }
    void UpdateIFEORegistry(bool bOn) override { m_policies.UpdateIFEORegistry(bOn); }
    void SetOwnSelfProtectFeatures(int32_t features) override { m_policies.SetOwnSelfProtectFeatures(features); }

    // The dispatcher's pool operations (PoolCommands.cpp).
    VESKSTATUS IsNonMsiInstallerCandidate(const NonMsiInstallerCandidateRequest* request, uint8_t* out) override;
    void GetTopBusyProcesses(CommandRecord& reply) override;
    void GetKernelProcessExclusionCount(CommandRecord& reply) override;
    void SetPoolModeFlags(uint32_t busyStateMask) override;
    void OnScheduleCheckState(uint32_t version, uint32_t busyStateMask) override;
    void NotifyIdInstallAppRemoveKernelException(uint32_t pid, const std::wstring& imagePath) override;
    void OnOpenDocAppExitBusyState(const std::wstring& application) override;
    VESKSTATUS OnExceptionItemsAdded() override;
    VESKSTATUS OnExceptionItemsRemoved() override;
    VESKSTATUS OnExceptionPatternReloaded() override;

private:
    // Callers test HasPool() first.
    CAdapterEventWorkerThreadPoolImpl& Impl() const noexcept { return *m_pool.Impl(); }

    // Found once, before the bookkeeping and self-protection that both keep it.
    const uint32_t m_dwWatchDogPid;
    CBraskPoolDriver m_driver;
    CProcessPolicy m_processes;
    CPoolPolicySet m_basePolicies;   // the process questions, copy bursts, installers and file skip rules
    CProtectionPolicies m_policies;  // self-protection around the policies above
    VESKSTATUS m_asConstructStatus = VESK_OK;
    mutable CAdapterEventWorkerThreadPool m_pool;  // built from the members above
    CPoolSettings m_settings{m_pool, *this, m_basePolicies};
};
