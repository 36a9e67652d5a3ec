#pragma once
// The adapter manager's state: on-access hooking, admission of driver events
// into the pool, and the pool itself, which it owns.
//
// Threads: EnableOnAccess and DisableOnAccess run on host threads and on the
// shut-down monitor thread, one at a time under m_lockOnAccess; OnSystemEvent
// runs on the helper library's threads and reads only atomics and the pool.
#include <atomic>
#include <memory>

#include "AdapterPorts.h"
#include "EventReport.h"
#include "Locks.h"

class CSystemAdapterMgrImpl {
public:
    CSystemAdapterMgrImpl(ICommonPluginInterface* pInterface, IDriverHelperPort* pDriver,
                          PluginInterfaceOrganizer* pHost, PFN_SystemEventCallback pfCallback) noexcept;
    virtual ~CSystemAdapterMgrImpl();
    CSystemAdapterMgrImpl(const CSystemAdapterMgrImpl&) = delete;
    CSystemAdapterMgrImpl& operator=(const CSystemAdapterMgrImpl&) = delete;

    void AttachPool(std::unique_ptr<IEventPoolPort> pool) noexcept { m_pPool = std::move(pool); }
    IEventPoolPort* Pool() const noexcept { return m_pPool.get(); }
    // The pool and its queues and workers exist.
    bool PoolReady() const noexcept { return m_pPool && m_pPool->HasPool(); }

    VESKSTATUS EnableOnAccess();
    VESKSTATUS DisableOnAccess(bool bShutdown, bool bKeepRTSCache);
    bool OnAccessEnabled() const noexcept { return m_bOnAccessEnabled.load(std::memory_order_acquire); }

    // True when the pool took the event; the report is then the pool's to answer and release.
    bool OnSystemEvent(uint32_t eventClass, EVENT_REPORT* report) noexcept;

    VESKSTATUS ResumeThreadsOfMonitoredProcesses();
    // The interface object's dispatcher, for the commands the manager relays.
    ICommonPluginInterface* Interface() const noexcept { return m_pInterface; }

private:
    void PostCacheDroppedEvents();

    ICommonPluginInterface* m_pInterface;  // not owned; outlives the manager
    IDriverHelperPort* m_pDriver;          // not owned; outlives the manager
    PluginInterfaceOrganizer* m_pPluginOrg;
    PFN_SystemEventCallback m_pfCallback;
    CLockEvent m_lockOnAccess;
    std::atomic<bool> m_bOnAccessEnabled{false};
    std::unique_ptr<IEventPoolPort> m_pPool;
};
