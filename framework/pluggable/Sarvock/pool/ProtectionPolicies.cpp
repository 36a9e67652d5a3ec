#include "ProtectionPolicies.h"

#include <windows.h>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "PathEnvironment.h"
#include "PathVariables.h"
#include "SysConfigManager.h"
#include "VeskConfig.h"

namespace {

std::wstring ProductRootFolder()
{
    std::wstring install;
    if (!NS_StringUtils::ReplaceVariables(L"%vesk_install_path%", install) || install.empty())
        return {};
    ExpandPathEnvironment(install);
    return GetParentFolder(install);
}

}  // namespace

SelfProtectSetup SelfProtectSetup::Query(const CAMSIHelper* amsi, uint32_t watchDogPid)
{
    SelfProtectSetup setup;
    setup.bSelfProtectMainObjective = QuerySpConfigValue(SP_CONFIG_MAIN_OBJECTIVE, nullptr) == 1;
    setup.inputs = QuerySelfProtectInputs(amsi, GetCurrentProcessId(), watchDogPid);
    setup.wstrProductRootFolder = ProductRootFolder();
    return setup;
}

CProtectionPolicies::CProtectionPolicies(IPoolPolicies& inner, CBraskSysEvtHelper& driver,
                                         PluginInterfaceOrganizer* host, const SelfProtectSetup& setup)
    : m_inner(inner),
      m_driver(driver),
      m_policy(setup.bSelfProtectMainObjective),
      m_bDefaultItemsAccepted([&] {
          std::vector<std::wstring> patterns;
          m_product.GetProtectedProcessPaths(patterns);
          return m_policy.SetSelfProtectPolicy(setup.inputs, patterns, driver);
      }()),
      m_checks(
          m_policy.Folders(), setup.wstrProductRootFolder, setup.browsers,
          [&driver](EVENT_REPORT* event, uint32_t* answer) { return driver.ProtectionCheck(event, answer); }, *this,
          host)
{
    if (!m_bDefaultItemsAccepted)
        LOG_ERROR << L"SetSelfProtectPolicy failed!";
}

CProtectionPolicies::~CProtectionPolicies()
{
    m_policy.DeleteIFEORegistryWhenOn();
}

// Request processing asks this while self-protection is on.
bool CProtectionPolicies::ViolatesProtection(EVENT_REPORT& report)
{
    if (m_checks.ProtectionCheck(&report))
        return true;
    return m_checks.OwnSelfProtectFeatures() > 0 && m_checks.CheckPendingFileRenameOperations(&report);
}

// The paths other plug-ins put on the driver helper's deny list.
bool CProtectionPolicies::IsInDenyList(EVENT_REPORT& report)
{
    return m_driver.IsInDenyList(&report);
}

// The driver learns of a process event while self-protection is off; its
// answer decides nothing, but it needs a place to write it.
VESKSTATUS CProtectionPolicies::DriverProtectionCheck(EVENT_REPORT& report)
{
    uint32_t answer = 0;
    return m_driver.ProtectionCheck(&report, &answer);
}

bool CProtectionPolicies::UpdateProcessProtection(EVENT_REPORT& report)
{
    return m_product.UpdateProcessProtection(&report, m_driver);
}

bool CProtectionPolicies::RecordSuspiciousEventDisable(const EVENT_REPORT& report, const EventHandlerRecord& handler)
{
    return m_suspiciousDisable.RecordSuspiciousEventDisable(report, handler);
}

bool CProtectionPolicies::IsAllModuleDisableEvent(const EVENT_REPORT& report, const HandlerList* suspiciousHandlers)
{
    return m_suspiciousDisable.IsAllModuleDisableEvent(report, suspiciousHandlers);
}

bool CProtectionPolicies::IsSuspiciousEventDisabledForHandler(const EVENT_REPORT& report,
                                                              const EventHandlerRecord& handler)
{
    return m_suspiciousDisable.IsSuspiciousEventDisabledForHandler(report, handler);
}

void CProtectionPolicies::SetProtectedProcessPaths(const ProtectedProcessSettings& settings)
{
    bool turnedOn = false;
    bool turnedOff = false;
    m_product.SetProtectedProcessPaths(settings, turnedOn, turnedOff);
    if (turnedOn)
        ReapplyProcessProtection();
    else if (turnedOff)
        m_product.RemoveAllFromProcessProtection(m_driver);
}

void CProtectionPolicies::AddProtectedProcessPatterns(const std::vector<std::wstring>& patterns)
{
    m_product.UpdateProtectedProcessList(patterns);
    ReapplyProcessProtection();
}

void CProtectionPolicies::RemoveProtectedProcessPatterns(const std::vector<std::wstring>& patterns)
{
    m_product.UpdateProtectedProcessListEx(patterns);
    m_product.RemoveAllFromProcessProtection(m_driver);
    ReapplyProcessProtection();
}
