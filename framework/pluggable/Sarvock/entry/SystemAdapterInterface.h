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
#include "ConfigTurn.h"
#include "DriverListSender.h"
#include "EventTypeSwitches.h"

class CSystemAdapterMgr;
class VESK_DataHandleWrapper;
class AdapterSettingValues;
class ConfigHelper;

// The settings that outlive a load or a change: the change replaces and
// re-applies them. Written only by the load and the change, which the host
// may call on two threads at once: m_configTurn runs one of them at a time.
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
    // The tear-down's step before it deletes the manager and its pool: a
    // command that arrives later finds neither.
    void UnlinkManagerAndPool() noexcept
    {
        m_pImpl.store(nullptr, std::memory_order_release);
        m_pThreadPool.store(nullptr, std::memory_order_release);
    }
    IDriverHelperPort* SysEvtHelper() const noexcept { return m_pSysEvtHelper; }
    PluginInterfaceOrganizer* PluginOrg() const noexcept { return m_pPluginOrg; }
    VESKSTATUS StatusWord() const noexcept { return m_asStatus.load(std::memory_order_acquire); }
    // Start-up links these once, before the host can call the object; null below Windows 10.
    void SetAmsiHelper(IAmsiHelperPort* pAMSIHelper) noexcept { m_pAMSIHelper = pAMSIHelper; }
    void SetBlp(IBlpPort* pBlp) noexcept { m_pBlp = pBlp; }
    uint32_t SystemBusyState() const noexcept { return m_nSystemBusyState.load(std::memory_order_acquire); }

    // The configuration-handler service's registration of this plug-in (ConfigBatchHandlers.cpp).
    VESKSTATUS RegisterConfigHandler();
    VESKSTATUS UnregisterConfigHandler();
    // The task manager's registration of the task ids this plug-in handles (PlatformEvents.cpp).
    VESKSTATUS RegisterTaskHandler(bool bRegister);
    // The senders of the driver's file lists and data sets.
    CDriverListSender& DriverLists() noexcept { return m_driverLists; }

    // Reads every adapter setting from the host's repository and applies it,
    // after a change that runs on another thread.
    VESKSTATUS LoadSystemConfig();
    // Re-applies the settings a configuration-change message names. One that
    // arrives while the load or another change runs is kept and applied after
    // it; it then answers VESK_OK.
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

    // Configuration batches (ConfigBatchHandlers.cpp).
    HandlerResult OnConfigBatch(void* in, void* out);
    // Platform events and task callbacks (PlatformEvents.cpp).
    HandlerResult OnPlatformEvent(void* in, void* out);
    HandlerResult OnTaskCheckSystemState(void* in, void* out);
    HandlerResult OnTaskInstallAppRemoveKernelException(void* in, void* out);
    HandlerResult OnTaskOpenDocExitBusyState(void* in, void* out);
    HandlerResult OnTaskResetBlpFailureCount(void* in, void* out);
    HandlerResult OnPowerStateChange(VESK_DataHandleWrapper& message);
    // Driver pass-through commands (DriverPassThrough.cpp).
    HandlerResult OnSetEventSendConfig(void* in, void* out);
    HandlerResult OnQueryFuncInterface(void* in, void* out);
    HandlerResult OnReplyEventReport(void* in, void* out);
    HandlerResult OnAddExclusionProcByPid(void* in, void* out);
    HandlerResult OnRemoveExclusionProcByPid(void* in, void* out);
    HandlerResult OnAddExclusionProcByPidEx(void* in, void* out);
    HandlerResult OnRemoveExclusionProcByPidEx(void* in, void* out);
    HandlerResult OnAddProtectedItems(void* in, void* out);
    HandlerResult OnRemoveProtectedItems(void* in, void* out);
    HandlerResult OnBackupReadFile(void* in, void* out);
    HandlerResult OnGetProcessForensicData(void* in, void* out);
    HandlerResult OnAdcSetExtInclusion(void* in, void* out);
    HandlerResult OnFileCsiSetPidInclusion(void* in, void* out);
    HandlerResult OnAddDenyListEntry(void* in, void* out);
    HandlerResult OnRemoveDenyListEntry(void* in, void* out);
    HandlerResult OnClearDenyListEntries(void* in, void* out);
    HandlerResult OnSetDriverData(void* in, void* out);
    HandlerResult OnCopyRcmData(void* in, void* out);
    HandlerResult OnCheckNonSharedPath(void* in, void* out);
    HandlerResult OnExecuteDriverCommand(void* in, void* out);
    HandlerResult OnSetProcessExclusionLimit(void* in, void* out);
    // Pool, metrics, crash-loop prevention and AMSI commands (ServiceCommands.cpp).
    HandlerResult OnIsNonMsiInstallerCandidate(void* in, void* out);
    HandlerResult OnGetTopBusyProcesses(void* in, void* out);
    HandlerResult OnGetKernelProcessExclusionCount(void* in, void* out);
    HandlerResult OnSetAmsiExcludeAppname(void* in, void* out);
    HandlerResult OnGetAdapterMetrics(void* in, void* out);
    HandlerResult OnResetBlpFailureCount(void* in, void* out);
    HandlerResult OnGetBlpDriversStatus(void* in, void* out);
    HandlerResult OnGetBlpDriversStatusFast(void* in, void* out);

    HandlerResult SendProcessExclusion(void* in, uint32_t configId);
    HandlerResult SendProcessExclusionTypes(void* in, void* out, uint32_t configId);
    HandlerResult ChangeProtectedItems(void* in, bool bAdd);
    VESKSTATUS SendConfigHandlerRegistration(uint32_t functionId);

    HandlerResult ForRegisteredPid(void* in, VESKSTATUS (IEventPoolPort::*operation)(uint32_t));
    HandlerResult SetEventDescriptionLog(bool bOn);
    // The pool facade when it holds a pool, else null and the status saying which is missing.
    IEventPoolPort* ReadyPool(VESKSTATUS& missing) const noexcept;
    // The pool's settings through the manager: null without a manager, its
    // implementation or a pool.
    IPoolSettingsPort* PoolSettings() const noexcept;
    // The load and the change themselves, each on its turn.
    VESKSTATUS LoadSystemConfigNow();
    VESKSTATUS ApplySystemConfigChange(const VESK_DataHandleWrapper& message);
    // Steps of the load and the change (SystemConfigLoad.cpp, SystemConfigChange.cpp).
    void LoadEventTypeSwitches(const AdapterSettingValues& v);
    VESKSTATUS LoadDriverLists(const AdapterSettingValues& v, VESKSTATUS result);
    void LoadPoolPolicies(const AdapterSettingValues& v, IPoolSettingsPort& pool);
    void ApplyRcmAndAmsiSwitches(const AdapterSettingValues& v);
    static void ApplyProtectedProcessConfig(const AdapterSettingValues& v, IPoolSettingsPort& pool);
    void ChangeEventTypeSwitches(const AdapterSettingValues& v);
    VESKSTATUS ChangeSelfProtection(const ConfigHelper& batch);

    std::atomic<CSystemAdapterMgr*> m_pImpl{nullptr};
    IDriverHelperPort* m_pSysEvtHelper;
    std::atomic<IEventPoolPort*> m_pThreadPool{nullptr};
    std::atomic<VESKSTATUS> m_asStatus;
    PluginInterfaceOrganizer* m_pPluginOrg;
    std::atomic<uint32_t> m_nSystemBusyState{0};  // the mask the last system-state event announced
    IAmsiHelperPort* m_pAMSIHelper = nullptr;     // none below Windows 10
    IBlpPort* m_pBlp = nullptr;
    CDriverListSender m_driverLists;
    // Runs LoadSystemConfig and SystemConfigChange one at a time, with what they
    // write: m_config and the driver's switches and lists.
    CConfigTurn m_configTurn;
    AdapterConfigState m_config;  // written on m_configTurn's turn
    CEventTypeSwitches m_eventTypes;
};
