// The crash-loop prevention's manager: modules, settings and the reset task.
#include "BLPManager.h"

#include <atomic>
#include <shared_mutex>

#include "ConfigHelper.h"
#include "LogLine.h"
#include "Locks.h"
#include "PluginInterfaceClass.h"
#include "StringUtils.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskTasks.h"

namespace {

// Configuration ids of the crash-loop prevention.
constexpr ConfigId kCfgEnable = 0x05710008;
constexpr ConfigId kCfgAutoResetSeconds = 0x0577000A;
constexpr ConfigId kCfgResetTimestamp = 0x05720009;
constexpr ConfigId kCfgModuleNames = 0x05720011;
constexpr ConfigId kCfgOskSwitch = 0x0571000C;
constexpr ConfigId kCfgOskThreshold = 0x0577000B;
constexpr ConfigId kCfgOskAutoResetSeconds = 0x0577000D;
constexpr ConfigId kCfgDornSwitch = 0x0571000F;
constexpr ConfigId kCfgDornThreshold = 0x0577000E;
constexpr ConfigId kCfgDornAutoResetSeconds = 0x05770010;

BLPModuleSettings DefaultModuleSettings(const wchar_t* name)
{
    BLPModuleSettings settings;
    settings.wstrModuleName = name;
    return settings;
}

std::atomic<BLPManager*> g_pBLPManager{nullptr};
UTIL::CSingletonLocker g_blpSingletonLocker;

}  // namespace

BLPManager::BLPManager(const std::wstring& moduleNames)
{
    ReadResetTimestampFromRegistry(m_settings.ResetTimestamp);
    ReadLastDriverStatusFromRegistry(m_wstrLastDriversStatus);
    m_settings.ModuleNames = moduleNames;
    AddModules(moduleNames);
}

BLPManager::~BLPManager()
{
    DeleteAllModules();
}

BLPManager* BLPManager::GetInstance()
{
    if (BLPManager* manager = g_pBLPManager.load(std::memory_order_acquire))
        return manager;
    UTIL::CAutoSingletonLocker guard(g_blpSingletonLocker);
    if (!g_pBLPManager.load(std::memory_order_relaxed)) {
        static BLPManager instance;  // destroyed at process exit
        g_pBLPManager.store(&instance, std::memory_order_release);
    }
    return g_pBLPManager.load(std::memory_order_relaxed);
}

void BLPManager::SetHostTable(const PluginInterfaceOrganizer& host)
{
    std::lock_guard calls(m_lockCalls);
    m_hostTable = host;
}

void BLPManager::SetDriverHelper(CBraskSysEvtHelper* helper)
{
    std::lock_guard calls(m_lockCalls);  // waits for a module call in progress
    m_pDriverHelper = helper;
}

BLPSettings BLPManager::Settings() const
{
    std::lock_guard calls(m_lockCalls);
    return m_settings;
}

VESKSTATUS BLPManager::LoadSystemConfig()
{
    std::lock_guard calls(m_lockCalls);
    VESKSTATUS status = VESK_OK;
    ConfigHelper config(&m_hostTable, &status);
    if (Failed(status))
        LOG_ERROR << L"BLPManager::LoadSystemConfig: Fail to init config helper nRet: " << status;

    BLPSettings settings = m_settings;
    BLPModuleSettings osk = DefaultModuleSettings(BLP_MODULE_QXOSK);
    BLPModuleSettings dorn = DefaultModuleSettings(BLP_MODULE_QXDORN);
    VESKSTATUS itemStatus[10] = {};
    if (Succeeded(status)) {
        config.AddConfigItemUInt32(kCfgEnable, &settings.Enable, &itemStatus[0]);
        config.AddConfigItemUInt32(kCfgAutoResetSeconds, &settings.AutoResetSeconds, &itemStatus[1]);
        config.AddConfigItemWstr(kCfgResetTimestamp, &settings.ResetTimestamp, &itemStatus[2]);
        config.AddConfigItemWstr(kCfgModuleNames, &settings.ModuleNames, &itemStatus[3]);
        config.AddConfigItemUInt32(kCfgOskSwitch, &osk.uiModuleSwitch, &itemStatus[4]);
        config.AddConfigItemUInt32(kCfgOskThreshold, &osk.Threshold, &itemStatus[5]);
        config.AddConfigItemUInt32(kCfgOskAutoResetSeconds, &osk.AutoResetSeconds, &itemStatus[6]);
        config.AddConfigItemUInt32(kCfgDornSwitch, &dorn.uiModuleSwitch, &itemStatus[7]);
        config.AddConfigItemUInt32(kCfgDornThreshold, &dorn.Threshold, &itemStatus[8]);
        config.AddConfigItemUInt32(kCfgDornAutoResetSeconds, &dorn.AutoResetSeconds, &itemStatus[9]);
        config.Execute();
    }
    osk.uiBlpSwitch = settings.Enable;
    dorn.uiBlpSwitch = settings.Enable;
    ApplySettings(settings, dorn, osk);
    if (settings.Enable && settings.AutoResetSeconds)
        AddScheduledResetTask(settings.AutoResetSeconds);
    return status;
}

void BLPManager::ApplySettings(const BLPSettings& settings, BLPModuleSettings dorn, BLPModuleSettings osk)
{
    SetSetting(settings);
    SetSettingForModule(dorn);
    SetSettingForModule(osk);
}

void BLPManager::SystemConfigChange(const VESK_DataHandleWrapper& message)
{
    std::lock_guard calls(m_lockCalls);
    VESKSTATUS status = VESK_OK;
    ConfigHelper batch(message, &status);
    if (Failed(status)) {
        LOG_ERROR << L"BLPManager::SystemConfigChange: Fail to init config helper nRet: " << status;
        return;
    }
    const BLPSettings oldSettings = m_settings;
    BLPModuleSettings oldOsk = DefaultModuleSettings(BLP_MODULE_QXOSK);
    BLPModuleSettings oldDorn = DefaultModuleSettings(BLP_MODULE_QXDORN);
    GetSettingFromModule(oldOsk);
    GetSettingFromModule(oldDorn);
    BLPSettings settings = oldSettings;
    BLPModuleSettings osk = oldOsk;
    BLPModuleSettings dorn = oldDorn;

    const bool switchChanged =
        Succeeded(batch.GetConfigValue(kCfgEnable, settings.Enable)) && settings.Enable != oldSettings.Enable;
    const bool periodChanged = Succeeded(batch.GetConfigValue(kCfgAutoResetSeconds, settings.AutoResetSeconds)) &&
                               settings.AutoResetSeconds != oldSettings.AutoResetSeconds;
    batch.GetConfigValue(kCfgResetTimestamp, settings.ResetTimestamp);
    batch.GetConfigValue(kCfgModuleNames, settings.ModuleNames);
    batch.GetConfigValue(kCfgOskSwitch, osk.uiModuleSwitch);
    batch.GetConfigValue(kCfgOskThreshold, osk.Threshold);
    batch.GetConfigValue(kCfgOskAutoResetSeconds, osk.AutoResetSeconds);
    batch.GetConfigValue(kCfgDornSwitch, dorn.uiModuleSwitch);
    batch.GetConfigValue(kCfgDornThreshold, dorn.Threshold);
    batch.GetConfigValue(kCfgDornAutoResetSeconds, dorn.AutoResetSeconds);
    osk.uiBlpSwitch = settings.Enable;
    dorn.uiBlpSwitch = settings.Enable;

    if (!(settings == oldSettings)) {
        ApplySettings(settings, dorn, osk);
    } else {
        if (!dorn.SameNumbers(oldDorn))
            SetSettingForModule(dorn);
        if (!osk.SameNumbers(oldOsk))
            SetSettingForModule(osk);
    }
    if (settings.Enable && settings.AutoResetSeconds && (switchChanged || periodChanged))
        AddScheduledResetTask(m_settings.AutoResetSeconds);
}

void BLPManager::SetSetting(const BLPSettings& settings)
{
    std::lock_guard calls(m_lockCalls);
    LOG_INFO << L"BLPManager::SetSetting: BLP setting: " << L"Enable: " << settings.Enable << L", AutoResetSeconds: "
             << settings.AutoResetSeconds << L", ResetTimestamp: " << settings.ResetTimestamp << L", ModuleNames: "
             << settings.ModuleNames;
    AddModules(settings.ModuleNames);

    bool resetDue = false;
    if (!settings.Enable) {
        LOG_INFO << L"BLPManager::SetSetting: BLP is disabled, reset fail count for all modules.";
        resetDue = true;
    } else if (!settings.ResetTimestamp.empty() && settings.ResetTimestamp != m_settings.ResetTimestamp) {
        LOG_INFO << L"BLPManager::SetSetting: ResetTimestamp changed, reset fail count for all modules.";
        resetDue = true;
    }
    bool stoppedFound = false;
    if (resetDue) {
        ResetFailureCountForAllModules();
        std::shared_lock guard(m_lock);
        for (const auto& [name, module] : m_mapModules) {
            if (!module->Status().setStoppedDriverNames.empty()) {
                LOG_INFO << L"BLPManager::SetSetting: " << name << L" has drivers stopped by ravelock, need to reload.";
                stoppedFound = true;
                break;
            }
        }
    }
    m_settings = settings;
    WriteResetTimestampToRegistry(settings.ResetTimestamp);
    if (stoppedFound)
        LOG_ERROR << L"BLPManager::SetSetting: Need to reload stopped driver, but not implemented yet.";
}

void BLPManager::SetSettingForModule(const BLPModuleSettings& settings)
{
    std::lock_guard calls(m_lockCalls);
    std::shared_lock guard(m_lock);
    auto it = m_mapModules.find(settings.wstrModuleName);
    if (it == m_mapModules.end()) {
        LOG_ERROR << L"BLPManager::SetSettingForModule: Module not found: " << settings.wstrModuleName;
        return;
    }
    it->second->SetSetting(this, settings);
}

bool BLPManager::GetSettingFromModule(BLPModuleSettings& settings)
{
    std::shared_lock guard(m_lock);
    auto it = m_mapModules.find(settings.wstrModuleName);
    if (it == m_mapModules.end()) {
        LOG_ERROR << L"BLPManager::GetSettingFromModule: Module not found: " << settings.wstrModuleName;
        return false;
    }
    settings = it->second->Setting();
    return true;
}

void BLPManager::AddModule(std::unique_ptr<BLPModule> module)
{
    if (!module) {
        LOG_ERROR << L"BLPManager::AddModule: AddModule: module is nullptr";
        return;
    }
    const std::wstring name = module->Name();
    {
        std::unique_lock guard(m_lock);
        m_mapModules.emplace(name, std::move(module));  // a name already filed keeps its module
    }
    LOG_INFO << L"BLPManager::AddModule: AddModule: " << name;
}

void BLPManager::DeleteAllModules()
{
    std::lock_guard calls(m_lockCalls);
    std::unique_lock guard(m_lock);
    for (const auto& [name, module] : m_mapModules)
        LOG_INFO << L"BLPManager::DeleteAllModules: DeleteModule: " << name;
    m_mapModules.clear();
}

void BLPManager::AddModules(const std::wstring& names)
{
    std::lock_guard calls(m_lockCalls);
    DeleteAllModules();
    std::vector<std::wstring> pieces;
    NS_StringUtils::SplitString(names, pieces, L";");
    for (const std::wstring& piece : pieces) {
        if (piece == BLP_MODULE_QXDORN)
            AddModule(std::make_unique<BLPModuleQXDORN>());
        else if (piece == BLP_MODULE_QXOSK)
            AddModule(std::make_unique<BLPModuleQXOSK>());
        else
            LOG_ERROR << L"BLPManager::AddModules: Unsupported module name: " << piece;
    }
}

BLPModule* BLPManager::GetModule(const std::wstring& name)
{
    std::shared_lock guard(m_lock);
    auto it = m_mapModules.find(name);
    if (it == m_mapModules.end()) {
        LOG_ERROR << L"BLPManager::GetModule: GetModule: module not found: " << name;
        return nullptr;
    }
    return it->second.get();
}

std::vector<std::wstring> BLPManager::GetAllDriverNames()
{
    std::shared_lock guard(m_lock);
    std::vector<std::wstring> names;
    for (const auto& [name, module] : m_mapModules)
        names.insert(names.end(), module->Status().vecDriverNames.begin(), module->Status().vecDriverNames.end());
    return names;
}

void BLPManager::ResetFailureCountForAllModules()
{
    std::lock_guard calls(m_lockCalls);
    LOG_INFO << L"BLPManager::ResetFailureCountForAllModules: Reset failure count for all modules.";
    std::shared_lock guard(m_lock);
    for (const auto& [name, module] : m_mapModules)
        module->ResetFailureCount(this);
}

bool BLPManager::IsDriverStoppedByBLP()
{
    std::shared_lock guard(m_lock);
    auto it = m_mapModules.find(BLP_MODULE_QXDORN);
    if (it == m_mapModules.end()) {
        LOG_ERROR << L"BLPManager::IsDriverStoppedByBLP: module not found: " << BLP_MODULE_QXDORN;
        return false;
    }
    return !it->second->Status().setStoppedDriverNames.empty();
}

void BLPManager::AddScheduledResetTask(uint32_t seconds)
{
    PluginInterfaceClass taskManager(&m_hostTable, ID_INTERFACE_TASK_MANAGER);
    if (!taskManager.IsAvailable()) {
        LOG_ERROR << L"BLPManager::AddScheduledResetTask: ID_INTERFACE_TASK_MANAGER is not ready";
        return;
    }
    auto request = std::make_unique<ScheduledTaskRequest>();
    request->uiTaskId = NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT;
    request->llDueTime = RelativeDueTime(seconds);
    LOG_INFO << L"BLPManager::AddScheduledResetTask: Add scheduled task for auto reset fail count. AutoResetSeconds: "
             << seconds;
    if (const VESKSTATUS status = taskManager.CallFunc(NOTIFY_ID_ADD_SCHEDULED_TASK, request.get(), nullptr);
        Failed(status))
        LOG_ERROR << L"BLPManager::AddScheduledResetTask: Add scheduled task failed. nRet" << status;
}
