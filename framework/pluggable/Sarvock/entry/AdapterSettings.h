#pragma once
// The adapter's settings: one table, in the order the load queries them, that
// the configuration load and the configuration change both read. A row names
// the setting's configuration id, its type, the default of a load that finds
// no member to start from, and whether a change re-applies it.
//
// AdapterSettingValues holds one value and one status per row for one load or
// one change; it lives on the caller's stack and is used by one thread.
#include <array>
#include <cstdint>
#include <string>

#include "VeskConfig.h"
#include "VeskStatus.h"

class ConfigHelper;

enum class SettingType : uint8_t { Bool, UInt32, WString };

// Row indices, in table order (the table's number is the index + 1).
enum AdapterSetting : uint8_t {
    SETTING_TRUSTED_PROC_LIST,
    SETTING_SKIPPED_PROC_LIST,
    SETTING_MSI_SKIP_EXT_LIST,
    SETTING_NON_MSI_SKIP_LIST,
    SETTING_INSTALLER_BLACKLIST,
    SETTING_INSTALLER_CMDLINE_ARGS,
    SETTING_NON_MSI_SKIP_GN_LIST,
    SETTING_CHILD_MSI_SIZE_THRESHOLD,
    SETTING_THREAD_POOL,
    SETTING_QUEUE_LIMITED_SIZE,
    SETTING_INCLUSION_FILE_PATH,
    SETTING_INCLUSION_FOLDER,
    SETTING_INCLUSION_FILE_EXTENSION,
    SETTING_INCLUSION_FILE_NAME,
    SETTING_KEFP_DATA_SET,
    SETTING_KEF_DATA_SET,
    SETTING_RANSOMWARE_KEYSTROKE_EVENT,
    SETTING_BYPASS_REMOTE_PROCESS_NOTIFICATION,
    SETTING_ANTI_EXPLOIT_FIRST,
    SETTING_ANTI_EXPLOIT_SECOND,
    SETTING_FILE_COPY_MONITOR,
    SETTING_DUMP_EXPLOIT_PROCESS,
    SETTING_COPY_HIT_COUNTS,
    SETTING_COPY_HIT_DURATION,
    SETTING_SYSTEM_STATE_MONITOR,
    SETTING_SYSTEM_STATE_PERIOD,
    SETTING_SYSTEM_STATE_LONGEST_BUSY,
    SETTING_SUSPICIOUS_EVENT,
    SETTING_SUSPICIOUS_FILELESS_EVENT,
    SETTING_DISABLE_DORN_EVENT_LIST,
    SETTING_DISABLE_INTEGRATION_EVENTS,
    SETTING_OPEN_DOC_INTERVAL,
    SETTING_OPEN_DOC_APP_PATHS,
    SETTING_USE_RCM_OPLOCK_API,
    SETTING_ENABLE_RCM_FUNCTION,
    SETTING_ENABLE_AMSI_LOG,
    SETTING_REG_AMSI_PROVIDER,
    SETTING_DROP_WSL_EVENT,
    SETTING_INSTALLER_KERNEL_EXCLUSION,
    SETTING_PROTECTION_BY_CFG,
    SETTING_PROTECTED_PROC_LIST,
    SETTING_CLEAN_TIMEOUT_BLOCK,
    ADAPTER_SETTING_COUNT
};

struct AdapterSettingRow {
    AdapterSetting index;
    ConfigId uiConfigId;
    SettingType type;
    uint32_t uiDefault;  // bool rows: 0 or 1; string rows: none (empty)
    bool bReappliedOnChange;
};

extern const std::array<AdapterSettingRow, ADAPTER_SETTING_COUNT> ADAPTER_SETTINGS;

// Settings that exist only as changes.
inline constexpr ConfigId CONFIG_ID_SELF_PROTECTION = 0x0FF10003;            // bool
inline constexpr ConfigId CONFIG_ID_OWN_SELF_PROTECT_FEATURES = 0x0FF70013;  // u32

struct SettingValue {
    VESKSTATUS status = VESK_E_NOT_INITIALIZED;
    bool bValue = false;
    uint32_t uiValue = 0;
    std::wstring wstrValue;

    bool Good() const noexcept { return Succeeded(status); }
};

class AdapterSettingValues {
public:
    // Every row at its default, every status 0xE0FF0001.
    AdapterSettingValues();

    SettingValue& operator[](AdapterSetting s) noexcept { return m_values[s]; }
    const SettingValue& operator[](AdapterSetting s) const noexcept { return m_values[s]; }

    // The load: one query per row, in table order, each with its value as default.
    void AddQueries(ConfigHelper& helper);
    // The change: the rows a change re-applies, looked up in the message's batch.
    // A row whose look-up fails stays absent.
    void LookUpChanged(const ConfigHelper& batch);

private:
    std::array<SettingValue, ADAPTER_SETTING_COUNT> m_values;
};
