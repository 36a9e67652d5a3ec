// Start-up and tear-down of the plug-in's long-lived objects.
#include "PluginModule.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "BraskHelper.h"
#include "EventCallback.h"
#include "ExceptionBoundary.h"
#include "FileSignature.h"
#include "LogLine.h"
#include "QxMetricsSarvock.h"
#include "VeskFunctionIds.h"

namespace {

constexpr uint32_t kQueueLimit = 2500;
constexpr uint32_t kThreadTotal = 26;

// Everything up to and including the last backslash. A host that names no
// folder gets the plug-in's own: an empty one would have the helper library
// checked in the current directory and loaded from the root of the drive.
std::wstring FolderOf(const wchar_t* path)
{
    std::wstring folder = path ? path : L"";
    const size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return CBraskHelper::OwnModuleDir() + L'\\';
    folder.erase(slash + 1);
    return folder;
}

uint64_t Counter()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
}

uint64_t CounterSince(uint64_t start)
{
    const uint64_t now = Counter();
    return now > start ? now - start : 0;
}

}  // namespace

CPluginModule::~CPluginModule()
{
    CEventCallbackGate::Instance().Close();
    m_shutdownMonitor.Signal();
    m_shutdownMonitor.Wait();
    LeaveToCrashingPool();
}

// While the process crashes the pool leaves its workers running for the crash
// dump and never frees itself. They still reach the pool's policies and its
// driver binding (inside the manager's pool port), the manager whose hook the
// monitor calls, the interface object whose kernel call and event switches
// they use, and the driver helper with its library. From here on none of
// these is deleted, de-initialised or unloaded: the module lets go of them.
// The pool's registrations and the IFEO keys touch none of that, so they still go.
bool CPluginModule::LeaveToCrashingPool() noexcept
{
    const CSystemAdapterMgrImpl* impl = m_pSystemAdapterMgr ? m_pSystemAdapterMgr->Impl() : nullptr;
    IEventPoolPort* pool = impl ? impl->Pool() : nullptr;
    if (!pool || !pool->IsCrashing())
        return false;
    LOG_NOTICE << L"The event pool is crashing: its objects are left to its threads";
    GuardedCall(L"CPluginModule::LeaveToCrashingPool", [pool] { pool->WithdrawWhileCrashing(); });
    const CSystemAdapterMgr* manager = m_pSystemAdapterMgr.release();
    const ISystemAdapterInterface* object = m_pSystemAdapterInterface.release();
    const IDriverHelperPort* helper = m_pBraskHelper.release();
    static_cast<void>(manager);
    static_cast<void>(object);
    static_cast<void>(helper);
    return true;
}

// An exception on the way tears down like any failed start.
VESKSTATUS CPluginModule::Initialize(PluginInterfaceOrganizer* pHost)
{
    return GuardedCallOrRecover(
        L"CPluginModule::Initialize", [&] { return StartUp(pHost); },
        [this]() noexcept {
            return GuardedCall(L"CPluginModule::FailStartup", VESK_E_PLUGIN_INIT_FAILED,
                               [this] { return FailStartup(); });
        });
}

VESKSTATUS CPluginModule::StartUp(PluginInterfaceOrganizer* pHost)
{
    if (m_pPluginOrg)
        return FailStartup();
    if (!pHost)
        return VESK_E_INVALID_ARG;
    m_pPluginOrg = pHost;
    m_wstrFolder = FolderOf(pHost->pfGetModulePath ? pHost->pfGetModulePath(pHost) : nullptr);

    const std::wstring helperFile = m_wstrFolder + L"QxSysEvt.dll";
    // Held from the check until the driver helper has loaded it: nobody can
    // change or swap the file in between.
    // With the check on, a file that cannot be held could be swapped after it
    // was proved, so it is refused.
    unique_file heldHelperFile = OpenSharingReadOnly(helperFile.c_str());
    if (!heldHelperFile) {
        LOG_ERROR << L"The helper library cannot be held, error=" << static_cast<uint32_t>(GetLastError());
        if (m_components.IsHelperCheckOn())
            return VESK_E_SIGNATURE_INVALID;
    }
    const bool bVerified = m_components.VerifyHelperFile(helperFile);
    LOG_FORMAT(LOG_LEVEL_INFO, L"PreIncludeQXFile() result - bVerified = %d", bVerified ? 1 : 0);
    if (!bVerified)
        return VESK_E_SIGNATURE_INVALID;

    VESKSTATUS status = StartDriverHelper();
    heldHelperFile.reset();
    if (Failed(status))
        return FailStartup();
    if (!m_pAMSIHelper && m_components.IsWindows10OrLater())
        StartAmsiHelper(status);

    m_pSystemAdapterInterface.reset(new (std::nothrow)
                                        ISystemAdapterInterface(m_pBraskHelper.get(), m_pPluginOrg, status));
    if (!m_pSystemAdapterInterface) {
        LOG_FORMAT(LOG_LEVEL_INFO, L"New system interface failed, return code=%x\n", status);
        return FailStartup();
    }
    m_pSystemAdapterInterface->SetAmsiHelper(m_pAMSIHelper.get());
    m_pSystemAdapterInterface->SetBlp(m_components.Blp());
    m_pBraskHelper->ShareWithCrashLoopPrevention(*m_pPluginOrg);

    status = StartManagerAndPool();
    if (Failed(status))
        return FailStartup();

    if (!m_shutdownMonitor.Start([this] { ShutdownSysHookImp(); }))
        LOG_ERROR << L"Create shutdown event failed, last error=" << static_cast<uint32_t>(GetLastError());
    CEventCallbackGate::Instance().Open(m_pSystemAdapterInterface.get());
    return VESK_OK;
}

VESKSTATUS CPluginModule::StartDriverHelper()
{
    const uint64_t start = Counter();
    VESKSTATUS constructed = VESK_E_PLUGIN_NOT_STARTED;
    m_pBraskHelper = m_components.MakeDriverHelper(m_wstrFolder, constructed);
    VESKSTATUS status = VESK_E_PLUGIN_NOT_STARTED;
    if (m_pBraskHelper && Succeeded(constructed)) {
        status = m_pBraskHelper->Initialize();
        m_bHelperInitialized = Succeeded(status);
        LOG_FORMAT(LOG_LEVEL_INFO, L"Initialize Brask 'QxSysEvt.dll', return code=%x", status);
    }
    const uint64_t cost = CounterSince(start);
    if (Failed(status)) {
        LOG_FORMAT(LOG_LEVEL_INFO, L"Initialize Brask 'QxSysEvt.dll' helper failed, return code=%x", status);
        return status;
    }
    LOG_FORMAT(LOG_LEVEL_INFO, L"Initialize Brask 'QxSysEvt.dll' helper succeed, return code=%x, timecost=%I64u",
               status, cost);
    return status;
}

// A provider that cannot be repaired is logged; the plug-in runs without it.
void CPluginModule::StartAmsiHelper(VESKSTATUS status)
{
    m_pAMSIHelper = m_components.MakeAmsiHelper();
    if (!m_pAMSIHelper) {
        LOG_INFO << L" new CAMSIHelper failed";
        return;
    }
    const bool bHealed = m_pAMSIHelper->IsReady() && !m_wstrFolder.empty() &&
                         Succeeded(m_pAMSIHelper->HealInstalledProviders(m_wstrFolder));
    if (!bHealed)
        LOG_FORMAT(LOG_LEVEL_INFO,
                   L"Initialize AMSI helper failed, return code=%x . But Sarvock may still init success.", status);
}

VESKSTATUS CPluginModule::StartManagerAndPool()
{
    m_pSystemAdapterMgr.reset(new (std::nothrow) CSystemAdapterMgr(VESK_E_PLUGIN_NOT_STARTED));
    if (!m_pSystemAdapterMgr) {
        LOG_FORMAT(LOG_LEVEL_INFO, L"System adapter acquire system adapter mgr failed, return code=%x\n",
                   VESK_E_NO_MANAGER);
        return VESK_E_NO_MANAGER;
    }
    std::unique_ptr<CSystemAdapterMgrImpl> impl(new (std::nothrow) CSystemAdapterMgrImpl(
        m_pSystemAdapterInterface.get(), m_pBraskHelper.get(), m_pPluginOrg, SystemEventCallback));
    if (!impl) {
        m_pSystemAdapterMgr->StatusWord() = VESK_E_NO_MANAGER_IMPL;
        LOG_FORMAT(LOG_LEVEL_INFO, L"Initialize adpater mgr failed, return code=%x\n", VESK_E_MANAGER_NOT_INITIALIZED);
        return VESK_E_MANAGER_NOT_INITIALIZED;
    }

    const PoolArguments arguments{
        m_pSystemAdapterInterface.get(),
        m_pBraskHelper.get(),
        m_pPluginOrg,
        kQueueLimit,
        kThreadTotal,
        kThreadTotal,
        [this] {
            m_shutdownMonitor.Signal();
            m_shutdownMonitor.Wait();
        },
        // The monitor's end switches on-access off as any caller of the dispatcher would.
        [object = m_pSystemAdapterInterface.get()] {
            object->CallFunc(NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK, nullptr, nullptr);
        },
        m_pAMSIHelper.get(),
        [types = &m_pSystemAdapterInterface->EventTypes()](uint32_t rawType,
                                                           const std::function<void()>& whileEnabled) {
            return types->RunIfEnabled(rawType, whileEnabled);
        },
    };
    std::unique_ptr<IEventPoolPort> pool = m_components.MakePool(arguments);
    IEventPoolPort* pPool = pool.get();
    impl->AttachPool(std::move(pool));
    m_pSystemAdapterMgr->SetImpl(std::move(impl));
    m_pSystemAdapterInterface->SetThreadPool(pPool);

    // Without queues and workers a blocking event would wait for nobody: fail.
    VESKSTATUS poolStatus = !pPool              ? VESK_E_NO_POOL_FACADE
                            : !pPool->HasPool() ? VESK_E_POOL_ALLOC_FAILED
                                                : pPool->ConstructionStatus();
    if (Succeeded(poolStatus) && (pPool->StartWorkerThreads() != 0 || pPool->StartMonitorThread() != 0))
        poolStatus = VESK_E_POOL_ALLOC_FAILED;
    m_pSystemAdapterMgr->StatusWord() = Succeeded(poolStatus) ? VESK_OK : poolStatus;
    if (Failed(poolStatus)) {
        LOG_FORMAT(LOG_LEVEL_ERROR, L"Create event worker pool failed, return code=%x\n", poolStatus);
        return poolStatus;
    }

    if (!m_pSystemAdapterInterface->LinkManager(m_pSystemAdapterMgr.get())) {
        LOG_FORMAT(LOG_LEVEL_INFO, L"System adapter acquire system adapter mgr failed, return code=%x\n",
                   VESK_E_MANAGER_ALREADY_LINKED);
        return VESK_E_MANAGER_ALREADY_LINKED;
    }
    return VESK_OK;
}

// The manager goes before the driver helper: its pool still answers and
// releases reports through the helper while it stops. The driver's service is
// left as it is.
VESKSTATUS CPluginModule::FailStartup()
{
    m_shutdownMonitor.Signal();
    m_shutdownMonitor.Wait();
    CEventCallbackGate::Instance().Close();
    LeaveToCrashingPool();
    if (m_pSystemAdapterMgr) {
        m_pSystemAdapterMgr->DeInitialize(false);
        m_pSystemAdapterMgr.reset();
    }
    // A library that this start or the one before initialised is
    // de-initialised before it is unloaded, whatever failed after its start.
    if (m_pBraskHelper && m_bHelperInitialized) {
        m_pBraskHelper->TakeBackFromCrashLoopPrevention();
        m_pBraskHelper->DeInitialize();
    }
    m_bHelperInitialized = false;
    m_pBraskHelper.reset();
    m_pSystemAdapterInterface.reset();
    std::fputs("Got error!!! Initialize system adapter failed.\n", stdout);
    LOG_ERROR << L"Plugin_Interface_Initialize failed! asStatus = " << VESK_E_PLUGIN_INIT_FAILED;
    return VESK_E_PLUGIN_INIT_FAILED;
}

void CPluginModule::ShutdownSysHookImp()
{
    LOG_INFO << L"==> ShutdownSysHookImp, bIsShutdown = " << true;
    if (m_pBraskHelper && m_pSystemAdapterMgr) {
        if (CSystemAdapterMgrImpl* impl = m_pSystemAdapterMgr->Impl())
            impl->DisableOnAccess(true, false);
        m_pSystemAdapterMgr->DeInitialize(false);
    }
    LOG_INFO << L"<== ShutdownSysHookImp,";
}

VESKSTATUS CPluginModule::Uninitialize()
{
    VESKSTATUS status = VESK_E_PLUGIN_NOT_RUNNING;
    QxMetricsSarvock::DumpEventTypeMetrics();
    // From here on the driver's event flow is stopped and the manager de-initialised.
    m_shutdownMonitor.Signal();
    m_shutdownMonitor.Wait();
    // A start-up that could not make the shut-down monitor leaves its steps to
    // this thread: processes stay suspended and the flow runs on otherwise.
    if (!m_shutdownMonitor.HasThread())
        ShutdownSysHookImp();

    if (LeaveToCrashingPool()) {
        CEventCallbackGate::Instance().Close();
        status = VESK_OK;
    }
    if (m_pSystemAdapterInterface) {
        if (m_pBraskHelper)
            m_pBraskHelper->SetConfigToDevice(DRIVER_CONFIG_CLEAR_LIST, nullptr);
        m_pSystemAdapterInterface->SetAmsiHelper(nullptr);
        m_pAMSIHelper.reset();
        // The callback stays registered until the library is de-initialised below:
        // a late call gets false and reaches nothing.
        CEventCallbackGate::Instance().Close();
        m_pSystemAdapterInterface->UnlinkManagerAndPool();
        if (m_pSystemAdapterMgr) {
            m_pSystemAdapterMgr.reset();
            LOG_INFO << L"Plugin_Interface_Uninitialize::System adapter interface successfully";
        }
        if (m_pBraskHelper) {
            const uint64_t start = Counter();
            m_pBraskHelper->TakeBackFromCrashLoopPrevention();
            m_pBraskHelper->DeInitialize();
            m_bHelperInitialized = false;
            m_pBraskHelper->StopDriver();
            m_pBraskHelper.reset();
            LOG_FORMAT(LOG_LEVEL_INFO, L"Plugin_Interface_Uninitialize::System event helper=%x, timecost=%I64u", status,
                       CounterSince(start));
        }
        m_pSystemAdapterInterface.reset();
        m_pPluginOrg = nullptr;
        LOG_INFO << L"Plugin_Interface_Uninitialize::System adapter interface successfully";
        status = VESK_OK;
    }
    if (m_shutdownMonitor.HasEvent())
        m_shutdownMonitor.Close();
    LOG_INFO << L"<== Plugin_Interface_Uninitialize, asStatus = " << status;
    return status;
}
