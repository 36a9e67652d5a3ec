#pragma once
// The facade through which the adapter manager and the dispatcher reach the
// pool. It owns the implementation.
#include <cstdint>
#include <memory>
#include <string>

#include "HostRecords.h"
#include "NormalThreadPoolImpl.h"

// What the plug-in's start-up asks of the pool; the pool clamps both. The
// defaults are the bounds start-up passes.
struct PoolBounds {
    uint64_t ullQueueLimit = 2500;
    uint64_t ullThreadTotal = 26;
};

class CAdapterEventWorkerThreadPool {
public:
    // Writes the construction result through `status`: VESK_E_POOL_ALLOC_FAILED
    // when there is no implementation.
    CAdapterEventWorkerThreadPool(VESKSTATUS* status, IPoolDriver& driver, IPoolPolicies& policies,
                                  PluginInterfaceOrganizer* host, PoolHooks hooks, const PoolBounds& bounds = {});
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
    // Function 0x210000: the busiest processes into the reply record; nothing
    // without an implementation or a reply.
    void GetTopBusyProcesses(CommandRecord* reply);
    void GetKernelProcessExclusionCount(CommandRecord* reply);

private:
    std::unique_ptr<CNormalThreadPoolImpl> m_pImpl;
};
