#pragma once
// The kernel event driver's helper library, QxSysEvt.dll: the shapes of its
// exports, bound by name (and the file-operation functions by ordinal), and the
// records that cross to it. The plug-in never links against it.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "EventReport.h"
#include "VeskStatus.h"

inline constexpr wchar_t QXSYSEVT_FILE_NAME[] = L"QxSysEvt.dll";

// Library statuses the plug-in tests for by value.
inline constexpr QXCESTATUS QXCE_OK = 0x20000000;
inline constexpr QXCESTATUS QXCE_E_UNSUCCESSFUL = 0xE0000001;
inline constexpr QXCESTATUS QXCE_E_BUFFER_TOO_SMALL = 0xE000000E;
inline constexpr QXCESTATUS QXCE_E_NO_MEMORY = 0xE000000D;
inline constexpr QXCESTATUS QXCE_E_FILE_NOT_FOUND = 0xE0000022;
inline constexpr QXCESTATUS QXCE_E_REINSTALL_REQUIRED = 0xE0000027;
inline constexpr QXCESTATUS QXCE_E_STOP_MODE = 0xE0000031;

// The callback's event classes.
inline constexpr uint32_t QXSYSEVT_CLASS_REPORT = 1;  // the event id follows the report's class bit
inline constexpr uint32_t QXSYSEVT_CLASS_ASK = 2;     // a second-class event

// Returns true when the plug-in took the report: it then owes one release (and,
// for a blocking report, one answer before it). On false the library keeps the
// report and the plug-in must not touch it again.
using PFN_QxSysEvtCallback = bool (*)(uint32_t eventClass, EVENT_REPORT* report);

// QXSYSEVT_SetEventSendConfig: switches the sending of one raw event type.
struct EventSendConfig {
    uint32_t uiEventType;  // the event class bit
    uint32_t uiSendMode;   // 1 send, 0 do not send
    uint32_t uiReserved;   // 0
};
static_assert(sizeof(EventSendConfig) == 12 && offsetof(EventSendConfig, uiSendMode) == 4);

// QXSYSEVT_SetEventSendConfig2: the extended record of integration events.
struct VESK_SysEventInfoEx {
    uint32_t uiId;
    uint32_t uiVersion;
    uint32_t uiFlags;
    uint32_t uiReserved;
    uint64_t ullGeneralFilter;
    uint64_t ullSpecialFilter;
};
static_assert(sizeof(VESK_SysEventInfoEx) == 32 && offsetof(VESK_SysEventInfoEx, ullGeneralFilter) == 16 &&
              offsetof(VESK_SysEventInfoEx, ullSpecialFilter) == 24);

// QXSYSEVT_ReplyEventReportEx: the verdict record; the caller owns it.
struct EventReplyRecord {
    uint32_t uiSize;     // 20
    uint32_t uiKind;     // 16
    uint32_t uiVerdict;  // the worker sends 2
    uint32_t uiReserved12;
    uint8_t reserved16[4];
};
static_assert(sizeof(EventReplyRecord) == 20 && offsetof(EventReplyRecord, uiVerdict) == 8);
inline constexpr uint32_t EVENT_REPLY_RECORD_SIZE = 20;
inline constexpr uint32_t EVENT_REPLY_RECORD_KIND = 16;

// A driver command that another plug-in sends through the plug-in unchanged.
struct SysEvtCommand {
    uint32_t Command;
    uint32_t reserved4;
    const void* pInput;
    uint64_t InputSize;
    void* pOutput;
    uint64_t* pOutputSize;  // in: the output buffer's size; out: as the library sets it
};
static_assert(sizeof(SysEvtCommand) == 40 && offsetof(SysEvtCommand, pInput) == 8 &&
              offsetof(SysEvtCommand, InputSize) == 16 && offsetof(SysEvtCommand, pOutput) == 24 &&
              offsetof(SysEvtCommand, pOutputSize) == 32);

// Add and remove requests of the deny list; the clear request is the first two bytes.
struct DenyListRequest {
    uint8_t bSendToDriver;
    uint8_t bKeepLocalCopy;
    const wchar_t* pwszEntry;
};
static_assert(sizeof(DenyListRequest) == 16 && offsetof(DenyListRequest, pwszEntry) == 8);

// Protected items, handed to the library as one flat list.
inline constexpr uint32_t PROTECTED_ITEM_PID = 1;
inline constexpr uint32_t PROTECTED_ITEM_REG_PATH = 2;
inline constexpr uint32_t PROTECTED_ITEM_FILE_PATH = 3;
inline constexpr uint32_t PROTECTED_ITEM_IMAGE_PATH = 4;

struct ProtectedItem {
    uint32_t Type;
    uint32_t reserved4;
    union {
        uint64_t Pid;  // type 1, zero-extended
        const wchar_t* pwszPath;
    };
    uint32_t PathLength;  // characters, without the terminator; 0 for type 1
    uint32_t Flags;       // 1 in every path item the plug-in builds
};
static_assert(sizeof(ProtectedItem) == 24 && offsetof(ProtectedItem, Pid) == 8 &&
              offsetof(ProtectedItem, PathLength) == 16 && offsetof(ProtectedItem, Flags) == 20);

struct ProtectedItemList {
    uint32_t Count;
    uint32_t reserved4;
    ProtectedItem Items[1];  // Count items; the list is 8 + 24 * Count bytes
};
static_assert(offsetof(ProtectedItemList, Items) == 8);
constexpr size_t ProtectedItemListSize(uint32_t count) noexcept
{
    return offsetof(ProtectedItemList, Items) + sizeof(ProtectedItem) * count;
}

// Driver command codes of QXSYSEVT_ExecuteCommand.
inline constexpr uint32_t SYS_CMD_DUMP_EXPLOIT_PROCESS = 2;
inline constexpr uint32_t SYS_CMD_QUERY_CONFIG_VERSION_INFO = 3;
inline constexpr uint32_t SYS_CMD_SET_DRIVER_CONFIG_REG = 4;
inline constexpr uint32_t SYS_CMD_TOGGLE_AMSI_LOGGING = 6;
inline constexpr uint32_t SYS_CMD_BLP_RESET_FAILURE_COUNT = 9;
inline constexpr uint32_t SYS_CMD_BLP_SET_THRESHOLD = 10;
inline constexpr uint32_t SYS_CMD_BLP_ENABLE = 11;
inline constexpr uint32_t SYS_CMD_BLP_SET_SECONDS = 12;
inline constexpr uint32_t SYS_CMD_BLP_QUERY_DRIVER_STATUS = 13;

struct ExploitDumpRequest {  // command 2
    uint64_t ProcessId;
    uint64_t ullReserved;
    const wchar_t* pwszDumpPath;
};
static_assert(sizeof(ExploitDumpRequest) == 24 && offsetof(ExploitDumpRequest, pwszDumpPath) == 16);

struct DriverConfigVersion {  // output of command 3 and the registry value DriverConfigVersion
    uint32_t auiNumber[3];
};
static_assert(sizeof(DriverConfigVersion) == 12);

struct AmsiLogRequest {  // command 6
    uint32_t uiEnable;
    uint32_t uiKind;  // 0x100
    const wchar_t* pwszLogPath;
};
static_assert(sizeof(AmsiLogRequest) == 16 && offsetof(AmsiLogRequest, pwszLogPath) == 8);
inline constexpr uint32_t AMSI_LOG_REQUEST_KIND = 0x100;

struct BlpRequest {  // commands 9 and 13 send the first word alone
    uint32_t uiOne;  // always 1
    uint32_t uiValue;
};
static_assert(sizeof(BlpRequest) == 8);

// BackupReadFile: the caller's request and result records.
struct BackupReadFileInParam {
    EVENT_REPORT_BACKUP_INFO BackupInfo;  // ulFileSize first
    uint32_t ulOffsetLow;
    uint32_t ulBytesToRead;
    uint32_t ulOutputBufferSize;
};
static_assert(sizeof(BackupReadFileInParam) == 28 && offsetof(BackupReadFileInParam, ulOffsetLow) == 16);

struct BackupReadFileOutParam {
    void* pOutputBuffer;
    uint32_t ulBytesRead;
};
static_assert(offsetof(BackupReadFileOutParam, ulBytesRead) == 8);

// Configuration ids of QXSYSEVT_SetConfigToDevice that the helper sends itself.
inline constexpr uint32_t DEVICE_CONFIG_DENY_LIST_ADD = 0x12220008;
inline constexpr uint32_t DEVICE_CONFIG_DENY_LIST_REMOVE = 0x12220009;
inline constexpr uint32_t DEVICE_CONFIG_DENY_LIST_CLEAR = 0x1222000A;

inline constexpr uint32_t QXSYSEVT_INITIALIZE_VERSION = 0x10003;

// The named exports, in binding order.
using PFN_QXSYSEVT_DeInitialize = QXCESTATUS (*)();
using PFN_QXSYSEVT_ReplyEventReport = QXCESTATUS (*)(EVENT_REPORT* report, uint32_t answer);
using PFN_QXSYSEVT_ReferenceEventReport = QXCESTATUS (*)(EVENT_REPORT* report);
using PFN_QXSYSEVT_ReleaseEventReport = QXCESTATUS (*)(EVENT_REPORT* report);
using PFN_QXSYSEVT_QueryFuncInterface = QXCESTATUS (*)(uint64_t first, uint64_t second);
using PFN_QXSYSEVT_RegisterCallbackFunction = QXCESTATUS (*)(uint32_t kind, PFN_QxSysEvtCallback callback);
using PFN_QXSYSEVT_UnRegisterCallbackFunction = QXCESTATUS (*)(uint32_t kind);
using PFN_QXSYSEVT_SetEventSendConfig = QXCESTATUS (*)(const EventSendConfig* config);
using PFN_QXSYSEVT_GetEventSendConfig = QXCESTATUS (*)(EventSendConfig* config);
using PFN_QXSYSEVT_SetConfigToDevice = QXCESTATUS (*)(uint32_t id, void* data);
using PFN_QXSYSEVT_StartExecute = QXCESTATUS (*)();
using PFN_QXSYSEVT_StopExecute = QXCESTATUS (*)();
using PFN_QXSYSEVT_ExecuteCommand = QXCESTATUS (*)(uint32_t command, const void* input, uint64_t inputSize,
                                                   void* output, uint64_t* outputSize);
using PFN_QXSYSEVT_AddProtectedItems = QXCESTATUS (*)(const ProtectedItemList* list);
using PFN_QXSYSEVT_RemoveProtectedItems = QXCESTATUS (*)(const ProtectedItemList* list);
using PFN_QXSYSEVT_ProtectionCheck = QXCESTATUS (*)(EVENT_REPORT* report, uint32_t* result);
using PFN_QXSYSEVT_IntegrityCheck = QXCESTATUS (*)(uint32_t kind);
using PFN_QXSYSEVT_BackupReadFile = QXCESTATUS (*)(const EVENT_REPORT_BACKUP_INFO* backup, uint32_t backupSize,
                                                   void* destination, uint32_t offsetHigh, uint32_t offsetLow,
                                                   uint32_t bytesToRead, uint32_t destinationSize, uint32_t* bytesRead);
using PFN_QXSYSEVT_ReplyEventReportEx = QXCESTATUS (*)(EVENT_REPORT* report, uint32_t flag,
                                                       const EventReplyRecord* reply);
using PFN_QXSYSEVT_GetProcessForensicData = QXCESTATUS (*)(void* input, void* output);
using PFN_QXSYSEVT_InitializeEx = QXCESTATUS (*)(uint32_t version);
using PFN_QXSYSEVT_ADCSetExtInclusion = QXCESTATUS (*)(const void* data, uint32_t value);
using PFN_QXSYSEVT_FileCSISetPidInclusion = QXCESTATUS (*)(const void* data, uint32_t value);
using PFN_QXSYSEVT_SetEventSendConfig2 = QXCESTATUS (*)(const VESK_SysEventInfoEx* config, uint32_t size);
using PFN_QXSYSEVT_GetEventSendConfig2 = QXCESTATUS (*)(VESK_SysEventInfoEx* config, uint32_t size);
using PFN_QXSYSEVT_CheckEventValid = QXCESTATUS (*)(EVENT_REPORT* report);

// The file-operation (RCM) side, exported by ordinal only.
inline constexpr uint16_t QXTAPI_ORDINAL_INITIALIZE = 31;
inline constexpr uint16_t QXTAPI_ORDINAL_DEINITIALIZE = 32;
inline constexpr uint16_t QXTAPI_ORDINAL_PLAIN_OPEN = 38;
inline constexpr uint16_t QXTAPI_ORDINAL_RCM_OPEN = 39;

// Both return 1 on success and leave the reason of a failure in the last error.
using PFN_QXTAPI_InitializeTAPI = BOOL (*)();
using PFN_QXTAPI_DeInitializeTAPI = BOOL (*)();
using PFN_RcmOpenFile = HANDLE (*)(const wchar_t* path, DWORD desiredAccess, DWORD shareMode,
                                   SECURITY_ATTRIBUTES* security, DWORD creationDisposition, DWORD flagsAndAttributes,
                                   HANDLE templateFile);

// The RCM function table that the plug-in hands to other plug-ins (224 bytes).
inline constexpr uint32_t RCM_TABLE_VERSION = 104;
inline constexpr uint32_t RCM_TABLE_MINOR_VERSION = 64;

struct RCM_API_TABLE {
    uint32_t uiVersion;       // 104
    uint32_t uiMinorVersion;  // 64
    uint64_t ullReserved;
    PFN_RcmOpenFile pfPlainOpen;   // ordinal 38
    PFN_RcmOpenFile pfRcmOpen;     // ordinal 39
    PFN_RcmOpenFile pfCreateFile;  // the plug-in's RcmCreateFile
    FARPROC pfOrdinal40;
    FARPROC apfOrdinal69To76[8];
    FARPROC pfOrdinal79;
    FARPROC pfOrdinal82;
    FARPROC pfOrdinal83;
    FARPROC pfOrdinal88;
    FARPROC apfReserved[10];
};
static_assert(offsetof(RCM_API_TABLE, pfPlainOpen) == 16 && offsetof(RCM_API_TABLE, pfRcmOpen) == 24);
static_assert(offsetof(RCM_API_TABLE, pfCreateFile) == 32 && offsetof(RCM_API_TABLE, pfOrdinal40) == 40);
static_assert(offsetof(RCM_API_TABLE, apfOrdinal69To76) == 48 && offsetof(RCM_API_TABLE, pfOrdinal79) == 112);
static_assert(offsetof(RCM_API_TABLE, pfOrdinal88) == 136 && offsetof(RCM_API_TABLE, apfReserved) == 144);
static_assert(sizeof(RCM_API_TABLE) == 224);
