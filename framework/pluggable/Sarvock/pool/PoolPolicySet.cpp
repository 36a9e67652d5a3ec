#include "PoolPolicySet.h"

#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "OfficeTempFileName.h"
#include "VeskSystemState.h"

CPoolPolicySet::CPoolPolicySet(PluginInterfaceOrganizer* host, CProcessPolicy& processes, PoolPolicyClocks clocks)
    : CProcessPoolPolicies(processes, *this),
      m_goodness(host),
      m_installers(host, *this, m_goodness),
      m_skipRules(host, *this, *this, m_goodness),
      // Under the copy monitor's lock, so a burst's start and end reach the
      // busy states in the order the monitor found them.
      m_copies(std::move(clocks.tick), [this](bool bEntered) {
          if (bEntered)
              RecordBusyStateEntry(VESK_SYSTEM_IO_BUSY_FILE_COPY);
          else
              ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
      })
{
}

bool CPoolPolicySet::IsCopyBehavior(const EVENT_REPORT& report) noexcept
{
    // On the driver's thread nothing may escape: an event that could not be judged is no copy, and is inspected.
    const bool copy = GuardedCall(L"CopyBehaviorMonitor::ProcessEvent", false, [&] {
        uint8_t enter = 0;
        uint8_t exit = 0;
        return m_copies.ProcessEvent(&report, &enter, &exit);
    });
    MakeBusyStateCalls();
    return copy;
}

void CPoolPolicySet::EnteringBusyState(uint32_t state) noexcept
{
    if (CSystemStateMonitor* monitor = m_pStateMonitor.load())
        GuardedCall(L"CSystemStateMonitor::EnteringBusyState", [&] { monitor->EnteringBusyState(state); });
}

void CPoolPolicySet::RecordBusyStateEntry(uint32_t state) noexcept
{
    if (CSystemStateMonitor* monitor = m_pStateMonitor.load())
        GuardedCall(L"CSystemStateMonitor::RecordBusyStateEntry", [&] { monitor->RecordBusyStateEntry(state); });
}

void CPoolPolicySet::MakeBusyStateCalls() noexcept
{
    if (CSystemStateMonitor* monitor = m_pStateMonitor.load())
        GuardedCall(L"CSystemStateMonitor::FlushQueuedCalls", [&] { monitor->FlushQueuedCalls(); });
}

void CPoolPolicySet::ExitingBusyState(uint32_t state) noexcept
{
    if (CSystemStateMonitor* monitor = m_pStateMonitor.load())
        GuardedCall(L"CSystemStateMonitor::ExitingBusyState", [&] { monitor->ExitingBusyState(state); });
}

void CPoolPolicySet::ForgetCopyThread(uint32_t threadId) noexcept
{
    GuardedCall(L"CopyBehaviorMonitor::RemoveThread", [&] { m_copies.RemoveThread(threadId); });
}

bool CPoolPolicySet::PassTrustedMsiFilter(AskEvent& slot, EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid)
{
    return m_skipRules.PassTrustedMsiFilter(slot, report, record, pid, m_installers.InstallerKernelExclusionEnabled());
}

bool CPoolPolicySet::PassOfficeSearchFilter(EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid)
{
    return m_skipRules.PassOfficeSearchFilter(report, record, pid);
}

void CPoolPolicySet::HandleMsiOnCreate(AskEvent& slot, uint32_t parentPid, uint32_t pid, const std::wstring& lowerPath,
                                       const wchar_t* commandLine)
{
    m_installers.HandleMsiOnCreate(&slot, parentPid, pid, lowerPath.c_str(), commandLine);
}

void CPoolPolicySet::HandleNonMsiOnCreate(AskEvent& slot, uint32_t pid, uint32_t parentPid, const std::wstring& path,
                                          const wchar_t* commandLine)
{
    m_installers.HandleNonMsiOnCreate(&slot, pid, parentPid, path.c_str(), commandLine);
}

bool CPoolPolicySet::IsOpenDocumentApp(std::wstring_view lowerFileName, uint32_t& intervalSec)
{
    if (!m_installers.OpenDocApps().Contains(lowerFileName))
        return false;
    intervalSec = m_installers.OpenDocApps().IntervalSec();
    return true;
}

bool CPoolPolicySet::IsMsiSkipExtension(std::wstring_view extension)
{
    std::wstring name(extension);
    return Processes().MsiSkipExtensions().Contains(name);
}

bool CPoolPolicySet::IsOfficeTempFileName(const wchar_t* path)
{
    return ::IsOfficeTempFileName(path);
}

void CPoolPolicySet::SetPoolModeFlags(uint32_t mask)
{
    m_nSystemBusyState.exchange(mask);
    if (mask & VESK_SYSTEM_IO_BUSY_INSTALLAPP)
        return;
    const uint32_t service = MsiServicePid();
    if (service != 0 && IsExceptionProcess(service))
        AddRemoveExcludedProc(false, service, false);
}

void CPoolPolicySet::SetDropWSLEvent(bool bOn)
{
    LOG_INFO << L"CAdapterEventWorkerThreadPoolImpl::SetDropWSLEvent" << L" DropWSLEvent = " << bOn;
    m_bDropWSLEvent.store(bOn);
}
