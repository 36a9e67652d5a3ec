#pragma once
// The plug-in's one interface object. Everything that reaches the plug-in as a
// function id arrives at CallFunc, which finds the id's handler in the
// dispatch table (CommandDispatcher.cpp) and keeps the status word.
//
// Threads: CallFunc runs concurrently on host threads and on the helper
// library's threads and takes no lock of its own; each handler relies on the
// locking of what it calls. The links to the manager and the pool are set once
// by start-up before the driver's events can flow.
#include <atomic>

#include <string>

#include "AdapterPorts.h"
#include "CommonPluginInterface.h"
#include "EventTypeSwitches.h"

class CSystemAdapterMgr;
class VESK_DataHandleWrapper;
class AdapterSettingValues;
class ConfigHelper;

// The settings that outlive a load or a change: the change replaces and
// re-applies them. Written only by the load and the change, which run on the
// configuration thread one at a time.
struct AdapterConfigState {
    std::wstring m_wstrTrustedProcList;
    std::wstring m_wstrSkippedProcList;
    std::wstring m_wstrMsiSkipExtList;
    std::wstring m_wstrThreadPoolSetting;
    uint32_t m_uiResourceQueueLimitedSize = 2500;
    bool m_bEnableFileCopyMonitor = false;
    bool m_bEnableAntiExploitEvent = true;
    bool m_bEnableSuspiciousEvent = true;
    bool m_bEnableSuspiciousFilelessEvent = true;
};

// What a handler did with the status word.
struct HandlerResult {
    enum class Kind : uint8_t {
        Stored,     // the result becomes the status word and is returned
        Unchanged,  // nothing happened: the current status word is returned
        Returned,   // returned without being stored
    };
    VESKSTATUS status;
    Kind kind;

    static constexpr HandlerResult Store(VESKSTATUS status) noexcept { return {status, Kind::Stored}; }
    static constexpr HandlerResult Keep() noexcept { return {0, Kind::Unchanged}; }
    static constexpr HandlerResult Return(VESKSTATUS status) noexcept { return {status, Kind::Returned}; }
};

class ISystemAdapterInterface final : public ICommonPluginInterface {
public:
    ISystemAdapterInterface(IDriverHelperPort* pSysEvtHelper, PluginInterfaceOrganizer* pPluginOrg,
                            VESKSTATUS status) noexcept;
    ~ISystemAdapterInterface() = default;
    ISystemAdapterInterface(const ISystemAdapterInterface&) = delete;
    ISystemAdapterInterface& operator=(const ISystemAdapterInterface&) = delete;

    void* DeletingDestructor(uint32_t flags) noexcept override;
    uint32_t GetModuleID() noexcept override;
    uint32_t GetInterfaceID() noexcept override;
    void GetModuleVersion(uint32_t* version) noexcept override;
    VESKSTATUS CallFunc(uint32_t functionId, void* in, void* out) noexcept override;

    // False when a manager is linked already.
    bool LinkManager(CSystemAdapterMgr* pManager) noexcept;
    CSystemAdapterMgr* Manager() const noexcept { return m_pImpl.load(std::memory_order_acquire); }
    void SetThreadPool(IEventPoolPort* pPool) noexcept { m_pThreadPool.store(pPool, std::memory_order_release); }
    IDriverHelperPort* SysEvtHelper() const noexcept { return m_pSysEvtHelper; }
    PluginInterfaceOrganizer* PluginOrg() const noexcept { return m_pPluginOrg; }
    VESKSTATUS StatusWord() const noexcept { return m_asStatus.load(std::memory_order_acquire); }
    // Start-up hands these over before the manager is linked.
    void SetAmsiHelper(IAmsiHelperPort* pAMSIHelper) noexcept { m_pAMSIHelper = pAMSIHelper; }
    void SetBlpConfig(IBlpConfigPort* pBlp) noexcept { m_pBlpConfig = pBlp; }

    // Reads every adapter setting from the host's repository and applies it.
    VESKSTATUS LoadSystemConfig();
    // Re-applies the settings a configuration-change message names.
    VESKSTATUS SystemConfigChange(const VESK_DataHandleWrapper& message);
    CEventTypeSwitches& EventTypes() noexcept { return m_eventTypes; }
    const AdapterConfigState& ConfigState() const noexcept { return m_config; }

    using Handler = HandlerResult (ISystemAdapterInterface::*)(void* in, void* out);

private:
    friend struct DispatchTable;

    HandlerResult OnReadyInitialize(void* in, void* out);
    HandlerResult OnSerializeRuntimeData(void* in, void* out);
    HandlerResult OnDeserializeRuntimeData(void* in, void* out);
    HandlerResult OnAccepted(void* in, void* out);
    HandlerResult OnRefused(void* in, void* out);
    HandlerResult OnNothing(void* in, void* out);
    HandlerResult OnQuerySystemBusyState(void* in, void* out);
    HandlerResult OnAddRegisteredPid(void* in, void* out);
    HandlerResult OnRemoveRegisteredPid(void* in, void* out);
    HandlerResult OnPemProcessTerminated(void* in, void* out);
    HandlerResult OnRegisterRawEvents(void* in, void* out);
    HandlerResult OnUnregisterRawEvents(void* in, void* out);
    HandlerResult OnQueryRawEventRegistration(void* in, void* out);
    HandlerResult OnQueryThreadPoolStarted(void* in, void* out);
    HandlerResult OnUpdateThreadContext(void* in, void* out);
    HandlerResult OnGetThreadContext(void* in, void* out);
    HandlerResult OnEnableOnAccess(void* in, void* out);
    HandlerResult OnDisableOnAccess(void* in, void* out);
    HandlerResult OnSystemEvent(void* in, void* out);
    HandlerResult OnEnableEventDescriptionLog(void* in, void* out);
    HandlerResult OnDisableEventDescriptionLog(void* in, void* out);
    HandlerResult OnShutdownSystemHook(void* in, void* out);
    HandlerResult OnUnknown(void* in, void* out);
    HandlerResult OnPlatformEventConfigChange(void* in, void* out);
    HandlerResult OnIsNonMsiInstallerCandidate(void* in, void* out);
    HandlerResult OnGetTopBusyProcesses(void* in, void* out);
    HandlerResult OnGetKernelProcessExclusionCount(void* in, void* out);

    HandlerResult ForRegisteredPid(void* in, VESKSTATUS (IEventPoolPort::*operation)(uint32_t));
    HandlerResult SetEventDescriptionLog(bool bOn);
    // The pool facade when it holds a pool, else null and the status saying which is missing.
    IEventPoolPort* ReadyPool(VESKSTATUS& missing) const noexcept;
    // The pool's settings through the manager: null without a manager, its
    // implementation or a pool.
    IPoolSettingsPort* PoolSettings() const noexcept;
    // Steps of the load and the change (SystemConfigLoad.cpp, SystemConfigChange.cpp).
    void LoadEventTypeSwitches(const AdapterSettingValues& v);
    VESKSTATUS LoadDriverLists(const AdapterSettingValues& v, VESKSTATUS result);
    void LoadPoolPolicies(const AdapterSettingValues& v, IPoolSettingsPort& pool);
    void ChangeEventTypeSwitches(const AdapterSettingValues& v);
    VESKSTATUS ChangeSelfProtection(const ConfigHelper& batch);

    std::atomic<CSystemAdapterMgr*> m_pImpl{nullptr};
    IDriverHelperPort* m_pSysEvtHelper;
    std::atomic<IEventPoolPort*> m_pThreadPool{nullptr};
    std::atomic<VESKSTATUS> m_asStatus;
    PluginInterfaceOrganizer* m_pPluginOrg;
    std::atomic<uint32_t> m_nSystemBusyState{0};  // the mask the last system-state event announced
    IAmsiHelperPort* m_pAMSIHelper = nullptr;     // none below Windows 10
    IBlpConfigPort* m_pBlpConfig = nullptr;
    AdapterConfigState m_config;
    CEventTypeSwitches m_eventTypes;
};
