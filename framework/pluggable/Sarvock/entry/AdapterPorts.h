#pragma once
// What the entry layer asks of the layers below it: the event pool, the driver
// helper and the signature check. Start-up builds them through IPluginComponents,
// so that the plug-in's life can be driven in a test with stand-ins for each.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AskEvent.h"
#include "CommandPorts.h"
#include "HostRecords.h"
#include "PluginHost.h"
#include "ProtectionInfoHelper.h"
#include "QxSysEvt.h"
#include "EventRegistration.h"
#include "VeskModule.h"
#include "PoolSettingsPort.h"
#include "VeskStatus.h"

class CAMSIHelper;
class CProcessPolicy;
class ICommonPluginInterface;
class VESK_DataHandleWrapper;

// The driver-event callback the helper library calls on its own threads.
using PFN_SystemEventCallback = PFN_QxSysEvtCallback;

// The pool facade. HasPool() is false for a facade whose pool could not be made.
class IEventPoolPort : public IPoolCommandPort {
public:
    virtual ~IEventPoolPort() = default;

    virtual bool HasPool() const noexcept = 0;
    // The pool's construction result: negative when its queues could not be made.
    virtual VESKSTATUS ConstructionStatus() const noexcept = 0;
    // 1 when the envelope was queued (the pool answers and releases it from then on).
    virtual uint32_t AddNewEvent(AskEvent& envelope) noexcept = 0;
    virtual bool IsCrashing() const noexcept = 0;
    // While the process crashes: withdraws the pool's own registrations and,
    // with self-protection on, deletes the IFEO keys; leaves all else to the threads.
    virtual void WithdrawWhileCrashing() = 0;
    virtual bool WorkerThreadsStarted() const noexcept = 0;

    virtual uint32_t StartWorkerThreads() = 0;  // 0 on success
    virtual uint32_t StartMonitorThread() = 0;  // 0 on success
    virtual void EndWorkerThreads() = 0;
    virtual void StopMonitorThread(bool bForced) = 0;
    virtual void StopWorkerThreads(bool bForced) = 0;
    virtual void DumpAndClearBusyProcesses() = 0;

    virtual VESKSTATUS RegRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                                    const InterfaceKey& handler) = 0;
    virtual VESKSTATUS UnregRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                                      const InterfaceKey& handler) = 0;
    virtual VESKSTATUS RegRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                                      const InterfaceKey& handler) = 0;
    virtual VESKSTATUS UnregRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                                        const InterfaceKey& handler) = 0;
    // The priority of a handler of one internal event index, read under the table's shared lock.
    virtual bool FindHandlerPriority(uint32_t index, const InterfaceKey& handler, uint32_t& priority) = 0;
    virtual VESKSTATUS ExportRawEventRegistrations(VESK_DataHandleWrapper& reply) = 0;
    virtual VESKSTATUS ImportRawEventRegistrations(VESK_DataHandleWrapper& message) = 0;

    virtual void SetupProcessInfoTable() = 0;
    // The process lists, table and exclusions; null for a pool without them.
    virtual CProcessPolicy* ProcessPolicy() noexcept { return nullptr; }
    virtual VESKSTATUS AddRegisteredPid(uint32_t pid) = 0;
    virtual VESKSTATUS RemoveRegisteredPid(uint32_t pid) = 0;
    virtual VESKSTATUS AddPemTerminatedQueue(uint32_t pid) = 0;
    // The process's exclusion as an exception item and at the driver.
    virtual VESKSTATUS AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) = 0;
    virtual void SetLogEventDescription(bool bOn) = 0;
    virtual void UpdateThreadContext(uint32_t threadId, uint32_t state, uint32_t startTime) = 0;
    // Writes {thread id, state, start time}; nothing for an unknown thread.
    virtual void GetThreadContext(uint32_t threadId, uint32_t* context) = 0;
    // The operations configuration sets; null while the facade holds no pool.
    virtual IPoolSettingsPort* Settings() noexcept = 0;

    // Self-protection, as the configuration and the protected-item commands change it.
    virtual VESKSTATUS DisableDornIntegrationEvent(const std::wstring& list) = 0;
    virtual void SetProtectedProcessPaths(const ProtectedProcessSettings& settings) = 0;
    virtual void AddProtectedProcessPatterns(const std::vector<std::wstring>& patterns) = 0;
    virtual void RemoveProtectedProcessPatterns(const std::vector<std::wstring>& patterns) = 0;
    virtual void UpdateIFEORegistry(bool bOn) = 0;
    virtual void SetOwnSelfProtectFeatures(int32_t features) = 0;
};

// The driver helper, as far as entry calls it.
class IDriverHelperPort : public IDriverCommandPort {
public:
    virtual ~IDriverHelperPort() = default;

    virtual VESKSTATUS Initialize() = 0;
    // Skipped (false) while the library's function is missing or the helper is de-initialised.
    virtual bool RegisterEventCallback(PFN_SystemEventCallback callback) = 0;
    // 0xE0030002 when missing, de-initialised or refused.
    virtual VESKSTATUS UnregisterEventCallback() = 0;
    virtual VESKSTATUS StartExecute() = 0;
    virtual VESKSTATUS StopExecute() = 0;
    virtual VESKSTATUS SetConfigToDevice(uint32_t configId, void* data) = 0;
    // The library's de-initialisation under the helper's lock; 0x20FF0000 when it
    // had already happened.
    virtual VESKSTATUS DeInitialize() = 0;
    // Stops the driver's service when the event flow was stopped, the
    // de-initialisation succeeded and the configuration allows it.
    virtual void StopDriver() = 0;
    // Records the folders of these server shares (registry value names) while
    // the driver is usable, under the helper's lock.
    virtual void AddServerShares(const std::vector<std::wstring>& shareNames) = 0;

    // Configuration. The helper logs a refused event-send configuration itself.
    virtual void SetEnableRCM(bool bEnable) = 0;
    virtual VESKSTATUS EnableAMSILog(bool bEnable) = 0;
    // The process-wide switch of the RCM oplock calls.
    virtual void SetUseRcmOplockAPI(bool bUse) = 0;
};

// The AMSI provider's helper, as start-up uses it.
class IAmsiHelperPort : public IAmsiCommandPort {
public:
    virtual ~IAmsiHelperPort() = default;
    // Both provider destinations were formed.
    virtual bool IsReady() const noexcept = 0;
    // Repairs each installed provider from the plug-in's folder; a build that
    // cannot be repaired loses its registry keys. The first failure is returned.
    virtual VESKSTATUS HealInstalledProviders(const std::wstring& folder) = 0;
    // Whether the provider is to be registered (configuration).
    virtual void SetRegisterAMSI(bool bRegister) = 0;
    // The helper itself: the pool protects the provider's folders and keys.
    virtual const CAMSIHelper* Helper() const noexcept = 0;
};

struct PoolArguments {
    ICommonPluginInterface* pInterface;
    IDriverHelperPort* pDriver;
    PluginInterfaceOrganizer* pHost;
    uint32_t uiQueueLimit;
    uint32_t uiThreadTotal;
    uint32_t uiThirdBound;
    // The monitor's calls when the process is crashing: stop the system hook
    // (sets the shut-down event and waits for its thread), and switch on-access off.
    std::function<void()> shutdownSysHookAndWait;
    std::function<void()> disableOnAccess;
    // Null below Windows 10 and when the helper could not be made.
    const IAmsiHelperPort* pAmsiHelper;
    // Whether configuration keeps a raw driver event type from being sent; when
    // it does not, runs the second argument while the list cannot change.
    std::function<bool(uint32_t rawType, const std::function<void()>& whileEnabled)> isDisabledRawType;
};

// The factory start-up builds its long-lived objects with.
class IPluginComponents {
public:
    virtual ~IPluginComponents() = default;

    // Whether start-up may load the helper library at this path.
    virtual bool VerifyHelperFile(const std::wstring& path) = 0;
    // Whether the signature check is switched on (the gate's uptime aside).
    virtual bool IsHelperCheckOn() = 0;
    // Null, or a negative status in `status`, ends start-up.
    virtual std::unique_ptr<IDriverHelperPort> MakeDriverHelper(const std::wstring& folder, VESKSTATUS& status) = 0;
    // Null when the facade could not be made.
    virtual std::unique_ptr<IEventPoolPort> MakePool(const PoolArguments& arguments) = 0;
    // The AMSI provider exists from Windows 10 on.
    virtual bool IsWindows10OrLater() = 0;
    // Null when the helper could not be made.
    virtual std::unique_ptr<IAmsiHelperPort> MakeAmsiHelper() = 0;
    // Removes the provider with a helper of its own (the uninstallation's clean-up).
    virtual void UninstallAmsiProvider() = 0;
    // The process's crash-loop prevention; it outlives the module. Null when there is none.
    virtual IBlpPort* Blp() = 0;
};
