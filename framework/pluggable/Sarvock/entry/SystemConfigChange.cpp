// The configuration change: the settings a change message names are applied
// again through the load's operations. Two settings exist only here (the
// self-protection switch and the feature mask); ten of the load's wait for the
// next start (their rows say so); the event-type switches and the disabled
// driver-event list are re-applied so that the driver ends consistent.
// The interface object's lines name it as their source, whichever of its files wrote them.
#define VESK_SOURCE_FILE L"SystemAdapterInterface"
#include <memory>

#include <windows.h>

#include "AdapterSettings.h"
#include "ConfigHelper.h"
#include "LogLine.h"
#include "StringUtils.h"
#include "SystemAdapterInterface.h"
#include "UniqueHandle.h"

using NS_StringUtils::LowerAsciiLetters;

VESKSTATUS ApplyDriverLists(CDriverListSender& sender, const AdapterSettingValues& v, VESKSTATUS result, bool bChange);

namespace {

// Belongs to another component of the platform: only opened, set or reset here.
constexpr wchar_t kExitingEventName[] = L"{VESK}-X1--I00493T-{F832450U-543420039}";

// One setting read from the repository, for a switch or list the message lacks.
template <typename T>
VESKSTATUS ReRead(PluginInterfaceOrganizer* host, AdapterSetting setting, T& value)
{
    VESKSTATUS status = VESK_OK;
    ConfigHelper helper(host, &status);
    if (Failed(status))
        return status;
    VESKSTATUS itemStatus = VESK_E_NOT_INITIALIZED;
    if constexpr (std::is_same_v<T, bool>)
        helper.AddConfigItemBool(ADAPTER_SETTINGS[setting].uiConfigId, &value, &itemStatus);
    else
        helper.AddConfigItemWstr(ADAPTER_SETTINGS[setting].uiConfigId, &value, &itemStatus);
    status = helper.Execute();
    return Failed(status) ? status : itemStatus;
}

}  // namespace

VESKSTATUS ISystemAdapterInterface::ChangeSelfProtection(const ConfigHelper& batch)
{
    const CConfigBatchCommands* commands = batch.Batch();
    if (!commands || !commands->FindCommand(CONFIG_ID_SELF_PROTECTION))
        return VESK_E_INVALID_ARG;
    bool bEnable = true;
    if (const VESKSTATUS status = batch.GetConfigValue(CONFIG_ID_SELF_PROTECTION, bEnable); Failed(status))
        return status;

    if (IPoolSettingsPort* pool = PoolSettings())
        pool->UpdateIFEORegistry(bEnable);
    const unique_event exiting(OpenEventW(EVENT_ALL_ACCESS, FALSE, kExitingEventName));
    const bool bDone = exiting && (bEnable ? ResetEvent(exiting.get()) : SetEvent(exiting.get()));
    if (!bDone) {
        LOG_FORMAT(LOG_LEVEL_INFO, bEnable ? L"Reset Exiting event failed" : L"Set Exiting event failed");
        return VESK_E_NAMED_EVENT_FAILED;
    }
    return VESK_OK;
}

void ISystemAdapterInterface::ChangeEventTypeSwitches(const AdapterSettingValues& v)
{
    SettingValue first = v[SETTING_ANTI_EXPLOIT_FIRST];
    SettingValue second = v[SETTING_ANTI_EXPLOIT_SECOND];
    // One of the pair named: the other comes from the repository.
    if (first.Good() != second.Good()) {
        SettingValue& missing = first.Good() ? second : first;
        missing.bValue = false;
        missing.status = ReRead(m_pPluginOrg, first.Good() ? SETTING_ANTI_EXPLOIT_SECOND : SETTING_ANTI_EXPLOIT_FIRST,
                                missing.bValue);
    }
    const bool bPairKnown = first.Good() && second.Good();
    if (bPairKnown) {
        m_config.m_bEnableAntiExploitEvent = first.bValue && second.bValue;
        // Off is told after the list below.
        if (m_config.m_bEnableAntiExploitEvent)
            m_eventTypes.EnableAntiExploitEvent(true);
    }
    if (v[SETTING_SUSPICIOUS_EVENT].Good()) {
        m_config.m_bEnableSuspiciousEvent = v[SETTING_SUSPICIOUS_EVENT].bValue;
        if (m_config.m_bEnableSuspiciousEvent)
            m_eventTypes.EnableSuspiciousEvent(true);
    }
    if (v[SETTING_SUSPICIOUS_FILELESS_EVENT].Good()) {
        m_config.m_bEnableSuspiciousFilelessEvent = v[SETTING_SUSPICIOUS_FILELESS_EVENT].bValue;
        if (m_config.m_bEnableSuspiciousFilelessEvent)
            m_eventTypes.EnableSuspiciousFilelessEvent(true);
    }

    const bool bSwitchChanged =
        bPairKnown || v[SETTING_SUSPICIOUS_EVENT].Good() || v[SETTING_SUSPICIOUS_FILELESS_EVENT].Good();
    const bool bListNamed = v[SETTING_DISABLE_DORN_EVENT_LIST].Good();
    if (bListNamed) {
        m_eventTypes.DisableDornEventInList(v[SETTING_DISABLE_DORN_EVENT_LIST].wstrValue);
    } else if (bSwitchChanged) {
        std::wstring list;
        const VESKSTATUS status = ReRead(m_pPluginOrg, SETTING_DISABLE_DORN_EVENT_LIST, list);
        LOG_INFO << L"Query VESK_CFG_BRASK_ADPT_DISABLE_DORN_EVENT nCfgDisableDornEventList : " << status
                 << L", wstrDisableDornEventList : " << list;
        if (Succeeded(status))
            m_eventTypes.DisableDornEventInList(list);
    }
    // Re-applying the list sends every type it dropped as on: the groups whose
    // switch is off are sent as off again.
    if (bListNamed || bSwitchChanged) {
        if (!m_config.m_bEnableAntiExploitEvent)
            m_eventTypes.EnableAntiExploitEvent(false);
        if (!m_config.m_bEnableSuspiciousEvent)
            m_eventTypes.EnableSuspiciousEvent(false);
        if (!m_config.m_bEnableSuspiciousFilelessEvent)
            m_eventTypes.EnableSuspiciousFilelessEvent(false);
    }
}

VESKSTATUS ISystemAdapterInterface::SystemConfigChange(const VESK_DataHandleWrapper& message)
{
    // A kept change holds its own reference to the message.
    auto kept = std::make_shared<VESK_DataHandleWrapper>(&message.Handle());
    auto result = std::make_shared<VESKSTATUS>(VESK_OK);
    if (!m_configTurn.RunOrKeep([this, kept, result] { *result = ApplySystemConfigChange(*kept); }))
        LOG_INFO << L"ISystemAdapterInterface::SystemConfigChange: applied after the running configuration step";
    return *result;
}

VESKSTATUS ISystemAdapterInterface::ApplySystemConfigChange(const VESK_DataHandleWrapper& message)
{
    VESKSTATUS batchStatus = VESK_OK;
    const ConfigHelper batch(message, &batchStatus);
    AdapterSettingValues v;
    IPoolSettingsPort* pool = PoolSettings();
    VESKSTATUS result = VESK_E_OUT_OF_MEMORY;
    if (Succeeded(batchStatus) && batch.Batch()) {
        v.LookUpChanged(batch);
        result = ChangeSelfProtection(batch);

        if (uint32_t features = 0; Succeeded(batch.GetConfigValue(CONFIG_ID_OWN_SELF_PROTECT_FEATURES, features))) {
            if (pool)
                pool->SetVeskOwnSelfProtectFeatures(features);
            LOG_INFO << L"ISystemAdapterInterface::SystemConfigChange: SetVeskOwnSelfProtectFeatures = " << features;
        }

        bool bListsChanged = false;
        for (const auto& [setting, member] : {std::pair{SETTING_TRUSTED_PROC_LIST, &m_config.m_wstrTrustedProcList},
                                              std::pair{SETTING_SKIPPED_PROC_LIST, &m_config.m_wstrSkippedProcList},
                                              std::pair{SETTING_MSI_SKIP_EXT_LIST, &m_config.m_wstrMsiSkipExtList}}) {
            if (v[setting].Good()) {
                *member = v[setting].wstrValue;
                bListsChanged = true;
            }
        }

        if (pool) {
            if (v[SETTING_NON_MSI_SKIP_LIST].Good() && v[SETTING_NON_MSI_SKIP_GN_LIST].Good())
                pool->SetNonMsiInstallerSkipList(LowerAsciiLetters(v[SETTING_NON_MSI_SKIP_LIST].wstrValue),
                                                 LowerAsciiLetters(v[SETTING_NON_MSI_SKIP_GN_LIST].wstrValue));
            if (v[SETTING_INSTALLER_BLACKLIST].Good()) {
                LOG_INFO << L"Extended Installer BlackList: " << v[SETTING_INSTALLER_BLACKLIST].wstrValue;
                pool->SetNonMsiInstallerBlacklist(LowerAsciiLetters(v[SETTING_INSTALLER_BLACKLIST].wstrValue));
            }
            // Unlike the load, an empty thread-pool setting is passed on.
            if (v[SETTING_THREAD_POOL].Good()) {
                m_config.m_wstrThreadPoolSetting = v[SETTING_THREAD_POOL].wstrValue;
                LOG_INFO << L"Thread pool setting contains '" << m_config.m_wstrThreadPoolSetting << L"'";
                pool->ApplyThreadPoolSetting(m_config.m_wstrThreadPoolSetting);
            }
            if (v[SETTING_QUEUE_LIMITED_SIZE].Good()) {
                m_config.m_uiResourceQueueLimitedSize = v[SETTING_QUEUE_LIMITED_SIZE].uiValue;
                LOG_INFO << L"Resource queue limited size is " << m_config.m_uiResourceQueueLimitedSize;
                pool->CreateResourceTypeQueue(m_config.m_uiResourceQueueLimitedSize);
            }
        }

        ApplyDriverLists(m_driverLists, v, VESK_OK, true);

        if (pool && v[SETTING_RANSOMWARE_KEYSTROKE_EVENT].Good()) {
            LOG_INFO << L"Enable Ransomware Keystroke Event: " << v[SETTING_RANSOMWARE_KEYSTROKE_EVENT].bValue;
            pool->SetEnableRansomwareKeystrokeEvent(v[SETTING_RANSOMWARE_KEYSTROKE_EVENT].bValue);
        }
        if (pool) {
            // The lists are rebuilt only while self-protection is on (or not named).
            bool bSelfProtection = true;
            batch.GetConfigValue(CONFIG_ID_SELF_PROTECTION, bSelfProtection);
            if (bSelfProtection && bListsChanged) {
                pool->SetPredefinedProcessLists(m_config.m_wstrTrustedProcList, m_config.m_wstrSkippedProcList,
                                                m_config.m_wstrMsiSkipExtList);
                pool->BuildTrustedAndSkippedProcesses();
            }
            if (v[SETTING_BYPASS_REMOTE_PROCESS_NOTIFICATION].Good())
                pool->SetBypassProcessNotificationFromRemote(v[SETTING_BYPASS_REMOTE_PROCESS_NOTIFICATION].bValue);
        }

        ChangeEventTypeSwitches(v);

        if (pool && v[SETTING_DISABLE_INTEGRATION_EVENTS].Good())
            pool->DisableDornIntegrationEvent(v[SETTING_DISABLE_INTEGRATION_EVENTS].wstrValue);
        if (v[SETTING_FILE_COPY_MONITOR].Good()) {
            m_config.m_bEnableFileCopyMonitor = v[SETTING_FILE_COPY_MONITOR].bValue;
            LOG_INFO << L"ISystemAdapterInterface::SystemConfigChange: File Copy Monitor enable: "
                     << m_config.m_bEnableFileCopyMonitor;
            if (pool) {
                LOG_INFO << L"Enable File Copy Monitor: " << m_config.m_bEnableFileCopyMonitor;
                pool->SetEnableFileCopyMonitor(m_config.m_bEnableFileCopyMonitor);
            }
        }
        if (pool && v[SETTING_DUMP_EXPLOIT_PROCESS].Good()) {
            LOG_INFO << L"Enable Dump Exploit Process: " << v[SETTING_DUMP_EXPLOIT_PROCESS].bValue;
            pool->SetDumpExploitProcess(v[SETTING_DUMP_EXPLOIT_PROCESS].bValue);
        }

        if (v[SETTING_USE_RCM_OPLOCK_API].Good() && m_pSysEvtHelper) {
            LOG_INFO << L" UseRcmOplockAPI = " << v[SETTING_USE_RCM_OPLOCK_API].bValue;
            m_pSysEvtHelper->SetUseRcmOplockAPI(v[SETTING_USE_RCM_OPLOCK_API].bValue);
        }
        ApplyRcmAndAmsiSwitches(v);
        if (pool && v[SETTING_CLEAN_TIMEOUT_BLOCK].Good()) {
            LOG_INFO << L" bEnableCleanTimeoutBlock = " << v[SETTING_CLEAN_TIMEOUT_BLOCK].bValue;
            pool->SetEnableCleanTimeoutBlock(v[SETTING_CLEAN_TIMEOUT_BLOCK].bValue);
        }

        if (m_pBlp)
            m_pBlp->SystemConfigChange(message);
    }

    // Runs with or without a batch: without one every look-up fails and nothing changes.
    if (pool) {
        if (v[SETTING_INSTALLER_KERNEL_EXCLUSION].Good()) {
            LOG_INFO << L"EnableInstallerKernelExclusion : " << v[SETTING_INSTALLER_KERNEL_EXCLUSION].bValue;
            pool->SetEnableInstallerKernelExclusion(v[SETTING_INSTALLER_KERNEL_EXCLUSION].bValue);
        }
        ApplyProtectedProcessConfig(v, *pool);
    }
    return result;
}
