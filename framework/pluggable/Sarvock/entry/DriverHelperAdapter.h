#pragma once
// The driver helper as entry and the pool see it: one object over the
// process's CBraskSysEvtHelper.
#include <string>

#include "AdapterPorts.h"
#include "BraskSysEvtHelper.h"
#include "PoolDriver.h"

class CDriverHelperAdapter final : public IDriverHelperPort, public IPoolDriver {
public:
    // `folder` ends with a backslash; the helper library is loaded from it.
    CDriverHelperAdapter(VESKSTATUS* pasConstructStatus, const std::wstring& folder);

    VESKSTATUS Initialize() override { return m_helper.Initialize(); }
    bool RegisterEventCallback(PFN_SystemEventCallback callback) override;
    VESKSTATUS UnregisterEventCallback() override;
    VESKSTATUS StartExecute() override { return m_helper.StartExecute(); }
    VESKSTATUS StopExecute() override { return m_helper.StopExecute(); }
    VESKSTATUS SetConfigToDevice(uint32_t configId, void* data) override;
    VESKSTATUS DeInitialize() override { return m_helper.DeInitialize(); }
    void StopDriver() override { m_helper.StopDriver(); }
    void AddServerShares(const std::vector<std::wstring>& shareNames) override;

    bool ReplyEventReport(EVENT_REPORT* report, uint32_t block) noexcept override;
    bool ReplyEventReportEx(EVENT_REPORT* report, uint32_t block, const EventReplyRecord* record) noexcept override;
    void ReleaseEventReport(EVENT_REPORT* report) noexcept override;
    VESKSTATUS CheckEventValid(EVENT_REPORT* report) noexcept override;
    VESKSTATUS SetEventSendConfig(const EventSendConfig& config) noexcept override;
    VESKSTATUS SetEventSendConfig2(const VESK_SysEventInfoEx& info) noexcept override;

private:
    CBraskSysEvtHelper m_helper;
};
