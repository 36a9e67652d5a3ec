#pragma once
// AskEvent, the 272-byte envelope of one driver event on its way through the
// pool's queues, and VESK_SysEvent, the 680-byte platform event record of a
// worker that travels with it to the plug-ins.
#include <cstddef>
#include <cstdint>

#include "EventReport.h"
#include "VeskMsg.h"

struct VESK_SysEvent;

struct AskEvent {
    uint32_t uiEventId;  // 0: notify id
    uint32_t reserved4[3];
    VESK_DataHandle hData;       // 16: message data handle slot
    EVENT_REPORT* pEventReport;  // 32: owned by the helper library until released
    uint32_t uiReportSize;       // 40: copy of the report's size word
    uint32_t reserved44;
    VESK_SysEvent* pSysEvent;  // 48: the worker's record while a worker holds the event
    uint8_t reserved56[16];
    uint64_t ullTarget;  // 72: {module id, interface id} of the delivery in progress
    uint8_t reserved80[144];
    uint32_t uiAdmissionMark;  // 224: also the engine's answer word for class-2 events
    uint32_t uiAnswerState;    // 228: ASK_ANSWER_*; changed only atomically, by the pool
    uint64_t ullTraceStart;    // 232: performance counter at arrival while tracing is on
    uint8_t reserved240[28];
    uint32_t uiArrivalTick;  // 268: GetTickCount at arrival
};
static_assert(offsetof(AskEvent, hData) == 16 && offsetof(AskEvent, pEventReport) == 32);
static_assert(offsetof(AskEvent, uiReportSize) == 40 && offsetof(AskEvent, pSysEvent) == 48);
static_assert(offsetof(AskEvent, ullTarget) == 72 && offsetof(AskEvent, uiAdmissionMark) == 224);
static_assert(offsetof(AskEvent, uiAnswerState) == 228);
static_assert(offsetof(AskEvent, ullTraceStart) == 232 && offsetof(AskEvent, uiArrivalTick) == 268);
static_assert(sizeof(AskEvent) == 272);

// AskEvent::uiAnswerState: whether the driver still waits for this event's
// answer. The claim travels with the envelope, so whoever holds the envelope
// (admission, a worker, the monitor, the shut-down) sees what was answered.
inline constexpr uint32_t ASK_ANSWER_OWED = 0;        // blocking, not answered yet
inline constexpr uint32_t ASK_ANSWER_SENDING = 1;     // claimed; the claimant is sending it
inline constexpr uint32_t ASK_ANSWER_GIVEN = 2;       // the helper took the answer
inline constexpr uint32_t ASK_ANSWER_NOT_NEEDED = 3;  // the driver does not wait for this event

// Decision flags of VESK_SysEvent::uiDecisionFlags.
inline constexpr uint32_t SYSEVENT_TRUSTED_ASYNC = 0x1;
inline constexpr uint32_t SYSEVENT_SKIPPED_PROCESS = 0x2;
inline constexpr uint32_t SYSEVENT_COPY_BURST = 0x4;

inline constexpr size_t SYSEVENT_NAME_CHARS = 260;

struct VESK_SysEvent {
    uint64_t ullReserved0;      // 0: always 0
    uint32_t uiAnsweredCount;   // 8: 0 while the driver waits for an answer; changed atomically
    uint32_t uiEventId;         // 12
    uint64_t ullThreadId;       // 16: report offset 72
    uint64_t ullProcessId;      // 24: report offset 64
    const wchar_t* pwszPath;    // 32: file path or process image
    uint32_t uiPathInfo;        // 40: file: report offset 172; process: image length
    uint32_t uiOperation;       // 44: process operation
    uint32_t uiDesiredAccess;   // 48
    uint32_t uiFileAttributes;  // 52
    uint32_t uiShareAccess;     // 56
    uint32_t uiAccessType;      // 60
    uint32_t uiDevType;         // 64: file DevType; process: report offset 192
    uint8_t bIsModified;        // 68
    uint8_t bHasOptionValue;    // 69
    uint8_t reserved70[2];
    uint64_t ullOptionValue;  // 72
    uint8_t reserved80;
    uint8_t bBlocking;  // 81
    uint8_t reserved82[14];
    uint32_t uiAnsweredCount2;                 // 96: changed atomically
    wchar_t wszFileName[SYSEVENT_NAME_CHARS];  // 100: file name + "_" + pid
    uint32_t uiFileNameLength;                 // 620
    uint8_t reserved624[8];
    uint64_t ullScratchSize;   // 632
    void* pScratch;            // 640
    uint32_t uiDecisionFlags;  // 648
    uint8_t bAsync;            // 652
    uint8_t reserved653[3];
    uint64_t ullExtra248;           // 656
    uint32_t uiExtra256;            // 664
    uint32_t uiRealFileAttributes;  // 668
    uint32_t uiFileOptionFlags;     // 672
    uint32_t uiFinalEventId;        // 676: the event id of the delivery in progress
};
static_assert(offsetof(VESK_SysEvent, uiAnsweredCount) == 8 && offsetof(VESK_SysEvent, pwszPath) == 32);
static_assert(offsetof(VESK_SysEvent, uiDevType) == 64 && offsetof(VESK_SysEvent, ullOptionValue) == 72);
static_assert(offsetof(VESK_SysEvent, bBlocking) == 81 && offsetof(VESK_SysEvent, uiAnsweredCount2) == 96);
static_assert(offsetof(VESK_SysEvent, wszFileName) == 100 && offsetof(VESK_SysEvent, uiFileNameLength) == 620);
static_assert(offsetof(VESK_SysEvent, ullScratchSize) == 632 && offsetof(VESK_SysEvent, pScratch) == 640);
static_assert(offsetof(VESK_SysEvent, uiDecisionFlags) == 648 && offsetof(VESK_SysEvent, bAsync) == 652);
static_assert(offsetof(VESK_SysEvent, ullExtra248) == 656 && offsetof(VESK_SysEvent, uiFinalEventId) == 676);
static_assert(sizeof(VESK_SysEvent) == 680);
