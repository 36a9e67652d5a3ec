#pragma once
// The plug-in's module-level state and its life: start-up, registration with
// the host's managers, host notifications and shut-down. The exports call one
// instance of it; a test may drive its own with stand-in components.
//
// Threads: the host calls start-up and shut-down one export at a time, and the
// members are written only there; the shut-down monitor thread reads the
// driver helper and the manager while it runs, and the tear-down joins it
// before it deletes them.
#include <memory>
#include <string>

#include "AdapterPorts.h"
#include "ShutdownMonitor.h"
#include "SystemAdapterInterface.h"
#include "SystemAdapterMgr.h"

class CPluginModule {
public:
    explicit CPluginModule(IPluginComponents& components) noexcept : m_components(components) {}
    ~CPluginModule();
    CPluginModule(const CPluginModule&) = delete;
    CPluginModule& operator=(const CPluginModule&) = delete;

    VESKSTATUS Initialize(PluginInterfaceOrganizer* pHost);
    VESKSTATUS PostInitialize();
    VESKSTATUS PreUninitialize();
    VESKSTATUS Uninitialize();
    VESKSTATUS OnNotify(uint32_t id, void* in, void* out);

    ISystemAdapterInterface* Interface() const noexcept { return m_pSystemAdapterInterface.get(); }
    CSystemAdapterMgr* Manager() const noexcept { return m_pSystemAdapterMgr.get(); }
    IDriverHelperPort* DriverHelper() const noexcept { return m_pBraskHelper.get(); }
    IAmsiHelperPort* AmsiHelper() const noexcept { return m_pAMSIHelper.get(); }
    bool IsSysHookStopped() const noexcept { return m_shutdownMonitor.IsStopped(); }
    void ShutdownSysHook() noexcept { m_shutdownMonitor.Signal(); }
    void WaitForSysHookStopped() noexcept { m_shutdownMonitor.Wait(); }

private:
    VESKSTATUS StartUp(PluginInterfaceOrganizer* pHost);
    VESKSTATUS StartDriverHelper();
    void StartAmsiHelper(VESKSTATUS status);
    VESKSTATUS StartManagerAndPool();
    VESKSTATUS FailStartup();
    // True, with the manager, the interface object and the driver helper let
    // go of, when the pool is crashing.
    bool LeaveToCrashingPool() noexcept;
    // What the shut-down monitor thread does once the event is set.
    void ShutdownSysHookImp();

    // The host notifications with work of their own (HostNotifications.cpp).
    VESKSTATUS ApplyUpdatedComponent(void* in);
    VESKSTATUS QueryComponentVersions(void* out);
    void SetSysEvtLogFolder();
    void UninstallCleanup();

    IPluginComponents& m_components;
    PluginInterfaceOrganizer* m_pPluginOrg = nullptr;
    std::wstring m_wstrFolder;  // the plug-in's folder, with its trailing backslash
    std::unique_ptr<IDriverHelperPort> m_pBraskHelper;
    bool m_bHelperInitialized = false;               // the library's start succeeded and it is not yet de-initialised
    std::unique_ptr<IAmsiHelperPort> m_pAMSIHelper;  // none below Windows 10
    std::unique_ptr<ISystemAdapterInterface> m_pSystemAdapterInterface;
    std::unique_ptr<CSystemAdapterMgr> m_pSystemAdapterMgr;
    CShutdownMonitor m_shutdownMonitor;
};
