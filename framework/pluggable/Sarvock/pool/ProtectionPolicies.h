#pragma once
// The pool's self-protection around the other policies: the default protected
// items and the IFEO keys, the violation checks of request processing, the
// product process protection after each event, and the suspicious-event
// records of the verdicts. Every other question goes to the policies it wraps.
//
// Thread rule: built, and the default items handed over, before the pool and
// its workers exist; the checks and records run on workers; the configuration
// operations on host threads, each guarded inside the part it changes.
#include <cstdint>
#include <string>

#include "PluginHost.h"
#include "PoolPolicies.h"
#include "ProductProtectionManager.h"
#include "SelfProtectPolicy.h"
#include "SelfProtectionChecks.h"
#include "SuspiciousEventDisableTable.h"

class CAMSIHelper;
class CBraskSysEvtHelper;

// What self-protection starts from, gathered from the system by Query.
struct SelfProtectSetup {
    bool bSelfProtectMainObjective = false;
    SelfProtectInputs inputs;
    std::wstring wstrProductRootFolder;  // the parent of the installation folder
    BrowserPluginStrings browsers = DefaultBrowserPluginStrings();

    // The configuration file's switch, this machine's folders, this process and its watch-dog.
    static SelfProtectSetup Query(const CAMSIHelper* amsi, uint32_t watchDogPid);
};

class CProtectionPolicies final : public IPoolPolicies {
public:
    CProtectionPolicies(IPoolPolicies& inner, CBraskSysEvtHelper& driver, PluginInterfaceOrganizer* host,
                        const SelfProtectSetup& setup);
    // The IFEO keys go with the pool while self-protection is on.
    ~CProtectionPolicies();
    CProtectionPolicies(const CProtectionPolicies&) = delete;
    CProtectionPolicies& operator=(const CProtectionPolicies&) = delete;

    bool IsSkippedProcess(uint32_t pid) noexcept override { return m_inner.IsSkippedProcess(pid); }
    bool IsTrustedProcess(uint32_t pid) noexcept override { return m_inner.IsTrustedProcess(pid); }
    bool IsCopyBehavior(const EVENT_REPORT& report) noexcept override { return m_inner.IsCopyBehavior(report); }
    bool IsServiceProcess(uint32_t pid) noexcept override { return m_inner.IsServiceProcess(pid); }
    bool IsTrustedOfficeProcess(uint32_t pid) noexcept override { return m_inner.IsTrustedOfficeProcess(pid); }
    bool QueryImagePath(uint32_t pid, std::wstring& path) override { return m_inner.QueryImagePath(pid, path); }
    bool PassTrustedMsiFilter(AskEvent& slot, EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) override
    {
        return m_inner.PassTrustedMsiFilter(slot, report, record, pid);
    }
    bool PassOfficeSearchFilter(EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) override
    {
        return m_inner.PassOfficeSearchFilter(report, record, pid);
    }
    void ForgetCopyThread(uint32_t threadId) noexcept override { m_inner.ForgetCopyThread(threadId); }
    void OnEmptyWslImage(uint32_t objectPid) override { m_inner.OnEmptyWslImage(objectPid); }
    void NotifyRegisteredProcessTermination(EVENT_REPORT& report) override
    {
        m_inner.NotifyRegisteredProcessTermination(report);
    }
    bool UpdateServicesExclusionList(EVENT_REPORT& report) override
    {
        return m_inner.UpdateServicesExclusionList(report);
    }
    bool IsInDenyList(EVENT_REPORT& report) override;
    bool ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& report) override
    {
        return m_inner.ExcludeFriendProcess(slot, report);
    }
    void ForEachProcess(const ProcessVisitor& visit) override { m_inner.ForEachProcess(visit); }
    bool IsSystemProcess(uint32_t pid) override { return m_inner.IsSystemProcess(pid); }
    ProcessLookup FindProcessImage(uint32_t pid, std::wstring& image, bool wait) override
    {
        return m_inner.FindProcessImage(pid, image, wait);
    }

    bool SelfProtectMainObjective() noexcept override { return m_policy.IsSelfProtectMainObjective(); }
    bool ViolatesProtection(EVENT_REPORT& report) override;
    VESKSTATUS DriverProtectionCheck(EVENT_REPORT& report) override;
    bool UpdateProcessProtection(EVENT_REPORT& report) override;
    bool RecordSuspiciousEventDisable(const EVENT_REPORT& report, const EventHandlerRecord& handler) override;
    bool IsAllModuleDisableEvent(const EVENT_REPORT& report, const HandlerList* suspiciousHandlers) override;
    bool IsSuspiciousEventDisabledForHandler(const EVENT_REPORT& report, const EventHandlerRecord& handler) override;
    void ForgetSuspiciousEventRecords(uint32_t pid) override { m_suspiciousDisable.ForgetProcess(pid); }
    std::wstring ExploitDumpFolder() override { return m_policy.Folders().wstrDebugFolder; }

    // Configuration.
    void UpdateIFEORegistry(bool on) { m_policy.UpdateIFEORegistry(on); }
    void DeleteIFEORegistryWhenOn() { m_policy.DeleteIFEORegistryWhenOn(); }
    void SetOwnSelfProtectFeatures(int32_t features) noexcept { m_checks.SetOwnSelfProtectFeatures(features); }
    // The protection settings; a switch turned on protects the running
    // matches, one turned off releases every process.
    void SetProtectedProcessPaths(const ProtectedProcessSettings& settings);
    // Image-path patterns another plug-in added to or removed from the protected items.
    void AddProtectedProcessPatterns(const std::vector<std::wstring>& patterns);
    void RemoveProtectedProcessPatterns(const std::vector<std::wstring>& patterns);
    void ReapplyProcessProtection() { m_product.ReapplyProcessProtection(*this, m_driver); }

    bool DefaultItemsAccepted() const noexcept { return m_bDefaultItemsAccepted; }
    CProductProtectionManager& ProductProtection() noexcept { return m_product; }
    CSelfProtectionChecks& Checks() noexcept { return m_checks; }
    CSelfProtectPolicy& Policy() noexcept { return m_policy; }

private:
    IPoolPolicies& m_inner;
    CBraskSysEvtHelper& m_driver;
    CSelfProtectPolicy m_policy;
    CProductProtectionManager m_product;
    bool m_bDefaultItemsAccepted;
    CSelfProtectionChecks m_checks;  // after m_policy: built from the folders it settled
    CSuspiciousEventDisableTable m_suspiciousDisable;
};
