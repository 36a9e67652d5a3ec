#pragma once
// The driver helper as entry sees it: the process's CBraskSysEvtHelper.
#include <string>

#include "AdapterPorts.h"
#include "BraskSysEvtHelper.h"

class CDriverHelperAdapter final : public IDriverHelperPort {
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
    VESKSTATUS SetEventSendConfig(const EventSendConfig& config) override
    {
        return m_helper.SetEventSendConfig(&config);
    }
    void SetEnableRCM(bool bEnable) override { m_helper.SetEnableRCM(bEnable); }
    VESKSTATUS EnableAMSILog(bool bEnable) override { return m_helper.EnableAMSILog(bEnable); }
    void SetUseRcmOplockAPI(bool bUse) override { g_bRcmEnabled.store(bUse); }

    // The pool answers and releases reports through the helper itself, and
    // its self-protection calls the helper's protected-item operations.
    CBraskSysEvtHelper& Helper() noexcept { return m_helper; }

private:
    CBraskSysEvtHelper m_helper;
};
