#pragma once
// The questions the pool asks of the policies that decide what is inspected:
// process tables, exclusions, installers, copy bursts, self-protection and the
// suspicious-event records. Their owners plug in here; until then
// CNeutralPoolPolicies gives the neutral answer to each ("not excluded", "no
// burst", "no process tracked"). Self-protection and the suspicious-event
// records wrap whatever answers the rest (CProtectionPolicies). The busy
// states and the busy-process statistics are no policies: the pool holds them.
#include <cstdint>
#include <string>

#include "AskEvent.h"
#include "EventReport.h"
#include "ProcessTableView.h"
#include "RegistrationTable.h"
#include "VeskEventIds.h"

class IPoolPolicies : public IProcessTableView {
public:
    // Admission.
    virtual bool IsSkippedProcess(uint32_t pid) noexcept = 0;
    virtual bool IsTrustedProcess(uint32_t pid) noexcept = 0;
    // The copy monitor's verdict on a file event. The policies enter and leave
    // the file-copy busy state themselves, in the order the bursts were found.
    virtual bool IsCopyBehavior(const EVENT_REPORT& report) noexcept = 0;
    virtual bool IsServiceProcess(uint32_t pid) noexcept = 0;
    // The same-file hand-over: an Office process of the trusted set.
    virtual bool IsTrustedOfficeProcess(uint32_t pid) noexcept = 0;
    // The worker, before translation.
    virtual bool QueryImagePath(uint32_t pid, std::wstring& path) = 0;
    // The last file-event filters of translation; false: do not process.
    virtual bool PassTrustedMsiFilter(AskEvent& slot, EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) = 0;
    virtual bool PassOfficeSearchFilter(EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid) = 0;
    // Request processing, in the order of its steps.
    virtual void ForgetCopyThread(uint32_t threadId) noexcept = 0;  // a thread ended (process operation 21)
    virtual void OnEmptyWslImage(uint32_t objectPid) = 0;           // a WSL start without image is skipped
    virtual void NotifyRegisteredProcessTermination(EVENT_REPORT& report) = 0;
    virtual bool UpdateServicesExclusionList(EVENT_REPORT& report) = 0;
    // The self-protection switch and its checks; false from the check: no violation.
    virtual bool SelfProtectMainObjective() noexcept = 0;
    virtual bool ViolatesProtection(EVENT_REPORT& report) = 0;
    // The driver's own protection check of a process event, without the switch.
    virtual VESKSTATUS DriverProtectionCheck(EVENT_REPORT& report) = 0;
    virtual bool IsInDenyList(EVENT_REPORT& report) = 0;
    virtual bool ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& report) = 0;
    virtual bool UpdateProcessProtection(EVENT_REPORT& report) = 0;
    // Suspicious events: the handler's request to disable one for its process.
    virtual bool RecordSuspiciousEventDisable(const EVENT_REPORT& report, const EventHandlerRecord& handler) = 0;
    // `suspiciousHandlers`: the handlers every one of which must have asked; null for none.
    virtual bool IsAllModuleDisableEvent(const EVENT_REPORT& report, const HandlerList* suspiciousHandlers) = 0;
    virtual bool IsSuspiciousEventDisabledForHandler(const EVENT_REPORT& report, const EventHandlerRecord& handler) = 0;
    // Where the driver writes an exploiting process's dump: the installation
    // folder's "debug\" with its trailing backslash; empty when it is unknown.
    virtual std::wstring ExploitDumpFolder() = 0;
    // A process ended: its id may come back for another process, which starts with no records.
    virtual void ForgetSuspiciousEventRecords(uint32_t pid) = 0;

protected:
    ~IPoolPolicies() = default;
};

class CNeutralPoolPolicies : public IPoolPolicies {
public:
    virtual ~CNeutralPoolPolicies() = default;
    bool IsSkippedProcess(uint32_t) noexcept override { return false; }
    bool IsTrustedProcess(uint32_t) noexcept override { return false; }
    bool IsCopyBehavior(const EVENT_REPORT&) noexcept override { return false; }
    bool IsServiceProcess(uint32_t) noexcept override { return false; }
    bool IsTrustedOfficeProcess(uint32_t) noexcept override { return false; }
    bool QueryImagePath(uint32_t, std::wstring&) override { return false; }
    bool PassTrustedMsiFilter(AskEvent&, EVENT_REPORT&, VESK_SysEvent&, uint32_t) override { return true; }
    bool PassOfficeSearchFilter(EVENT_REPORT&, VESK_SysEvent&, uint32_t) override { return true; }
    void ForgetCopyThread(uint32_t) noexcept override {}
    void OnEmptyWslImage(uint32_t) override {}
    void NotifyRegisteredProcessTermination(EVENT_REPORT&) override {}
    bool UpdateServicesExclusionList(EVENT_REPORT&) override { return true; }
    bool SelfProtectMainObjective() noexcept override { return false; }
    bool ViolatesProtection(EVENT_REPORT&) override { return false; }
    VESKSTATUS DriverProtectionCheck(EVENT_REPORT&) override { return VESK_OK; }
    bool IsInDenyList(EVENT_REPORT&) override { return false; }
    bool ExcludeFriendProcess(AskEvent&, EVENT_REPORT&) override { return true; }
    bool UpdateProcessProtection(EVENT_REPORT&) override { return true; }
    // Only a suspicious event can be disabled, and with no records kept every
    // handler that asked counts as all of them.
    bool RecordSuspiciousEventDisable(const EVENT_REPORT& report, const EventHandlerRecord&) override
    {
        return report.ulEventType == VESK_EVENT_ID_SUSPICIOUS;
    }
    bool IsAllModuleDisableEvent(const EVENT_REPORT&, const HandlerList*) override { return true; }
    bool IsSuspiciousEventDisabledForHandler(const EVENT_REPORT&, const EventHandlerRecord&) override { return false; }
    void ForgetSuspiciousEventRecords(uint32_t) override {}
    std::wstring ExploitDumpFolder() override { return {}; }
    void ForEachProcess(const ProcessVisitor&) override {}
    bool IsSystemProcess(uint32_t) override { return false; }
    ProcessLookup FindProcessImage(uint32_t, std::wstring& image, bool) override
    {
        image.clear();
        return ProcessLookup::Missing;
    }
};
