#include "PoolPolicySet.h"

#include "BraskTrie.h"
#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "PathEnvironment.h"
#include "VeskEventIds.h"
#include "VeskSystemState.h"

namespace {

constexpr uint32_t PROCESS_OPERATION_CREATE = 8;
constexpr uint32_t PROCESS_OPERATION_TERMINATE = 9;

}  // namespace

CPoolPolicySet::CPoolPolicySet(PluginInterfaceOrganizer* host, IProcessTablePort& processes, PoolPolicyClocks clocks)
    : m_processes(processes),
      m_stateMonitor(std::move(clocks.state)),
      m_goodness(host),
      m_installers(host, *this, m_goodness),
      m_skipRules(host, *this, processes, m_goodness),
      m_copies(std::move(clocks.tick))
{
}

bool CPoolPolicySet::IsCopyBehavior(const EVENT_REPORT& report, bool& burstBegan, bool& burstEnded) noexcept
{
    // On the driver's thread nothing may escape: an event that could not be judged is no copy, and is inspected.
    return GuardedCall(L"CopyBehaviorMonitor::ProcessEvent", false, [&] {
        uint8_t enter = 0;
        uint8_t exit = 0;
        const bool copy = m_copies.ProcessEvent(&report, &enter, &exit);
        burstBegan = enter != 0;
        burstEnded = exit != 0;
        return copy;
    });
}

void CPoolPolicySet::EnteringBusyState(uint32_t state) noexcept
{
    GuardedCall(L"CSystemStateMonitor::EnteringBusyState", [&] { m_stateMonitor.EnteringBusyState(state); });
}

void CPoolPolicySet::ExitingBusyState(uint32_t state) noexcept
{
    GuardedCall(L"CSystemStateMonitor::ExitingBusyState", [&] { m_stateMonitor.ExitingBusyState(state); });
}

bool CPoolPolicySet::PassTrustedMsiFilter(AskEvent& slot, EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid)
{
    return m_skipRules.PassTrustedMsiFilter(slot, report, record, pid, m_installers.InstallerKernelExclusionEnabled());
}

bool CPoolPolicySet::PassOfficeSearchFilter(EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid)
{
    return m_skipRules.PassOfficeSearchFilter(report, record, pid);
}

void CPoolPolicySet::ForgetCopyThread(uint32_t threadId) noexcept
{
    GuardedCall(L"CopyBehaviorMonitor::RemoveThread", [&] { m_copies.RemoveThread(threadId); });
}

bool CPoolPolicySet::ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& report)
{
    // The installer handlers of a process's start and end, until the process
    // table's own start-and-end handling calls them. A process that existed at
    // boot is set up with the process table instead.
    if (report.ulEventType != VESK_EVENT_ID_PROCESS || (report.ulEventFlags & EVENT_FLAG_BUFFERED))
        return true;
    const EVENT_REPORT_PROCESS& process = report.process;
    const uint32_t pid = process.ObjectProcId;
    if (process.ulOperation == PROCESS_OPERATION_CREATE) {
        std::wstring image = process.image ? process.image : L"";
        ExpandPathEnvironment(image);
        if (m_processes.IsMsiProcess(pid))
            m_installers.HandleMsiOnCreate(&slot, report.ulProcessId, pid, BraskTrie::FoldAsciiCopy(image).c_str(),
                                           process.pwszCommandLine);
        else
            m_installers.HandleNonMsiOnCreate(&slot, pid, report.ulProcessId, image.c_str(), process.pwszCommandLine);
        if (process.image)
            m_installers.CheckOpenDocumentApp(process.image);
    } else if (process.ulOperation == PROCESS_OPERATION_TERMINATE) {
        if (m_processes.IsMsiProcess(pid))
            m_installers.HandleMsiOnTerminate(pid);
        else
            m_installers.HandleNonMsiOnTerminate(pid);
    }
    return true;
}

void CPoolPolicySet::SetPoolModeFlags(uint32_t mask)
{
    m_nSystemBusyState.exchange(mask);
    if (mask & VESK_SYSTEM_IO_BUSY_INSTALLAPP)
        return;
    const uint32_t service = m_processes.MsiServicePid();
    if (service != 0 && m_processes.IsExceptionProcess(service))
        m_processes.AddRemoveExcludedProc(false, service, false);
}

void CPoolPolicySet::SetDropWSLEvent(bool bOn)
{
    LOG_INFO << L"CAdapterEventWorkerThreadPoolImpl::SetDropWSLEvent" << L" DropWSLEvent = " << bOn;
    m_bDropWSLEvent.store(bOn);
}
