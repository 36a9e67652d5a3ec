// The configuration load: every adapter setting in one exchange with the host's
// repository, applied in the order below before the first driver event flows.
// A setting is applied only when it was answered; what was applied before a
// failing step stays applied.
// The interface object's lines name it as their source, whichever of its files wrote them.
#define VESK_SOURCE_FILE L"SystemAdapterInterface"
#include <cstdio>
#include <memory>

#include "AdapterSettings.h"
#include "ConfigHelper.h"
#include "LogLine.h"
#include "DriverLists.h"
#include "StringUtils.h"
#include "SystemAdapterInterface.h"
#include "SystemAdapterMgr.h"
#include "UngatedLog.h"

using NS_StringUtils::LowerAsciiLetters;

namespace {

struct DriverFileList {
    AdapterSetting setting;
    const wchar_t* pwszLabel;
    VESKSTATUS (CDriverListSender::*send)(const std::wstring& list);
};

constexpr DriverFileList kDriverFileLists[] = {
    {SETTING_INCLUSION_FILE_PATH, L"Inclusion File Path: ", &CDriverListSender::SetInclusionFilePath},
    {SETTING_INCLUSION_FOLDER, L"Inclusion Folder: ", &CDriverListSender::SetInclusionFolder},
    {SETTING_INCLUSION_FILE_EXTENSION, L"Inclusion File Extension: ", &CDriverListSender::SetInclusionFileExtension},
    {SETTING_INCLUSION_FILE_NAME, L"Inclusion File Name: ", &CDriverListSender::SetInclusionFileName},
};

struct KefList {
    AdapterSetting setting;
    uint32_t uiDriverListId;
    const wchar_t* pwszLoadLabel;
    const wchar_t* pwszChangeLabel;
};

constexpr KefList kKefLists[] = {
    {SETTING_KEFP_DATA_SET, DRIVER_SET_ADD_KEFP, L"KEFP config result: ", L"KEFP change result: "},
    {SETTING_KEF_DATA_SET, DRIVER_SET_ADD_KEF, L"KEF config result: ", L"KEF change result: "},
};

constexpr uint32_t kDefaultOpenDocIntervalSec = 14;

}  // namespace

// Shared with the change (SystemConfigChange.cpp): the driver's lists of one
// pass, each when its setting is answered, cut to the list length first. The
// KEF data sets' statuses are returned, the last one that ran, or `result`
// when neither ran.
VESKSTATUS ApplyDriverLists(CDriverListSender& sender, const AdapterSettingValues& v, VESKSTATUS result, bool bChange)
{
    for (const DriverFileList& list : kDriverFileLists) {
        if (!v[list.setting].Good())
            continue;
        std::wstring value = v[list.setting].wstrValue;
        sender.LimitConfigListItems(ADAPTER_SETTINGS[list.setting].uiConfigId, value);
        const VESKSTATUS status = (sender.*list.send)(value);
        LOG_INFO << list.pwszLabel << value << (bChange ? L", asResult: " : L", asStatus: ") << status;
    }
    for (const KefList& list : kKefLists) {
        if (!v[list.setting].Good())
            continue;
        std::wstring value = v[list.setting].wstrValue;
        sender.LimitConfigListItems(ADAPTER_SETTINGS[list.setting].uiConfigId, value);
        result = sender.ApplyKefList(list.uiDriverListId, value);
        wchar_t text[64] = {};
        _snwprintf_s(text, _countof(text), _TRUNCATE, L"%s0x%x", bChange ? list.pwszChangeLabel : list.pwszLoadLabel,
                     result);
        // Once under the usual level test, then once more at level 4 whatever the level.
        LOG_INFO << text;
        WriteUngatedLine(VESK_LOG_MODULE, kUngatedLogLevel, VESK_SOURCE_FILE, __LINE__, text);
    }
    return result;
}

IPoolSettingsPort* ISystemAdapterInterface::PoolSettings() const noexcept
{
    CSystemAdapterMgr* manager = Manager();
    CSystemAdapterMgrImpl* impl = manager ? manager->Impl() : nullptr;
    return impl && impl->PoolReady() ? impl->Pool()->Settings() : nullptr;
}

void ISystemAdapterInterface::LoadEventTypeSwitches(const AdapterSettingValues& v)
{
    // Until both anti-exploit switches are answered the driver is told nothing of them.
    m_config.m_bEnableAntiExploitEvent = true;
    if (v[SETTING_ANTI_EXPLOIT_FIRST].Good() && v[SETTING_ANTI_EXPLOIT_SECOND].Good()) {
        m_config.m_bEnableAntiExploitEvent =
            v[SETTING_ANTI_EXPLOIT_FIRST].bValue && v[SETTING_ANTI_EXPLOIT_SECOND].bValue;
        m_eventTypes.EnableAntiExploitEvent(m_config.m_bEnableAntiExploitEvent);
    }
    m_config.m_bEnableSuspiciousEvent = true;
    if (v[SETTING_SUSPICIOUS_EVENT].Good()) {
        m_config.m_bEnableSuspiciousEvent = v[SETTING_SUSPICIOUS_EVENT].bValue;
        m_eventTypes.EnableSuspiciousEvent(m_config.m_bEnableSuspiciousEvent);
    }
    m_config.m_bEnableSuspiciousFilelessEvent = true;
    if (v[SETTING_SUSPICIOUS_FILELESS_EVENT].Good()) {
        m_config.m_bEnableSuspiciousFilelessEvent = v[SETTING_SUSPICIOUS_FILELESS_EVENT].bValue;
        m_eventTypes.EnableSuspiciousFilelessEvent(m_config.m_bEnableSuspiciousFilelessEvent);
    }
    if (v[SETTING_DISABLE_DORN_EVENT_LIST].Good())
        m_eventTypes.DisableDornEventInList(v[SETTING_DISABLE_DORN_EVENT_LIST].wstrValue);
    if (IPoolSettingsPort* pool = PoolSettings(); pool && v[SETTING_DISABLE_INTEGRATION_EVENTS].Good())
        pool->DisableDornIntegrationEvent(v[SETTING_DISABLE_INTEGRATION_EVENTS].wstrValue);
}

// The RCM function, the driver's AMSI log and the AMSI provider's registration:
// the same three steps, in this order, at the load and at a change.
void ISystemAdapterInterface::ApplyRcmAndAmsiSwitches(const AdapterSettingValues& v)
{
    if (v[SETTING_ENABLE_RCM_FUNCTION].Good() && m_pSysEvtHelper) {
        LOG_INFO << L" EnableRcmFunction = " << v[SETTING_ENABLE_RCM_FUNCTION].bValue;
        m_pSysEvtHelper->SetEnableRCM(v[SETTING_ENABLE_RCM_FUNCTION].bValue);
    }
    if (v[SETTING_ENABLE_AMSI_LOG].Good() && m_pSysEvtHelper) {
        LOG_INFO << L" EnableAMSILog = " << v[SETTING_ENABLE_AMSI_LOG].bValue;
        m_pSysEvtHelper->EnableAMSILog(v[SETTING_ENABLE_AMSI_LOG].bValue);
    }
    if (m_pAMSIHelper && v[SETTING_REG_AMSI_PROVIDER].Good()) {
        LOG_INFO << L" RegAMSIProvider = " << v[SETTING_REG_AMSI_PROVIDER].bValue;
        m_pAMSIHelper->SetRegisterAMSI(v[SETTING_REG_AMSI_PROVIDER].bValue);
    }
}

// The configured process protection, with the status of each value read: the
// same step at the load and at a change (a change without a batch passes the
// failed look-ups on).
void ISystemAdapterInterface::ApplyProtectedProcessConfig(const AdapterSettingValues& v, IPoolSettingsPort& pool)
{
    const ProtectedProcessSettings protection{
        v[SETTING_PROTECTION_BY_CFG].bValue, v[SETTING_PROTECTED_PROC_LIST].wstrValue,
        v[SETTING_PROTECTION_BY_CFG].status, v[SETTING_PROTECTED_PROC_LIST].status};
    LOG_INFO << L" EnableProtectionByCfg = " << protection.bEnabled << L", status = " << protection.enabledStatus;
    LOG_INFO << L" ProtectedProcList = " << protection.wstrPathList << L", status = " << protection.pathListStatus;
    pool.SetProtectionConfig(protection);
}

void ISystemAdapterInterface::LoadPoolPolicies(const AdapterSettingValues& v, IPoolSettingsPort& pool)
{
    if (v[SETTING_NON_MSI_SKIP_LIST].Good() && v[SETTING_NON_MSI_SKIP_GN_LIST].Good()) {
        LOG_INFO << L"Skipped list: " << v[SETTING_NON_MSI_SKIP_LIST].wstrValue << L"Skipped GN list: "
                 << v[SETTING_NON_MSI_SKIP_GN_LIST].wstrValue;
        pool.SetNonMsiInstallerSkipList(LowerAsciiLetters(v[SETTING_NON_MSI_SKIP_LIST].wstrValue),
                                        LowerAsciiLetters(v[SETTING_NON_MSI_SKIP_GN_LIST].wstrValue));
    }
    if (v[SETTING_INSTALLER_BLACKLIST].Good()) {
        LOG_INFO << L"Extended Installer Blacklist: " << v[SETTING_INSTALLER_BLACKLIST].wstrValue;
        pool.SetNonMsiInstallerBlacklist(LowerAsciiLetters(v[SETTING_INSTALLER_BLACKLIST].wstrValue));
    }
    if (v[SETTING_INSTALLER_CMDLINE_ARGS].Good())
        pool.SetInstallerCmdLineArgList(LowerAsciiLetters(v[SETTING_INSTALLER_CMDLINE_ARGS].wstrValue));
    if (v[SETTING_CHILD_MSI_SIZE_THRESHOLD].Good())
        pool.SetChildMsiFileSizeThreshold(v[SETTING_CHILD_MSI_SIZE_THRESHOLD].uiValue);
    if (v[SETTING_SYSTEM_STATE_MONITOR].Good() && v[SETTING_SYSTEM_STATE_MONITOR].bValue &&
        v[SETTING_SYSTEM_STATE_PERIOD].Good() && v[SETTING_SYSTEM_STATE_LONGEST_BUSY].Good())
        pool.InitializeSystemStateMonitor(v[SETTING_SYSTEM_STATE_PERIOD].uiValue,
                                          v[SETTING_SYSTEM_STATE_LONGEST_BUSY].uiValue);
    if (v[SETTING_BYPASS_REMOTE_PROCESS_NOTIFICATION].Good())
        pool.SetBypassProcessNotificationFromRemote(v[SETTING_BYPASS_REMOTE_PROCESS_NOTIFICATION].bValue);
    if (v[SETTING_OPEN_DOC_INTERVAL].Good())
        LOG_INFO << L"System Busy Open Doc Interval: " << v[SETTING_OPEN_DOC_INTERVAL].uiValue;
    if (v[SETTING_OPEN_DOC_APP_PATHS].Good()) {
        LOG_INFO << L"System Busy Open Doc App File Paths: " << v[SETTING_OPEN_DOC_APP_PATHS].wstrValue;
        const uint32_t interval =
            v[SETTING_OPEN_DOC_INTERVAL].Good() ? v[SETTING_OPEN_DOC_INTERVAL].uiValue : kDefaultOpenDocIntervalSec;
        pool.SetSystemBusyOpenDocAppImageNames(LowerAsciiLetters(v[SETTING_OPEN_DOC_APP_PATHS].wstrValue), interval);
    }
}

VESKSTATUS ISystemAdapterInterface::LoadSystemConfig()
{
    auto result = std::make_shared<VESKSTATUS>(VESK_OK);
    if (!m_configTurn.RunWhenFree([this, result] { *result = LoadSystemConfigNow(); }))
        LOG_NOTICE << L"ISystemAdapterInterface::LoadSystemConfig: runs after the configuration change";
    return *result;
}

VESKSTATUS ISystemAdapterInterface::LoadSystemConfigNow()
{
    VESKSTATUS helperStatus = VESK_OK;
    ConfigHelper helper(m_pPluginOrg, &helperStatus);
    if (Failed(helperStatus)) {
        LOG_NOTICE << L"ISystemAdapterInterface::LoadSystemConfig: Fail to init config helper nRet: " << helperStatus;
        return helperStatus;
    }
    // The crash-loop prevention reads its own settings first.
    if (m_pBlp)
        m_pBlp->LoadSystemConfig();

    AdapterSettingValues v;
    v[SETTING_TRUSTED_PROC_LIST].wstrValue = m_config.m_wstrTrustedProcList;
    v[SETTING_SKIPPED_PROC_LIST].wstrValue = m_config.m_wstrSkippedProcList;
    v[SETTING_MSI_SKIP_EXT_LIST].wstrValue = m_config.m_wstrMsiSkipExtList;
    v[SETTING_THREAD_POOL].wstrValue = m_config.m_wstrThreadPoolSetting;
    v[SETTING_QUEUE_LIMITED_SIZE].uiValue = m_config.m_uiResourceQueueLimitedSize;
    v.AddQueries(helper);
    VESKSTATUS result = helper.Execute();
    // The members take what was answered; the rest keep their values.
    if (v[SETTING_TRUSTED_PROC_LIST].Good())
        m_config.m_wstrTrustedProcList = v[SETTING_TRUSTED_PROC_LIST].wstrValue;
    if (v[SETTING_SKIPPED_PROC_LIST].Good())
        m_config.m_wstrSkippedProcList = v[SETTING_SKIPPED_PROC_LIST].wstrValue;
    if (v[SETTING_MSI_SKIP_EXT_LIST].Good())
        m_config.m_wstrMsiSkipExtList = v[SETTING_MSI_SKIP_EXT_LIST].wstrValue;
    if (v[SETTING_THREAD_POOL].Good())
        m_config.m_wstrThreadPoolSetting = v[SETTING_THREAD_POOL].wstrValue;
    if (v[SETTING_QUEUE_LIMITED_SIZE].Good())
        m_config.m_uiResourceQueueLimitedSize = v[SETTING_QUEUE_LIMITED_SIZE].uiValue;

    LoadEventTypeSwitches(v);

    if (IPoolSettingsPort* pool = PoolSettings()) {
        // An empty thread-pool setting is not applied at the load.
        if (v[SETTING_THREAD_POOL].Good() && !m_config.m_wstrThreadPoolSetting.empty()) {
            LOG_INFO << L"Thread pool setting contains '" << m_config.m_wstrThreadPoolSetting << L"'";
            pool->ApplyThreadPoolSetting(m_config.m_wstrThreadPoolSetting);
        }
        if (v[SETTING_QUEUE_LIMITED_SIZE].Good()) {
            LOG_INFO << L"Resource queue limited size to " << m_config.m_uiResourceQueueLimitedSize;
            pool->CreateResourceTypeQueue(m_config.m_uiResourceQueueLimitedSize);
        }
    }

    result = ApplyDriverLists(m_driverLists, v, result, false);

    IPoolSettingsPort* pool = PoolSettings();
    if (pool && v[SETTING_RANSOMWARE_KEYSTROKE_EVENT].Good()) {
        LOG_INFO << L"Enable Ransomware Keystroke Event: " << v[SETTING_RANSOMWARE_KEYSTROKE_EVENT].bValue;
        pool->SetEnableRansomwareKeystrokeEvent(v[SETTING_RANSOMWARE_KEYSTROKE_EVENT].bValue);
    }

    // The gate: without the three process lists, or after a failed exchange
    // or data set, nothing further is applied.
    if (!v[SETTING_TRUSTED_PROC_LIST].Good() || !v[SETTING_SKIPPED_PROC_LIST].Good() ||
        !v[SETTING_MSI_SKIP_EXT_LIST].Good() || Failed(result)) {
        LOG_NOTICE << L"ISystemAdapterInterface::LoadSystemConfig: Fail to load configuration.";
        return VESK_E_NOT_INITIALIZED;
    }

    if (!v[SETTING_FILE_COPY_MONITOR].Good() || !v[SETTING_COPY_HIT_COUNTS].Good() ||
        !v[SETTING_COPY_HIT_DURATION].Good()) {
        LOG_NOTICE << L"ISystemAdapterInterface::LoadSystemConfig: Fail to load configuration"
                   << L" nCfgEnableFileCopyMonitor: " << v[SETTING_FILE_COPY_MONITOR].status
                   << L" nCfgCopyMonitorHitCounts: " << v[SETTING_COPY_HIT_COUNTS].status
                   << L" nCfgCopyMonitorDuration: " << v[SETTING_COPY_HIT_DURATION].status << L" nRet: " << result;
        result = VESK_E_NOT_INITIALIZED;
    }
    if (v[SETTING_FILE_COPY_MONITOR].Good()) {
        m_config.m_bEnableFileCopyMonitor = v[SETTING_FILE_COPY_MONITOR].bValue;
        LOG_INFO << L"Enable File Copy Monitor: " << m_config.m_bEnableFileCopyMonitor;
        if (pool)
            pool->SetEnableFileCopyMonitor(m_config.m_bEnableFileCopyMonitor);
    }
    if (pool && v[SETTING_DUMP_EXPLOIT_PROCESS].Good())
        pool->SetDumpExploitProcess(v[SETTING_DUMP_EXPLOIT_PROCESS].bValue);
    if (pool) {
        if (v[SETTING_COPY_HIT_COUNTS].Good())
            pool->SetCopyHitCounts(v[SETTING_COPY_HIT_COUNTS].uiValue);
        if (v[SETTING_COPY_HIT_DURATION].Good())
            pool->SetCopyHitDuration(v[SETTING_COPY_HIT_DURATION].uiValue);
        pool->SetPredefinedProcessLists(m_config.m_wstrTrustedProcList, m_config.m_wstrSkippedProcList,
                                        m_config.m_wstrMsiSkipExtList);
        pool->BuildTrustedAndSkippedProcesses();
        LoadPoolPolicies(v, *pool);
    }

    if (v[SETTING_USE_RCM_OPLOCK_API].Good() && m_pSysEvtHelper) {
        m_pSysEvtHelper->SetUseRcmOplockAPI(v[SETTING_USE_RCM_OPLOCK_API].bValue);
        LOG_INFO << L"Use RCM Oplock API: " << v[SETTING_USE_RCM_OPLOCK_API].bValue;
    }
    ApplyRcmAndAmsiSwitches(v);

    if (!pool)
        return result;
    if (v[SETTING_DROP_WSL_EVENT].Good()) {
        LOG_INFO << L" DropWSLEvent = " << v[SETTING_DROP_WSL_EVENT].bValue;
        pool->SetDropWSLEvent(v[SETTING_DROP_WSL_EVENT].bValue);
    }
    if (v[SETTING_INSTALLER_KERNEL_EXCLUSION].Good()) {
        LOG_INFO << L" EnableInstallerKernelExclusion = " << v[SETTING_INSTALLER_KERNEL_EXCLUSION].bValue;
        pool->SetEnableInstallerKernelExclusion(v[SETTING_INSTALLER_KERNEL_EXCLUSION].bValue);
    }
    ApplyProtectedProcessConfig(v, *pool);
    if (v[SETTING_CLEAN_TIMEOUT_BLOCK].Good()) {
        LOG_INFO << L" EnableCleanTimeoutBlock = " << v[SETTING_CLEAN_TIMEOUT_BLOCK].bValue;
        pool->SetEnableCleanTimeoutBlock(v[SETTING_CLEAN_TIMEOUT_BLOCK].bValue);
    }
    return result;
}
