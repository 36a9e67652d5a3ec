#pragma once
// Test controls of the stand-in driver helper library (QxSysEvt.dll).
//
// A test injects events; the library calls the registered callback on its own
// threads, only while the event flow is started, and keeps a ledger of every
// report: each accepted report must be released once, each accepted blocking
// report answered once before its release, and a refused report never touched.
// Everything the plug-in tells the library is kept for the test to read, and
// any export can be made to fail with a chosen status.
#include <cstdint>
#include <string>

#include "QxSysEvt.h"

#ifdef QXSYSEVT_STANDIN_EXPORTS
#define QXSTANDIN_API __declspec(dllexport)
#else
#define QXSTANDIN_API __declspec(dllimport)
#endif

// An event to inject: the report's fields as the driver fills them. Strings,
// value data and the read-ahead list that the report points to are copied
// into the library's own memory along with the report; bytes past the fixed
// report (ulSize above sizeof(EVENT_REPORT)) come from pExtra.
struct QxStandinEvent {
    uint32_t uiClass;  // QXSYSEVT_CLASS_REPORT or QXSYSEVT_CLASS_ASK
    uint32_t uiExtraSize;
    const void* pExtra;
    EVENT_REPORT report;
};

enum QxStandinEventState : uint32_t {
    QXSTANDIN_EVENT_QUEUED = 0,   // waiting for a delivery thread
    QXSTANDIN_EVENT_IN_CALLBACK,  // the callback runs
    QXSTANDIN_EVENT_DROPPED,      // the flow stopped before delivery; never shown to the plug-in
    QXSTANDIN_EVENT_REFUSED,      // the callback returned false
    QXSTANDIN_EVENT_ACCEPTED,     // the callback returned true; not yet released
    QXSTANDIN_EVENT_RELEASED,
    QXSTANDIN_EVENT_EXCLUDED,  // its subject process is excluded at the driver; never shown to the plug-in
};

// What the plug-in did with one report.
struct QxStandinOutcome {
    uint32_t uiState;  // QxStandinEventState
    uint32_t uiAnswerCount;
    uint32_t uiReleaseCount;
    uint32_t uiAnswerExport;  // 0 none, 2 ReplyEventReport, 19 ReplyEventReportEx
    uint32_t uiAnswer;        // the answer of ReplyEventReport, the flag of ReplyEventReportEx
    uint32_t bHasReplyRecord;
    EventReplyRecord reply;  // a copy taken during the call
    uint32_t bBlocking;
    uint32_t uiCallbackThreadId;
    // Performance-counter readings: the callback's entry and the first answer (0: none).
    uint64_t ullCallbackTime;
    uint64_t ullAnswerTime;
};

// Wait conditions (a refused, dropped or excluded report ends every wait).
inline constexpr uint32_t QXSTANDIN_WAIT_CALLBACK = 0x1;  // the callback returned
inline constexpr uint32_t QXSTANDIN_WAIT_ANSWERED = 0x2;
inline constexpr uint32_t QXSTANDIN_WAIT_RELEASED = 0x4;

// Why an open report is no fault.
enum QxStandinExcuse : uint32_t {
    QXSTANDIN_EXCUSE_NONE = 0,
    QXSTANDIN_EXCUSE_PENDING = 1,  // a handler kept the report
    QXSTANDIN_EXCUSE_CRASH = 2,
    QXSTANDIN_EXCUSE_FORCED_STOP = 3,
};

enum QxStandinViolationKind : uint32_t {
    QXSTANDIN_V_SECOND_ANSWER = 1,
    QXSTANDIN_V_ANSWER_NOT_BLOCKING,
    QXSTANDIN_V_ANSWER_AFTER_RELEASE,
    QXSTANDIN_V_SECOND_RELEASE,
    QXSTANDIN_V_NEVER_RELEASED,
    QXSTANDIN_V_NEVER_ANSWERED,
    QXSTANDIN_V_TOUCH_REFUSED,
    QXSTANDIN_V_UNKNOWN_REPORT,  // a pointer the library never handed out
    QXSTANDIN_V_TOUCH_AFTER_RELEASE,
};

struct QxStandinViolation {
    uint32_t uiKind;    // QxStandinViolationKind
    uint32_t uiExport;  // the export's row (2, 4, 16, 19, 26), 0 for an open report
    uint64_t ullEventId;
    wchar_t wszText[160];
};

struct QxStandinTotals {
    uint64_t ullInjected;
    uint64_t ullDelivered;
    uint64_t ullRefused;
    uint64_t ullAccepted;
    uint64_t ullAnswered;
    uint64_t ullReleased;
    uint64_t ullDropped;
    uint64_t ullOpen;  // accepted and not yet released
    uint64_t ullViolations;
    uint64_t ullExcluded;  // not sent: the subject process is excluded
};

// What the plug-in told the library through SetConfigToDevice.
struct QxStandinDeviceConfig {
    uint32_t uiId;
    uint32_t bHasData;
    const void* pData;     // as passed; valid only during the call
    wchar_t wszText[520];  // string ids and KEF entries: the text; list ids: the entries joined by '|'
    uint32_t uiSelector;   // a data set's clean: the set it empties
};

struct QxStandinBlpState {
    uint32_t uiFailureCountResets;  // command 9
    uint32_t uiThreshold;           // command 10
    uint32_t uiEnable;              // command 11
    uint32_t uiSeconds;             // command 12
    uint32_t uiStatusQueries;       // command 13
};

struct QxStandinOpenCall {
    uint32_t uiOrdinal;  // 38 plain open, 39 the file-operation open
    uint32_t uiDesiredAccess;
    uint32_t uiShareMode;
    wchar_t wszPath[260];
};

extern "C" {
// Back to a new library: waits for running callbacks, forgets every report,
// setting, failure and count. The flow is stopped and no callback is registered.
QXSTANDIN_API void QxStandin_Reset();

// Forgets every report that is released, refused or dropped; the totals stay.
// Long runs call it so that the ledger's own memory stays flat.
QXSTANDIN_API void QxStandin_ForgetFinished();

// Reports in heap memory instead of guarded pages, for runs of many events.
QXSTANDIN_API void QxStandin_SetGuardPages(int enabled);
// Delivery threads (1 to 16; 4 by default).
QXSTANDIN_API void QxStandin_SetDeliveryThreads(uint32_t count);

// Events. Inject returns the event's id, or 0 when no callback is registered or
// the flow is not started. A wait returns 1 when the condition was met.
QXSTANDIN_API uint64_t QxStandin_InjectEvent(const QxStandinEvent* event);
QXSTANDIN_API int QxStandin_WaitEvent(uint64_t eventId, uint32_t conditions, uint32_t timeoutMs,
                                      QxStandinOutcome* outcome);
QXSTANDIN_API int QxStandin_GetOutcome(uint64_t eventId, QxStandinOutcome* outcome);
// The report as the plug-in sees it (null once released).
QXSTANDIN_API EVENT_REPORT* QxStandin_ReportOf(uint64_t eventId);
// Waits until no callback runs and no injected event waits for delivery.
QXSTANDIN_API int QxStandin_WaitIdle(uint32_t timeoutMs);

// The ledger.
QXSTANDIN_API void QxStandin_Excuse(uint64_t eventId, uint32_t excuse);
QXSTANDIN_API void QxStandin_ExcuseOpen(uint32_t excuse);  // every report open now
// Counts the open reports that are not excused as violations (once each) and
// returns the number of violations in all.
QXSTANDIN_API uint32_t QxStandin_CheckLedger();
QXSTANDIN_API uint32_t QxStandin_ViolationCount();
QXSTANDIN_API int QxStandin_GetViolation(uint32_t index, QxStandinViolation* violation);
QXSTANDIN_API void QxStandin_GetTotals(QxStandinTotals* totals);

// Failures: the next `count` calls of the export (name without "QXSYSEVT_";
// "ExecuteCommand:13" for one command code, "SetConfigToDevice:" and the decimal id
// for one configuration id; "InitializeTAPI" and "RcmOpen" for
// the ordinals, where the status is the last error) return `status`.
// A count of 0xFFFFFFFF fails every call; a status of 0 clears the failure.
// A command given a status that is no failure runs and then answers it.
QXSTANDIN_API void QxStandin_SetFailure(const char* exportName, uint32_t status, uint32_t count);
QXSTANDIN_API uint32_t QxStandin_CallCount(const char* exportName);

// State of the library as the plug-in set it.
QXSTANDIN_API int QxStandin_IsInitialized();
QXSTANDIN_API int QxStandin_IsFlowStarted();
QXSTANDIN_API int QxStandin_IsCallbackRegistered();
QXSTANDIN_API uint32_t QxStandin_LastInitializeVersion();
QXSTANDIN_API uint32_t QxStandin_LastIntegrityKind();  // the argument of the last IntegrityCheck
QXSTANDIN_API int QxStandin_GetSendConfig(uint32_t eventType, uint32_t* sendMode);
QXSTANDIN_API uint32_t QxStandin_SendConfig2Count();
QXSTANDIN_API int QxStandin_GetSendConfig2(uint32_t index, VESK_SysEventInfoEx* config, uint32_t* size);
QXSTANDIN_API uint32_t QxStandin_DeviceConfigCount();
QXSTANDIN_API int QxStandin_GetDeviceConfig(uint32_t index, QxStandinDeviceConfig* config);
QXSTANDIN_API uint32_t QxStandin_DenyListSize();
QXSTANDIN_API int QxStandin_DenyListContains(const wchar_t* path);
QXSTANDIN_API uint32_t QxStandin_ProtectedItemCount();
QXSTANDIN_API int QxStandin_IsProtectedPid(uint32_t pid);
// The driver's process exclusion (the exclusion's device configurations by pid;
// a process's end ends its exclusion). Kept always; honoured only once switched
// on, since the plug-in excludes its host, which is the test program itself:
// then a report whose subject is excluded is not sent, except process starts
// and ends, which the driver always reports so that process tables stay whole.
QXSTANDIN_API int QxStandin_IsExcludedPid(uint32_t pid);
QXSTANDIN_API void QxStandin_SetHonourExclusion(int enabled);
QXSTANDIN_API int QxStandin_IsProtectedPath(uint32_t type, const wchar_t* path);
QXSTANDIN_API uint32_t QxStandin_LastProtectedListCount();
QXSTANDIN_API void QxStandin_GetBlpState(QxStandinBlpState* state);
QXSTANDIN_API int QxStandin_GetAmsiLog(uint32_t* enabled, wchar_t* path, uint32_t chars);
QXSTANDIN_API void QxStandin_GetLastCommand(uint32_t* command, uint64_t* inputSize, uint8_t* input, uint32_t bytes);
QXSTANDIN_API int QxStandin_GetLastOpen(QxStandinOpenCall* call);
QXSTANDIN_API void QxStandin_GetLastQueryFuncInterface(uint64_t* first, uint64_t* second);

// Answers the library gives.
QXSTANDIN_API void QxStandin_SetProtectionResult(uint32_t result);
QXSTANDIN_API void QxStandin_SetEventValidStatus(uint32_t status);
// The driver-status document of command 13. With a size claim set, the library
// reports that size (whatever the document's length) with every answer.
QXSTANDIN_API void QxStandin_SetDriverStatusDocument(const char* text);
QXSTANDIN_API void QxStandin_SetDriverStatusSizeClaim(int enabled, uint64_t claimedSize);
// A backup of `fileSize` bytes whose byte i is (i * 7) & 0xFF; `overReport`
// bytes are added to every count the library reports.
QXSTANDIN_API void QxStandin_SetBackup(uint32_t fileSize, uint32_t overReport);
// The next `calls` reads return at most `bytes` bytes each, wherever the end is.
QXSTANDIN_API void QxStandin_SetBackupShortRead(uint32_t bytes, uint32_t calls);
QXSTANDIN_API uint32_t QxStandin_BackupCallCount();
QXSTANDIN_API int QxStandin_GetBackupCall(uint32_t index, uint32_t* offset, uint32_t* bytesToRead,
                                          uint32_t* destinationSize);
}

// A readable list of the violations, for a test's failure message.
inline std::wstring QxStandinDescribeViolations()
{
    std::wstring text;
    QxStandinViolation violation{};
    for (uint32_t i = 0; QxStandin_GetViolation(i, &violation); ++i) {
        text += violation.wszText;
        text += L'\n';
    }
    return text;
}
