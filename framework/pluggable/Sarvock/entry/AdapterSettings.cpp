#include "AdapterSettings.h"

#include "ConfigHelper.h"

namespace {

using T = SettingType;
constexpr bool kChange = true;
constexpr bool kNextStart = false;

}  // namespace

// Defaults of the rows that the load seeds from the interface object's members
// (1 to 3, 9, 10) are overwritten before the queries are added.
constexpr std::array<AdapterSettingRow, ADAPTER_SETTING_COUNT> ADAPTER_SETTINGS = {{
    {SETTING_TRUSTED_PROC_LIST, 0x02820008, T::WString, 0, kChange},
    {SETTING_SKIPPED_PROC_LIST, 0x02820009, T::WString, 0, kChange},
    {SETTING_MSI_SKIP_EXT_LIST, 0x0282000A, T::WString, 0, kChange},
    {SETTING_NON_MSI_SKIP_LIST, 0x0282001C, T::WString, 0, kChange},
    {SETTING_INSTALLER_BLACKLIST, 0x0282001E, T::WString, 0, kChange},
    {SETTING_INSTALLER_CMDLINE_ARGS, 0x0282001F, T::WString, 0, kNextStart},
    {SETTING_NON_MSI_SKIP_GN_LIST, 0x0282001D, T::WString, 0, kChange},
    {SETTING_CHILD_MSI_SIZE_THRESHOLD, 0x02870024, T::UInt32, 0, kNextStart},
    {SETTING_THREAD_POOL, 0x0282000C, T::WString, 0, kChange},
    {SETTING_QUEUE_LIMITED_SIZE, 0x02870010, T::UInt32, 2500, kChange},
    {SETTING_INCLUSION_FILE_PATH, 0x02820014, T::WString, 0, kChange},
    {SETTING_INCLUSION_FOLDER, 0x02820015, T::WString, 0, kChange},
    {SETTING_INCLUSION_FILE_EXTENSION, 0x02820016, T::WString, 0, kChange},
    {SETTING_INCLUSION_FILE_NAME, 0x02820017, T::WString, 0, kChange},
    {SETTING_KEFP_DATA_SET, 0x0E620004, T::WString, 0, kChange},
    {SETTING_KEF_DATA_SET, 0x0E620005, T::WString, 0, kChange},
    {SETTING_RANSOMWARE_KEYSTROKE_EVENT, 0x00210003, T::Bool, 0, kChange},
    {SETTING_BYPASS_REMOTE_PROCESS_NOTIFICATION, 0x05710003, T::Bool, 0, kChange},
    {SETTING_ANTI_EXPLOIT_FIRST, 0x00210004, T::Bool, 0, kChange},
    {SETTING_ANTI_EXPLOIT_SECOND, 0x00210005, T::Bool, 0, kChange},
    {SETTING_FILE_COPY_MONITOR, 0x02A10004, T::Bool, 0, kChange},
    {SETTING_DUMP_EXPLOIT_PROCESS, 0x05710002, T::Bool, 0, kChange},
    {SETTING_COPY_HIT_COUNTS, 0x02A70009, T::UInt32, 0, kNextStart},
    {SETTING_COPY_HIT_DURATION, 0x02A7000A, T::UInt32, 0, kNextStart},
    {SETTING_SYSTEM_STATE_MONITOR, 0x02A10005, T::Bool, 0, kNextStart},
    {SETTING_SYSTEM_STATE_PERIOD, 0x02A7000B, T::UInt32, 0, kNextStart},
    {SETTING_SYSTEM_STATE_LONGEST_BUSY, 0x02A7000C, T::UInt32, 0, kNextStart},
    {SETTING_SUSPICIOUS_EVENT, 0x00210006, T::Bool, 0, kChange},
    {SETTING_SUSPICIOUS_FILELESS_EVENT, 0x0021000B, T::Bool, 0, kChange},
    {SETTING_DISABLE_DORN_EVENT_LIST, 0x00220001, T::WString, 0, kChange},
    {SETTING_DISABLE_INTEGRATION_EVENTS, 0x00220002, T::WString, 0, kChange},
    {SETTING_OPEN_DOC_INTERVAL, 0x02A70014, T::UInt32, 14, kNextStart},
    {SETTING_OPEN_DOC_APP_PATHS, 0x02A20002, T::WString, 0, kNextStart},
    {SETTING_USE_RCM_OPLOCK_API, 0x02810018, T::Bool, 1, kChange},
    {SETTING_ENABLE_RCM_FUNCTION, 0x0021000C, T::Bool, 1, kChange},
    {SETTING_ENABLE_AMSI_LOG, 0x0021000D, T::Bool, 0, kChange},
    {SETTING_REG_AMSI_PROVIDER, 0x0021000E, T::Bool, 1, kChange},
    {SETTING_DROP_WSL_EVENT, 0x0021000F, T::Bool, 0, kNextStart},
    {SETTING_INSTALLER_KERNEL_EXCLUSION, 0x05710004, T::Bool, 1, kChange},
    {SETTING_PROTECTION_BY_CFG, 0x05710006, T::Bool, 0, kChange},
    {SETTING_PROTECTED_PROC_LIST, 0x05720005, T::WString, 0, kChange},
    {SETTING_CLEAN_TIMEOUT_BLOCK, 0x05710007, T::Bool, 0, kChange},
}};

static_assert(
    [] {
        for (size_t i = 0; i < ADAPTER_SETTINGS.size(); ++i)
            if (ADAPTER_SETTINGS[i].index != i)
                return false;
        return true;
    }(),
    "a row's index is its place in the table");

AdapterSettingValues::AdapterSettingValues()
{
    for (const AdapterSettingRow& row : ADAPTER_SETTINGS) {
        m_values[row.index].bValue = row.uiDefault != 0;
        m_values[row.index].uiValue = row.uiDefault;
    }
}

void AdapterSettingValues::AddQueries(ConfigHelper& helper)
{
    for (const AdapterSettingRow& row : ADAPTER_SETTINGS) {
        SettingValue& v = m_values[row.index];
        switch (row.type) {
            case SettingType::Bool:
                helper.AddConfigItemBool(row.uiConfigId, &v.bValue, &v.status);
                break;
            case SettingType::UInt32:
                helper.AddConfigItemUInt32(row.uiConfigId, &v.uiValue, &v.status);
                break;
            case SettingType::WString:
                helper.AddConfigItemWstr(row.uiConfigId, &v.wstrValue, &v.status);
                break;
        }
    }
}

void AdapterSettingValues::LookUpChanged(const ConfigHelper& batch)
{
    for (const AdapterSettingRow& row : ADAPTER_SETTINGS) {
        if (!row.bReappliedOnChange)
            continue;
        SettingValue& v = m_values[row.index];
        switch (row.type) {
            case SettingType::Bool:
                v.status = batch.GetConfigValue(row.uiConfigId, v.bValue);
                break;
            case SettingType::UInt32:
                v.status = batch.GetConfigValue(row.uiConfigId, v.uiValue);
                break;
            case SettingType::WString:
                v.status = batch.GetConfigValue(row.uiConfigId, v.wstrValue);
                break;
        }
    }
}
