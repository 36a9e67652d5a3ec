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
