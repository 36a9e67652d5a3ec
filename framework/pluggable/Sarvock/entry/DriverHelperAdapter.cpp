#include "DriverHelperAdapter.h"

#include "LogLine.h"

namespace {

std::wstring WithoutTrailingBackslash(std::wstring folder)
{
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

}  // namespace

CDriverHelperAdapter::CDriverHelperAdapter(VESKSTATUS* pasConstructStatus, const std::wstring& folder)
    : m_helper(pasConstructStatus, WithoutTrailingBackslash(folder), nullptr)
{
}

bool CDriverHelperAdapter::RegisterEventCallback(PFN_SystemEventCallback callback)
{
    return Succeeded(m_helper.RegisterCallback(callback));
}

VESKSTATUS CDriverHelperAdapter::UnregisterEventCallback()
{
    return m_helper.UnRegisterCallback();
}

VESKSTATUS CDriverHelperAdapter::SetConfigToDevice(uint32_t configId, void* data)
{
    return m_helper.SetConfigToDevice(configId, data);
}

void CDriverHelperAdapter::AddServerShares(const std::vector<std::wstring>& shareNames)
{
    CLockEventGuard guard(m_helper.Lock());
    if (Failed(m_helper.RCMStatus()))
        return;
    for (const std::wstring& name : shareNames)
        m_helper.GetLanmanServerSharePaths(name.c_str());
}

bool CDriverHelperAdapter::ReplyEventReport(EVENT_REPORT* report, uint32_t block) noexcept
{
    return Succeeded(m_helper.ReplyEventReport(report, block));
}

bool CDriverHelperAdapter::ReplyEventReportEx(EVENT_REPORT* report, uint32_t block,
                                              const EventReplyRecord* record) noexcept
{
    return Succeeded(m_helper.ReplyEventReportEx(report, block, record));
}

void CDriverHelperAdapter::ReleaseEventReport(EVENT_REPORT* report) noexcept
{
    m_helper.ReleaseEventReport(report);
}

VESKSTATUS CDriverHelperAdapter::CheckEventValid(EVENT_REPORT* report) noexcept
{
    return m_helper.CheckEventValid(report);
}

VESKSTATUS CDriverHelperAdapter::SetEventSendConfig(const EventSendConfig& config) noexcept
{
    return m_helper.SetEventSendConfig(&config);
}

VESKSTATUS CDriverHelperAdapter::SetEventSendConfig2(const VESK_SysEventInfoEx& info) noexcept
{
    return m_helper.SetEventSendConfig2(&info);
}
