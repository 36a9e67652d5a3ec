#pragma once
// The facade through which the adapter manager and the dispatcher reach the
// pool. It owns the implementation.
#include <memory>
#include <string>

#include "HostRecords.h"
#include "NormalThreadPoolImpl.h"

class CAdapterEventWorkerThreadPool {
public:
    // Writes the construction result through `status`: VESK_E_POOL_ALLOC_FAILED
    // when there is no implementation.
    CAdapterEventWorkerThreadPool(VESKSTATUS* status, IPoolDriver& driver, IPoolPolicies& policies,
                                  PluginInterfaceOrganizer* host, PoolHooks hooks);
    virtual ~CAdapterEventWorkerThreadPool();
    CAdapterEventWorkerThreadPool(const CAdapterEventWorkerThreadPool&) = delete;
    CAdapterEventWorkerThreadPool& operator=(const CAdapterEventWorkerThreadPool&) = delete;

    CAdapterEventWorkerThreadPoolImpl* Impl() noexcept { return m_pImpl.get(); }
    // The request handler's own switches live on the implementation's derived class.
    CNormalThreadPoolImpl* NormalImpl() noexcept { return m_pImpl.get(); }

    void UpdateThreadContext(uint32_t tid, uint32_t state, uint32_t startTime) noexcept;

    // Other plug-ins' queries (PoolQueries.cpp). The replies' handles are the
    // callers' to release.
    VESKSTATUS IsNonMsiInstallerCandidate(const NonMsiInstallerCandidateRequest* request, uint8_t* out);
    void GetTopBusyProcesses(CommandRecord* reply);
    void GetKernelProcessExclusionCount(CommandRecord* reply);

private:
    std::unique_ptr<CNormalThreadPoolImpl> m_pImpl;
};

inline constexpr uint64_t POOL_QUEUE_LIMIT = 2500;
inline constexpr uint64_t POOL_THREAD_TOTAL = 26;
