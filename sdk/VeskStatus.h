#pragma once
// Status words of the platform. Top byte: 0x20 success, 0x60 information,
// 0xE0 failure; second byte: the component; low 16 bits: the code.
// A status is a failure when it is negative as a signed 32-bit number.
#include <cstdint>

using VESKSTATUS = uint32_t;
using QXCESTATUS = uint32_t;  // the driver helper library's own status

constexpr bool Failed(VESKSTATUS status) noexcept
{
    return static_cast<int32_t>(status) < 0;
}
constexpr bool Succeeded(VESKSTATUS status) noexcept
{
    return !Failed(status);
}

// Common (component 0xFF).
inline constexpr VESKSTATUS VESK_OK = 0x20FF0000;
inline constexpr VESKSTATUS VESK_I_PENDING_SHUTDOWN = 0x60FF0012;  // still under way
inline constexpr VESKSTATUS VESK_I_SHUTDOWN_DONE = 0x60FF0013;     // done
inline constexpr VESKSTATUS VESK_E_NOT_INITIALIZED = 0xE0FF0001;
inline constexpr VESKSTATUS VESK_E_NOT_SUPPORTED = 0xE0FF0002;  // unknown notification, refused id
inline constexpr VESKSTATUS VESK_E_INVALID_ARG = 0xE0FF0007;
inline constexpr VESKSTATUS VESK_E_NO_OBJECT = 0xE0FF0005;
inline constexpr VESKSTATUS VESK_E_VALUE_NOT_WRITTEN = 0xE0FF000C;
inline constexpr VESKSTATUS VESK_E_INTERFACE_NOT_AVAILABLE = 0xE0FF000D;
// A named event of another component could not be opened, set or reset.
inline constexpr VESKSTATUS VESK_E_NAMED_EVENT_FAILED = 0xE0FF0013;
inline constexpr VESKSTATUS VESK_E_SIGNATURE_INVALID = 0xE0FF0015;
inline constexpr VESKSTATUS VESK_E_PLUGIN_NOT_AVAILABLE = 0xE0FF000F;  // item enumeration, or no manager
// A neighbour's interface (the task manager, the white-list engine) is not there to ask.
inline constexpr VESKSTATUS VESK_E_NEIGHBOUR_NOT_READY = 0xE0FF0010;
// A neighbour or the host table is not there yet.
inline constexpr VESKSTATUS VESK_E_SYSINFO_NOT_READY = 0xE0FF0031;
// A Windows error code is wrapped as this base combined with its low 16 bits.
inline constexpr VESKSTATUS VESK_E_WIN32_BASE = 0xE0F00000;
constexpr VESKSTATUS FromWin32Error(uint32_t error) noexcept
{
    return VESK_E_WIN32_BASE | (error & 0xFFFF);
}

// This plug-in (component 0x02).
inline constexpr VESKSTATUS VESK_S_EXCLUSION_LIMIT_WRITTEN = 0x20020021;
inline constexpr VESKSTATUS VESK_E_PLUGIN_INIT_FAILED = 0xE0020001;
inline constexpr VESKSTATUS VESK_E_PLUGIN_NOT_STARTED = 0xE0020002;  // start-up has not reached its end
inline constexpr VESKSTATUS VESK_E_PLUGIN_NOT_RUNNING = 0xE0020003;  // nothing to tear down
inline constexpr VESKSTATUS VESK_E_UNREGISTER_COMMANDS = 0xE0020007;
inline constexpr VESKSTATUS VESK_E_NO_INTERFACE_OBJECT = 0xE0020008;
inline constexpr VESKSTATUS VESK_E_UNKNOWN_ONACCESS_COMMAND = 0xE002000A;
// The queues could not be made, or a driver event was not queued.
inline constexpr VESKSTATUS VESK_E_QUEUE_ALLOC_FAILED = 0xE002000B;
inline constexpr VESKSTATUS VESK_E_POOL_ALLOC_FAILED = 0xE002000C;
inline constexpr VESKSTATUS VESK_E_NO_POOL_FACADE = 0xE002000D;
inline constexpr VESKSTATUS VESK_E_NO_MANAGER_IMPL = 0xE002000F;
inline constexpr VESKSTATUS VESK_E_MANAGER_NOT_INITIALIZED = 0xE0020012;
inline constexpr VESKSTATUS VESK_E_ONACCESS_NOT_ENABLED_NOW = 0xE0020013;  // crashing, or already on
inline constexpr VESKSTATUS VESK_E_ONACCESS_NOT_ENABLED = 0xE0020014;
inline constexpr VESKSTATUS VESK_E_NO_MANAGER = 0xE0020015;
inline constexpr VESKSTATUS VESK_E_MANAGER_ALREADY_LINKED = 0xE0020016;
inline constexpr VESKSTATUS VESK_E_BAD_THREAD_POOL_SETTING = 0xE002001A;
inline constexpr VESKSTATUS VESK_E_VERDICT_BLOCK = 0xE002001D;
inline constexpr VESKSTATUS VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS = 0xE002001E;
inline constexpr VESKSTATUS VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS = 0xE002001F;
inline constexpr VESKSTATUS VESK_E_AMSI_PROVIDER_UPDATE = 0xE0020020;  // not ready, copy or registration failed

// Event verdicts (component 0x08).
inline constexpr VESKSTATUS VESK_S_EVENT_SKIPPED = 0x20080002;  // skipped, or the engine allowed
inline constexpr VESKSTATUS VESK_S_EVENT_PENDING = 0x20080003;
inline constexpr VESKSTATUS VESK_E_EVENT_DENIED = 0xE0080002;  // denied by the pool itself

// The driver helper (component 0x03). The helper library's own statuses map
// onto this component by ranges (the driver helper's status translation).
inline constexpr VESKSTATUS VESK_S_HELPER_BOUND = 0x20030000;
inline constexpr VESKSTATUS VESK_S_DRIVER_CONFIG_REQUIRED = 0x20030002;  // qxcomm.cfg must be applied
inline constexpr VESKSTATUS VESK_E_HELPER_EXPORT_MISSING = 0xE0030001;
inline constexpr VESKSTATUS VESK_E_HELPER_CALL_FAILED = 0xE0030002;  // function missing or refused
inline constexpr VESKSTATUS VESK_E_HELPER_CHECK_UNAVAILABLE = 0xE003000A;
inline constexpr VESKSTATUS VESK_E_POOL_IMPL_MISSING = 0xE003000C;  // a pool facade without its pool
inline constexpr VESKSTATUS VESK_E_HELPER_LOAD_FAILED = 0xE0030015;
inline constexpr VESKSTATUS VESK_E_HELPER_UNSUCCESSFUL = 0xE003001E;
inline constexpr VESKSTATUS VESK_E_HELPER_BUFFER_TOO_SMALL = 0xE0030031;
inline constexpr VESKSTATUS VESK_E_PROTECTED_ITEM_IS_DEFAULT = 0xE0030045;
inline constexpr VESKSTATUS VESK_E_HELPER_FILE_NOT_FOUND = 0xE0030046;
inline constexpr VESKSTATUS VESK_E_DRIVER_STOP_MODE = 0xE0030055;  // Stop Mode or unavailable
inline constexpr VESKSTATUS VESK_E_DRIVER_NEEDS_REINIT = 0xE003005C;
inline constexpr VESKSTATUS VESK_E_RCM_DISABLED = 0xE003005D;
inline constexpr VESKSTATUS VESK_E_EVENT_INVALID = 0xE0030063;  // the library no longer knows the event

// Installation (component 0x1A) and updates (0x22).
inline constexpr VESKSTATUS VESK_S_REBOOT_TO_UNINSTALL = 0x201A0002;
inline constexpr VESKSTATUS VESK_S_RESTART_TO_UPDATE_CONFIG = 0x201A0003;
inline constexpr VESKSTATUS VESK_E_REINSTALL_NEEDS_REBOOT = 0xE01A000B;
inline constexpr VESKSTATUS VESK_S_CONFIG_SET_REBOOT_REQUIRED = 0x20220020;

// The dispatcher (component 0x16).
inline constexpr VESKSTATUS VESK_S_CONFIG_BATCH_CHANGED = 0x20160004;  // a batch changed at least one setting
inline constexpr VESKSTATUS VESK_E_UNKNOWN_FUNCTION_ID = 0xE016000E;

// Message buffers and memory (component 0x19), images (0x18).
inline constexpr VESKSTATUS VESK_E_OUT_OF_MEMORY = 0xE0190016;
inline constexpr VESKSTATUS VESK_I_PATH_TOO_LONG = 0x60190003;  // a path the record cannot hold
inline constexpr VESKSTATUS VESK_E_CODEPAGE_MEASURE = 0xE019000A;
inline constexpr VESKSTATUS VESK_E_CODEPAGE_CONVERT = 0xE0190009;
inline constexpr VESKSTATUS VESK_E_OPEN_PROCESS = 0xE0190005;
inline constexpr VESKSTATUS VESK_E_REGISTRY_WRITE = 0xE018001A;
inline constexpr VESKSTATUS VESK_E_IMAGE_PATH = 0xE018001B;

// The system-information utility (component 0x32).
inline constexpr VESKSTATUS VESK_E_MORE_ENTRIES = 0xE0320003;  // the answer needs a larger array
