#pragma once
// What the pool needs of the driver helper. The adapter manager hands the pool
// an implementation over the helper object; every call is skipped inside the
// implementation when the library function is not bound or the driver is
// unavailable, and then reports failure.
#include <cstdint>
#include <string>

#include "EventReply.h"
#include "EventRegistration.h"
#include "EventReport.h"
#include "VeskStatus.h"

class IPoolDriver {
public:
    // The plain answer (block 1 block, 0 allow); true when the helper took it.
    virtual bool ReplyEventReport(EVENT_REPORT* report, uint32_t block) noexcept = 0;
    // The worker's answer with an optional reply record; true when the helper took it.
    virtual bool ReplyEventReportEx(EVENT_REPORT* report, uint32_t block, const EventReplyRecord* record) noexcept = 0;
    // Hands the report back; the pool never touches it afterwards.
    virtual void ReleaseEventReport(EVENT_REPORT* report) noexcept = 0;
    // VESK_E_EVENT_INVALID when the library no longer knows the event.
    virtual VESKSTATUS CheckEventValid(EVENT_REPORT* report) noexcept = 0;
    virtual VESKSTATUS SetEventSendConfig(const EventSendConfig& config) noexcept = 0;
    virtual VESKSTATUS SetEventSendConfig2(const VESK_SysEventInfoEx& info) noexcept = 0;
    // Asks the driver to dump an exploiting process into a folder.
    virtual VESKSTATUS DumpExploitProcess(uint64_t processId, const std::wstring& folder) noexcept = 0;

protected:
    ~IPoolDriver() = default;
};
