#pragma once
// Records the host's managers hand to a plug-in's dispatcher. They belong to
// the managers; only the named fields are the plug-in's to read or write.
#include <cstddef>
#include <cstdint>

#include "VeskMsg.h"

struct CommandRecord {
    uint8_t reserved0[52];
    uint32_t uiReplyNameId;  // 52: written by the handler
    VESK_DataHandle hReply;  // 56: the handler's reply message
    uint8_t reserved72[896];
    VESK_DataHandle hRequest;  // 968: the command's input message
};
static_assert(offsetof(CommandRecord, uiReplyNameId) == 52 && offsetof(CommandRecord, hReply) == 56);
static_assert(offsetof(CommandRecord, hRequest) == 968 && sizeof(CommandRecord) == 984);

struct EventNotifyRecord {
    uint32_t uiEventId;
    uint32_t reserved4[3];
    VESK_DataHandle hEvent;  // 16: the event's message
};
static_assert(offsetof(EventNotifyRecord, hEvent) == 16 && sizeof(EventNotifyRecord) == 32);

// The driver-event record the callback hands to the dispatcher.
struct EVENT_REPORT;
struct SystemEventRecord {
    uint32_t uiEventClass;
    EVENT_REPORT* pEventReport;  // 8
};
static_assert(offsetof(SystemEventRecord, pEventReport) == 8 && sizeof(SystemEventRecord) == 16);

// Driver event classes of the callback.
inline constexpr uint32_t SYSTEM_EVENT_CLASS_RAW = 1;
inline constexpr uint32_t SYSTEM_EVENT_CLASS_ASK = 2;

// The question of function 0x200008: is this process a non-MSI installer candidate?
struct NonMsiInstallerCandidateRequest {
    uint32_t uiProcessId;
    uint32_t reserved4;
    const wchar_t* pwszImagePath;
};
static_assert(offsetof(NonMsiInstallerCandidateRequest, pwszImagePath) == 8 &&
              sizeof(NonMsiInstallerCandidateRequest) == 16);
