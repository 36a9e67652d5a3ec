#pragma once
// Function ids of the interface object's dispatcher, and the function ids this
// plug-in calls on the host's managers and other plug-ins.
#include <cstdint>

// Host notifications that reach the dispatcher.
inline constexpr uint32_t NOTIFY_ID_READY_INITIALIZE = 0x100A;
inline constexpr uint32_t NOTIFY_ID_SERIALIZE_RUNTIME_DATA = 0x1010;
inline constexpr uint32_t NOTIFY_ID_DESERIALIZE_RUNTIME_DATA = 0x1011;

// Configuration batches.
inline constexpr uint32_t NOTIFY_ID_CONFIG_BATCH_GET = 0x2011;
inline constexpr uint32_t NOTIFY_ID_CONFIG_BATCH_SET = 0x2012;
inline constexpr uint32_t NOTIFY_ID_ACCEPTED_2013 = 0x2013;
inline constexpr uint32_t NOTIFY_ID_ACCEPTED_2014 = 0x2014;
inline constexpr uint32_t NOTIFY_ID_ACCEPTED_2015 = 0x2015;
inline constexpr uint32_t NOTIFY_ID_ACCEPTED_21600001 = 0x21600001;
inline constexpr uint32_t NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE = 0x2069;

// Events, registrations, pool and tasks.
inline constexpr uint32_t NOTIFY_ID_POST_EVENT = 0x5E25;
inline constexpr uint32_t NOTIFY_ID_DISPATCH_EVENT = 0x5E27;
inline constexpr uint32_t NOTIFY_ID_ADD_REGISTERED_PID = 0x5E35;
inline constexpr uint32_t NOTIFY_ID_REMOVE_REGISTERED_PID = 0x5E36;
inline constexpr uint32_t NOTIFY_ID_REFUSED_5E37 = 0x5E37;
inline constexpr uint32_t NOTIFY_ID_PEM_PROCESS_TERMINATED = 0x5E3A;
inline constexpr uint32_t NOTIFY_ID_REGISTER_RAW_EVENTS = 0x5E3F;
inline constexpr uint32_t NOTIFY_ID_UNREGISTER_RAW_EVENTS = 0x5E40;
inline constexpr uint32_t NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION = 0x5E41;
inline constexpr uint32_t NOTIFY_ID_QUERY_THREAD_POOL_STARTED = 0x5E43;
inline constexpr uint32_t NOTIFY_ID_TASK_CHECK_SYSTEM_STATE = 0x5E47;
inline constexpr uint32_t NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION = 0x5E48;
inline constexpr uint32_t NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE = 0x5E49;
inline constexpr uint32_t NOTIFY_ID_UPDATE_THREAD_CONTEXT = 0x5E4B;
inline constexpr uint32_t NOTIFY_ID_GET_THREAD_CONTEXT = 0x5E4C;
inline constexpr uint32_t NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT = 0x5E4D;

// On-access hooking and the driver road.
inline constexpr uint32_t NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK = 0xACA4;
inline constexpr uint32_t NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK = 0xACA5;
inline constexpr uint32_t NOTIFY_ID_SET_EVENT_SEND_CONFIG = 0xACA6;
inline constexpr uint32_t NOTIFY_ID_SYSTEM_EVENT = 0xACA7;
inline constexpr uint32_t NOTIFY_ID_QUERY_FUNC_INTERFACE = 0xACA8;
inline constexpr uint32_t NOTIFY_ID_REPLY_EVENT_REPORT = 0xACA9;
inline constexpr uint32_t NOTIFY_ID_ENABLE_EVENT_DESCRIPTION_LOG = 0xACAC;
inline constexpr uint32_t NOTIFY_ID_DISABLE_EVENT_DESCRIPTION_LOG = 0xACAD;
inline constexpr uint32_t NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID = 0xACAE;
inline constexpr uint32_t NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID_EX = 0xACAF;
inline constexpr uint32_t NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID = 0xACB0;
inline constexpr uint32_t NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID_EX = 0xACB1;
inline constexpr uint32_t NOTIFY_ID_ON_ACCESS_NOTHING_ACB2 = 0xACB2;
inline constexpr uint32_t NOTIFY_ID_SHUTDOWN_SYSTEM_HOOK = 0xACB3;
inline constexpr uint32_t NOTIFY_ID_ADD_PROTECTED_ITEMS = 0xACB4;
inline constexpr uint32_t NOTIFY_ID_REMOVE_PROTECTED_ITEMS = 0xACB5;

// Requests other plug-ins pass through to the driver helper, the pool, the
// metrics, the crash-loop prevention and the AMSI provider.
inline constexpr uint32_t NOTIFY_ID_BACKUP_READ_FILE = 0xACBD;
inline constexpr uint32_t NOTIFY_ID_GET_PROCESS_FORENSIC_DATA = 0xACBE;
inline constexpr uint32_t NOTIFY_ID_ADC_SET_EXT_INCLUSION = 0xACBF;
inline constexpr uint32_t NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION = 0xACC0;
inline constexpr uint32_t NOTIFY_ID_ADD_DENY_LIST_ENTRY = 0xACC1;
inline constexpr uint32_t NOTIFY_ID_REMOVE_DENY_LIST_ENTRY = 0xACC2;
inline constexpr uint32_t NOTIFY_ID_CLEAR_DENY_LIST_ENTRIES = 0xACC3;
inline constexpr uint32_t NOTIFY_ID_SET_DRIVER_DATA_ACC4 = 0xACC4;
inline constexpr uint32_t CMD_COPY_RCM_DATA = 0x200005;
inline constexpr uint32_t CMD_COPY_RCM_DATA_ALT = 0x200006;
inline constexpr uint32_t CMD_CHECK_NON_SHARED_PATH = 0x200007;
inline constexpr uint32_t CMD_IS_NON_MSI_INSTALLER_CANDIDATE = 0x200008;
inline constexpr uint32_t CMD_EXECUTE_DRIVER_COMMAND = 0x20000F;
inline constexpr uint32_t CMD_GET_TOP_BUSY_PROCESSES = 0x210000;
inline constexpr uint32_t CMD_SET_AMSI_EXCLUDE_APPNAME = 0x220000;
inline constexpr uint32_t CMD_SET_PROCESS_EXCLUSION_LIMIT = 0x220001;
inline constexpr uint32_t CMD_GET_ADAPTER_METRICS = 0x21800002;
inline constexpr uint32_t CMD_RESET_BLP_FAILURE_COUNT = 0x21800003;
inline constexpr uint32_t CMD_GET_BLP_DRIVERS_STATUS = 0x21800004;
inline constexpr uint32_t CMD_GET_BLP_DRIVERS_STATUS_FAST = 0x21800005;
inline constexpr uint32_t CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT = 0x21800006;

// Calls on the host's managers.
inline constexpr uint32_t NOTIFY_ID_REGISTER_COMMAND_IDS = 14099;
// The command manager: a registered process ended (input: its u32 id).
inline constexpr uint32_t CMD_MGR_REGISTERED_PROCESS_ENDED = 14109;
inline constexpr uint32_t NOTIFY_ID_UNREGISTER_COMMAND_IDS = 14100;
inline constexpr uint32_t NOTIFY_ID_REGISTER_EVENTS = 24099;
inline constexpr uint32_t NOTIFY_ID_UNREGISTER_EVENTS = 24100;
inline constexpr uint32_t NOTIFY_ID_REGISTER_TASK_HANDLER = 34097;
inline constexpr uint32_t NOTIFY_ID_UNREGISTER_TASK_HANDLER = 34098;
// System information: resume the processes the pool suspended.
inline constexpr uint32_t SYSINFO_CMD_RESUME_MONITORED_PROCESSES = 0x23201002;
// After a resume from suspend: the system information's and the exception
// list's refreshes, sent without input or output.
inline constexpr uint32_t SYSINFO_CMD_REFRESH_AFTER_RESUME = 0x23200022;
inline constexpr uint32_t EXCEPTION_CMD_REFRESH_AFTER_RESUME = 0x2E600004;

// Events this plug-in subscribes to or posts.
inline constexpr uint32_t VESK_EVENT_ID_CONFIG_CHANGE = 0x40016002;
inline constexpr uint32_t VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED = 0x500E6001;
inline constexpr uint32_t VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED = 0x500E6002;
inline constexpr uint32_t VESK_EVENT_ID_EXCEPTION_PATTERN_RELOADED = 0x500E6003;
// Posted when on-access hooking is switched off without keeping the scan cache.
inline constexpr uint32_t VESK_EVENT_ID_RTS_CACHE_DROPPED = 0x5002D000;
inline constexpr uint32_t VESK_EVENT_ID_RTS_OFF = 0x30028001;

// Driver configuration ids.
inline constexpr uint32_t DRIVER_CONFIG_CLEAR_LIST = 0x1222000A;
inline constexpr uint32_t DRIVER_CONFIG_ADD_EXCLUDED_PID = 0x12210001;
inline constexpr uint32_t DRIVER_CONFIG_REMOVE_EXCLUDED_PID = 0x12210002;
inline constexpr uint32_t DRIVER_CONFIG_ADD_EXCLUDED_PID_TYPES = 0x12210005;
inline constexpr uint32_t DRIVER_CONFIG_REMOVE_EXCLUDED_PID_TYPES = 0x12210006;
inline constexpr uint32_t DRIVER_CONFIG_DRIVER_DATA = 0x1227000C;
