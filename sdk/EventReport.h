#pragma once
// EVENT_REPORT: the driver helper library's record of one raw event, owned by
// the library from the callback until the plug-in releases it. Only the fields
// that the plug-in reads are named; the rest is the library's.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t EVENT_FLAG_BLOCKING = 0x1;  // the driver waits for an answer
inline constexpr uint32_t EVENT_FLAG_BUFFERED = 0x4;  // reported for a process that existed at boot

// ulFileOptionFlags bits.
inline constexpr uint32_t FILE_OPTION_MODIFIED = 0x1;
inline constexpr uint32_t FILE_OPTION_VALUE_PRESENT = 0x2;
inline constexpr uint32_t FILE_OPTION_COPY_HINT = 0x10;
inline constexpr uint32_t FILE_OPTION_SMART_CREATE = 0x100;
inline constexpr uint32_t FILE_OPTION_CLOUD_FILE = 0x1000;

// ulAccessType values that decisions tell apart, and the DevType of a disk file system.
inline constexpr uint32_t FILE_ACCESS_PRE_CREATE = 1;
inline constexpr uint32_t FILE_ACCESS_CLOSE_WRITTEN = 4;
inline constexpr uint32_t FILE_ACCESS_DELETE = 7;
inline constexpr uint32_t FILE_DEV_TYPE_DISK_FILE_SYSTEM = 8;

struct EVENT_REPORT_BACKUP_INFO {
    uint32_t FileSize;
    uint32_t Pid;
    uint32_t Tid;
    uint32_t Seq;
};

// Bodies start at report offset 144; field comments give the report offset.
struct EVENT_REPORT_FILE {
    const wchar_t* path;       // 144
    uint32_t ulDesiredAccess;  // 152
    uint32_t ulOptions;        // 156
    uint32_t FileAttributes;   // 160
    uint32_t ShareAccess;      // 164
    uint32_t ulAccessType;     // 168: 1 PreCreate, 2..21 further operations
    uint32_t ulAccessInfo;     // 172: copied into the platform record
    uint8_t reserved176[20];
    uint32_t DevType;  // 196: 8 is a disk file system
    uint8_t reserved200[16];
    uint32_t ulFileOptionFlags;  // 216
    uint32_t reserved220;
    uint64_t ullOptionValue;  // 224: valid with FILE_OPTION_VALUE_PRESENT and access type 4
    uint8_t reserved232[8];
    const wchar_t* pwszTargetPath;  // 240: the target of a rename (access type 5)
    uint32_t ulExtra248[2];         // 248: copied into the platform record
    uint32_t ulExtra256;            // 256: copied into the platform record
    uint8_t reserved260[12];
    EVENT_REPORT_BACKUP_INFO BackupInfo;  // 272
    uint32_t reserved288;
    uint32_t ulRealFileAttributes;  // 292
};

struct EVENT_REPORT_PROCESS {
    uint32_t ObjectProcId;  // 144: process created or terminated
    uint32_t reserved148;
    const wchar_t* image;  // 152: may be a bare file name, may be null
    uint8_t reserved160[8];
    uint32_t ulOperation;  // 168: 8 create, 9 terminate
    uint8_t reserved172[20];
    uint32_t ulExtra192;  // 192: copied into the platform record
    uint8_t reserved196[28];
    uint32_t ulDesiredAccess;  // 224
    uint32_t reserved228;
    uint32_t ulOperationThreadId;  // 232: thread id read with operation 21
    uint32_t reserved236;
    const wchar_t* pwszCommandLine;  // 240: may be null
    uint32_t reserved248;
    uint32_t IsWSL;  // 252: bit 1, a process of the Windows Subsystem for Linux
};

struct EVENT_REPORT_REGISTRY {
    const wchar_t* pwcKeyPath;    // 144: not terminated, ulKeyPathLength characters
    const wchar_t* pwszSubKey;    // 152
    const wchar_t* pwcValueName;  // 160: not terminated, ulValueNameLength characters
    const uint8_t* pValueData;    // 168
    uint8_t reserved176[8];
    uint32_t ulAccessType;     // 184: the registry operation
    uint32_t ulDataSize;       // 188: value data size in bytes
    uint32_t ulKeyPathLength;  // 192: in characters
    uint8_t reserved196[28];
    uint32_t ulNewKeyNameLength;  // 224
    uint32_t ulValueNameLength;   // 228: in characters
};

struct EVENT_REPORT_API {
    const char* pszApiName;  // 144: narrow, terminated
    uint8_t reserved152[8];
    uint32_t ulProcessId;  // 160
    uint32_t reserved164;
    uint32_t ulThreadId;  // 168
    uint32_t reserved172;
    uint32_t ulOperation;  // 176: 0 before the call, 1 after it
    uint8_t reserved180[36];
    uint32_t ulApiNumber;  // 216
};

struct EVENT_REPORT_SUBTYPED {
    uint32_t ulSubType;  // 144: ExploitType, SuspiciousID, AMSISubType, volume or dummy sub-type
    uint32_t Flags;      // 148
};

#pragma pack(push, 1)
// The AMSI payload at report offset 144, packed without padding.
struct AMSI_EVENT_PAYLOAD {
    uint32_t AMSISubType;  // 0: 0 names and session follow, 1 the session alone
    union {
        struct {
            const wchar_t* pwsAppName;      // 4
            uint64_t ullAppNameLength;      // 12: bytes
            const wchar_t* pwsContentName;  // 20
            uint64_t ullContentNameLength;  // 28: bytes
            int64_t iSession;               // 36
        } named;
        struct {
            int64_t iSession;  // 4
        } session;
    };
};
static_assert(sizeof(AMSI_EVENT_PAYLOAD) == 44);

struct EVENT_REPORT_AMSI {
    AMSI_EVENT_PAYLOAD payload;  // 144
    uint8_t reserved188[24];
    uint64_t ulCurrentContentSize;  // 212, unaligned
};

struct EVENT_REPORT_INTEGRATION {
    uint32_t ulCategory;  // 144
    uint32_t reserved148;
    uint32_t ulSubId;           // 152
    uint64_t ullGeneralFilter;  // 156, unaligned
    uint64_t ullSpecialFilter;  // 164, unaligned
    uint8_t reserved172[16];
    uint32_t ulIntegrationDataOffset;  // 188: from the data area to the FlatBuffers payload
};
#pragma pack(pop)

struct EVENT_REPORT {
    uint32_t ulReserved0;   // 0
    uint32_t ulSize;        // 4: size of the whole report in bytes
    uint32_t ulDataOffset;  // 8: the data area exists only when this is below ulSize
    uint32_t ulEventType;   // 12: the event class as one event-id bit
    uint8_t reserved16[24];
    uint32_t ulEventFlags;  // 40: EVENT_FLAG_*
    uint8_t reserved44[20];
    uint32_t ulProcessId;      // 64: SubjectPid
    uint32_t ulProcessIdHigh;  // 68
    uint32_t ulThreadId;       // 72: SubjectTid
    uint32_t ulThreadIdHigh;   // 76
    const uint64_t* pRAList;   // 80: file I/O
    uint8_t reserved88[24];
    uint32_t ulRAListCount;  // 112: file I/O
    uint8_t reserved116[28];
    union {  // 144
        EVENT_REPORT_FILE file;
        EVENT_REPORT_PROCESS process;
        EVENT_REPORT_REGISTRY registry;
        EVENT_REPORT_API api;
        EVENT_REPORT_SUBTYPED subtyped;
        EVENT_REPORT_AMSI amsi;
        EVENT_REPORT_INTEGRATION integration;
    };
};

static_assert(offsetof(EVENT_REPORT, ulSize) == 4 && offsetof(EVENT_REPORT, ulEventFlags) == 40);
static_assert(offsetof(EVENT_REPORT, ulProcessId) == 64 && offsetof(EVENT_REPORT, ulThreadId) == 72);
static_assert(offsetof(EVENT_REPORT, pRAList) == 80 && offsetof(EVENT_REPORT, ulRAListCount) == 112);
static_assert(offsetof(EVENT_REPORT, file) == 144);
static_assert(offsetof(EVENT_REPORT, file.ulAccessType) == 168 && offsetof(EVENT_REPORT, file.DevType) == 196);
static_assert(offsetof(EVENT_REPORT, file.ulFileOptionFlags) == 216 &&
              offsetof(EVENT_REPORT, file.ullOptionValue) == 224);
static_assert(offsetof(EVENT_REPORT, file.pwszTargetPath) == 240 && offsetof(EVENT_REPORT, file.ulExtra256) == 256);
static_assert(offsetof(EVENT_REPORT, file.BackupInfo) == 272 &&
              offsetof(EVENT_REPORT, file.ulRealFileAttributes) == 292);
static_assert(offsetof(EVENT_REPORT, process.image) == 152 && offsetof(EVENT_REPORT, process.ulOperation) == 168);
static_assert(offsetof(EVENT_REPORT, process.ulExtra192) == 192 &&
              offsetof(EVENT_REPORT, process.ulDesiredAccess) == 224);
static_assert(offsetof(EVENT_REPORT, process.ulOperationThreadId) == 232);
static_assert(offsetof(EVENT_REPORT, process.pwszCommandLine) == 240 && offsetof(EVENT_REPORT, process.IsWSL) == 252);
static_assert(offsetof(EVENT_REPORT, registry.pwcValueName) == 160 &&
              offsetof(EVENT_REPORT, registry.pValueData) == 168);
static_assert(offsetof(EVENT_REPORT, registry.ulAccessType) == 184 &&
              offsetof(EVENT_REPORT, registry.ulDataSize) == 188);
static_assert(offsetof(EVENT_REPORT, registry.ulKeyPathLength) == 192);
static_assert(offsetof(EVENT_REPORT, registry.ulNewKeyNameLength) == 224 &&
              offsetof(EVENT_REPORT, registry.ulValueNameLength) == 228);
static_assert(offsetof(EVENT_REPORT, api.ulProcessId) == 160 && offsetof(EVENT_REPORT, api.ulThreadId) == 168);
static_assert(offsetof(EVENT_REPORT, api.ulOperation) == 176 && offsetof(EVENT_REPORT, api.ulApiNumber) == 216);
static_assert(offsetof(EVENT_REPORT, subtyped.Flags) == 148);
static_assert(offsetof(EVENT_REPORT, amsi.ulCurrentContentSize) == 212);
static_assert(offsetof(EVENT_REPORT, integration.ulSubId) == 152);
static_assert(offsetof(EVENT_REPORT, integration.ullGeneralFilter) == 156 &&
              offsetof(EVENT_REPORT, integration.ullSpecialFilter) == 164);
static_assert(offsetof(EVENT_REPORT, integration.ulIntegrationDataOffset) == 188);
static_assert(sizeof(EVENT_REPORT) == 296);
