#include "AdapterEventWorkerThreadPool.h"

#include <new>

CAdapterEventWorkerThreadPool::CAdapterEventWorkerThreadPool(VESKSTATUS* status, IPoolDriver& driver,
                                                             IPoolPolicies& policies, PluginInterfaceOrganizer* host,
                                                             PoolHooks hooks, const PoolBounds& bounds)
    : m_pImpl(new(std::nothrow) CNormalThreadPoolImpl(bounds.ullQueueLimit, bounds.ullThreadTotal, status, driver,
                                                      policies, host, std::move(hooks)))
{
    if (!m_pImpl && status)
        *status = VESK_E_POOL_ALLOC_FAILED;
}

CAdapterEventWorkerThreadPool::~CAdapterEventWorkerThreadPool()
{
    // A crashing process keeps the pool for the threads that still run in it
    // and for the dump; only the registrations go.
    if (m_pImpl && m_pImpl->IsCrashing()) {
        m_pImpl->WithdrawOwnRegistrations();
        CAdapterEventWorkerThreadPoolImpl* reachable = m_pImpl.release();
        static_cast<void>(reachable);
    }
}

void CAdapterEventWorkerThreadPool::UpdateThreadContext(uint32_t tid, uint32_t state, uint32_t startTime) noexcept
{
    if (m_pImpl)
        m_pImpl->UpdateThreadContext(tid, state, startTime);
}
