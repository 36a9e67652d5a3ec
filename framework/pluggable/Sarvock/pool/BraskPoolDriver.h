#pragma once
// The pool's view of the driver helper: every call goes through the helper's
// wrappers, which skip the library when a function is not bound or the driver
// is unavailable.
#include "BraskSysEvtHelper.h"
#include "PoolDriver.h"

class CBraskPoolDriver final : public IPoolDriver {
public:
    explicit CBraskPoolDriver(CBraskSysEvtHelper& helper) noexcept : m_helper(helper) {}

    bool ReplyEventReport(EVENT_REPORT* report, uint32_t block) noexcept override
    {
        return m_helper.ReplyEventReport(report, block) == VESK_OK;
    }
    bool ReplyEventReportEx(EVENT_REPORT* report, uint32_t block, const EventReplyRecord* record) noexcept override
    {
        return m_helper.ReplyEventReportEx(report, block, record) == VESK_OK;
    }
    void ReleaseEventReport(EVENT_REPORT* report) noexcept override { m_helper.ReleaseEventReport(report); }
    VESKSTATUS CheckEventValid(EVENT_REPORT* report) noexcept override { return m_helper.CheckEventValid(report); }
    VESKSTATUS SetEventSendConfig(const EventSendConfig& config) noexcept override
    {
        return m_helper.SetEventSendConfig(&config);
    }
    VESKSTATUS SetEventSendConfig2(const VESK_SysEventInfoEx& info) noexcept override
    {
        return m_helper.SetEventSendConfig2(&info);
    }

    VESKSTATUS DumpExploitProcess(uint64_t processId, const std::wstring& folder) noexcept override
    {
        try {
            return m_helper.DumpExploitProcess(processId, folder);
        } catch (...) {
            return VESK_E_OUT_OF_MEMORY;
        }
    }

private:
    CBraskSysEvtHelper& m_helper;
};
