#pragma once
// The adapter manager facade: what every caller of the manager uses. It owns
// the implementation, which owns the pool.
#include <memory>

#include "DataHandleWrapper.h"
#include "RawEventRequest.h"
#include "Locks.h"
#include "SystemAdapterMgrImpl.h"

class CSystemAdapterMgr {
public:
    explicit CSystemAdapterMgr(VESKSTATUS status) noexcept : m_asStatus(status) {}
    virtual ~CSystemAdapterMgr();
    CSystemAdapterMgr(const CSystemAdapterMgr&) = delete;
    CSystemAdapterMgr& operator=(const CSystemAdapterMgr&) = delete;

    void SetImpl(std::unique_ptr<CSystemAdapterMgrImpl> impl) noexcept { m_pImpl = std::move(impl); }
    CSystemAdapterMgrImpl* Impl() const noexcept { return m_pImpl.get(); }
    // Start-up records allocation failures here; nothing reads it afterwards.
    VESKSTATUS& StatusWord() noexcept { return m_asStatus; }

    VESKSTATUS EnableOnAccess();
    VESKSTATUS DisableOnAccess(bool bShutdown, bool bKeepRTSCache);

    // Stops the pool's threads and dumps the busiest processes. Runs once: a
    // later call (the shut-down command, a failed start-up after the shut-down
    // monitor) waits for the first to finish and then does nothing.
    VESKSTATUS DeInitialize(bool bForced);

    VESKSTATUS RegisterEventsFromMessage(const VESK_DataHandleWrapper& message);
    VESKSTATUS UnregisterEventsFromMessage(const VESK_DataHandleWrapper& message);

    // An on-access command carried by a configuration command: item 0xB0008 of
    // the message names it. Answers 0x20FF0000; the command's own status goes
    // into the reply.
    VESKSTATUS ExecuteConfigCommand(uint32_t commandId, VESK_DataHandleWrapper& message, VESK_DataHandleWrapper& reply);

    void SetupProcessInfoTable();
    VESKSTATUS ExportRawEventRegistrations(VESK_DataHandleWrapper& reply);
    VESKSTATUS ImportRawEventRegistrations(VESK_DataHandleWrapper& message);
    VESKSTATUS QueryThreadPoolStarted(VESK_DataHandleWrapper& reply);

    // Forwarders of platform events and task callbacks (SystemAdapterMgrForwarders.cpp).
    // Without an implementation or a pool the exception-list ones answer 0xE0FF0001
    // and the others do nothing.
    VESKSTATUS OnExceptionItemsAdded();
    VESKSTATUS OnExceptionItemsRemoved();
    VESKSTATUS OnExceptionPatternReloaded();
    void OnScheduleCheckState(uint32_t version, uint32_t busyStateMask);
    void NotifyIdInstallAppRemoveKernelException(uint32_t pid, const std::wstring& imagePath);
    void OnOpenDocAppExitBusyState(const std::wstring& application);
    // The scheduled reset: the drivers' status, then the running drivers' counts reset.
    void RefreshBLPDriversStatus(IBlpPort* blp);

private:
    VESKSTATUS ApplyRawEventRequest(const RawEventRequest& request, bool bRegister);
    IEventPoolPort* ReadyPool() const noexcept;
    VESKSTATUS Relay(uint32_t functionId, void* in) const;
    VESKSTATUS OnAccessExclusion(bool bAdd, VESK_DataHandleWrapper& message);
    VESKSTATUS SendOnAccessRecord(VESK_DataHandleWrapper& message);
    VESKSTATUS SendProtectedItems(uint32_t functionId, VESK_DataHandleWrapper& message);

    std::unique_ptr<CSystemAdapterMgrImpl> m_pImpl;
    VESKSTATUS m_asStatus;
    CLockEvent m_lockDeInitialize;
    bool m_bDeInitialized = false;  // under m_lockDeInitialize
};
