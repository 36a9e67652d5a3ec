#include "DriverHelperAdapter.h"

#include "BLPManager.h"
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
    : m_helper(pasConstructStatus, WithoutTrailingBackslash(folder), &m_platform)
{
}

// The crash-loop prevention outlives the plug-in's start: it must not reach a
// helper that is gone.
CDriverHelperAdapter::~CDriverHelperAdapter()
{
    TakeBackFromCrashLoopPrevention();
}

// The manager's module calls hold its call lock: setting the helper waits for them.
void CDriverHelperAdapter::TakeBackFromCrashLoopPrevention()
{
    if (!m_bSharedWithBlp)
        return;
    BLPManager::GetInstance()->SetDriverHelper(nullptr);
    m_bSharedWithBlp = false;
}

void CDriverHelperAdapter::ShareWithCrashLoopPrevention(const PluginInterfaceOrganizer& host)
{
    BLPManager* blp = BLPManager::GetInstance();
    blp->SetHostTable(host);
    blp->SetDriverHelper(&m_helper);
    m_bSharedWithBlp = true;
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
