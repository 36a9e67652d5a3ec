#include "DriverHelperAdapter.h"

#include "LogLine.h"

namespace {

// The library's interface version that start-up asks for.
constexpr uint32_t kInitializeVersion = 0x10003;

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

// The library's own initialisation; the driver's full start-up (configuration
// file, recovery, integrity repair) is the helper's and joins here when it exists.
VESKSTATUS CDriverHelperAdapter::Initialize()
{
    CLockEventGuard guard(m_helper.Lock());
    if (!m_helper.Api().pfInitializeEx)
        return VESK_E_HELPER_CALL_FAILED;
    return CBraskSysEvtHelper::TranslateStatus(m_helper.Api().pfInitializeEx(kInitializeVersion));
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

// The helper keeps no share list yet; the names are read and dropped here
// until it does.
void CDriverHelperAdapter::AddServerShares(const std::vector<std::wstring>&) {}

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
