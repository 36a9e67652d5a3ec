#include "ProcessPoolPolicies.h"

#include "ExceptionBoundary.h"
#include "ExceptionListRecords.h"

// Admission runs on the helper library's thread: a set that cannot be asked
// counts as not holding the process, so the event is inspected.
bool CProcessPoolPolicies::IsSkippedProcess(uint32_t pid) noexcept
{
    return GuardedCall(L"IsSkippedProcess", false, [&] { return m_processes.IsSkippedProcess(pid); });
}

bool CProcessPoolPolicies::IsTrustedProcess(uint32_t pid) noexcept
{
    return GuardedCall(L"IsTrustedProcess", false, [&] { return m_processes.IsTrustedProcess(pid); });
}

bool CProcessPoolPolicies::IsServiceProcess(uint32_t pid) noexcept
{
    return GuardedCall(L"IsServiceProcess", false, [&] { return m_processes.IsServiceProcess(pid); });
}

bool CProcessPoolPolicies::IsTrustedOfficeProcess(uint32_t pid) noexcept
{
    return GuardedCall(L"IsTrustedOfficeProcess", false,
                       [&] { return m_processes.TrustedProcesses().IsOfficeProcess(pid); });
}

// A WSL process that starts without an image is not inspected; while WSL
// events are dropped, the driver stops reporting it altogether.
void CProcessPoolPolicies::OnEmptyWslImage(uint32_t objectPid)
{
    if (m_hooks.IsDropWSLEventOn())
        m_processes.ExcludeImagelessWslProcess(objectPid);
}

void CProcessPoolPolicies::NotifyRegisteredProcessTermination(EVENT_REPORT& report)
{
    m_processes.NotifyRegisteredProcessTermination(&report);
}

bool CProcessPoolPolicies::UpdateServicesExclusionList(EVENT_REPORT& report)
{
    return m_processes.UpdateServicesExclusionList(&report);
}

bool CProcessPoolPolicies::ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& report)
{
    return m_processes.ExcludeFriendProcess(slot, &report, m_hooks);
}

void CProcessPoolPolicies::ForEachProcess(const ProcessVisitor& visit)
{
    // Upgradeable, as the exception-list walks hold it: one walker at a time while the driver is called.
    m_processes.ProcessTable().WalkForUpdate([&](const ProcessInfoEntry& entry, const CProcessInfoTable::Store&) {
        visit(entry.dwPid, entry.wstrImagePath);
    });
}

ProcessLookup CProcessPoolPolicies::FindProcessImage(uint32_t pid, std::wstring& image, bool wait)
{
    image.clear();
    bool busy = false;
    const std::optional<ProcessInfoEntry> entry =
        wait ? m_processes.ProcessTable().Find(pid) : m_processes.ProcessTable().TryFind(pid, busy);
    if (busy)
        return ProcessLookup::Busy;
    if (!entry)
        return ProcessLookup::Missing;
    image = entry->wstrImagePath;
    return ProcessLookup::Found;
}
