#include "PoolSettings.h"

#include "LogLine.h"
#include "ProcessPolicy.h"

namespace {

template <typename Value>
void AwaitingReceiver(const wchar_t* operation, const Value& value)
{
    LOG_NOTICE << operation << L" has no receiver in the pool yet; not applied: " << value;
}

}  // namespace

VESKSTATUS CPoolSettings::ApplyThreadPoolSetting(const std::wstring& setting)
{
    return m_pool.Impl()->ApplyThreadPoolSetting(setting);
}

VESKSTATUS CPoolSettings::CreateResourceTypeQueue(uint32_t capacity)
{
    return m_pool.Impl()->CreateResourceTypeQueue(capacity);
}

void CPoolSettings::SetEnableRansomwareKeystrokeEvent(bool bOn)
{
    m_pool.NormalImpl()->SetSendRansomwareKeystrokeEvent(bOn);
}

void CPoolSettings::SetBypassProcessNotificationFromRemote(bool bOn)
{
    m_pool.Impl()->SetBypassProcessNotificationFromRemote(bOn);
}

void CPoolSettings::SetEnableFileCopyMonitor(bool bOn)
{
    m_pool.Impl()->SetEnableFileCopyMonitor(bOn);
}

void CPoolSettings::SetDumpExploitProcess(bool bOn)
{
    m_pool.NormalImpl()->SetDumpExploitProcess(bOn);
}

void CPoolSettings::SetEnableCleanTimeoutBlock(bool bOn)
{
    m_pool.Impl()->SetEnableCleanTimeoutBlock(bOn);
}

void CPoolSettings::SetPredefinedProcessLists(const std::wstring& trusted, const std::wstring& skipped,
                                              const std::wstring& msiSkipExtensions)
{
    if (CProcessPolicy* processes = m_port.ProcessPolicy())
        processes->ApplyProcessLists(trusted, skipped, msiSkipExtensions);
}

VESKSTATUS CPoolSettings::BuildTrustedAndSkippedProcesses()
{
    CProcessPolicy* processes = m_port.ProcessPolicy();
    return processes ? processes->BuildTrustedAndSkippedProcesses() : VESK_E_NOT_INITIALIZED;
}

void CPoolSettings::SetNonMsiInstallerSkipList(const std::wstring& imageNames, const std::wstring& genericNames)
{
    AwaitingReceiver(L"SetNonMsiInstallerSkipList", imageNames + L" | " + genericNames);
}

void CPoolSettings::SetNonMsiInstallerBlacklist(const std::wstring& blacklist)
{
    AwaitingReceiver(L"SetNonMsiInstallerBlacklist", blacklist);
}

void CPoolSettings::SetInstallerCmdLineArgList(const std::wstring& arguments)
{
    AwaitingReceiver(L"SetInstallerCmdLineArgList", arguments);
}

VESKSTATUS CPoolSettings::SetChildMsiFileSizeThreshold(uint32_t bytes)
{
    AwaitingReceiver(L"SetChildMsiFileSizeThreshold", bytes);
    return VESK_E_NO_OBJECT;
}

void CPoolSettings::SetEnableInstallerKernelExclusion(bool bOn)
{
    AwaitingReceiver(L"EnableInstallerKernelExclusion", bOn);
}

void CPoolSettings::SetDropWSLEvent(bool bOn)
{
    AwaitingReceiver(L"SetDropWSLEvent", bOn);
}

void CPoolSettings::SetCopyHitCounts(uint32_t count)
{
    AwaitingReceiver(L"SetCopyHitCounts", count);
}

void CPoolSettings::SetCopyHitDuration(uint32_t milliseconds)
{
    AwaitingReceiver(L"SetCopyHitDuration", milliseconds);
}

void CPoolSettings::InitializeSystemStateMonitor(uint32_t checkPeriodSec, uint32_t longestBusySec)
{
    AwaitingReceiver(L"CSystemStateMonitor::Initialize",
                     (static_cast<uint64_t>(checkPeriodSec) << 32) | longestBusySec);
}

void CPoolSettings::SetSystemBusyOpenDocAppImageNames(const std::wstring& imageNames, uint32_t intervalSec)
{
    AwaitingReceiver(L"SetSystemBusyOpenDocAppImageNames", imageNames);
    AwaitingReceiver(L"SetSystemBusyOpenDocAppImageNames interval", intervalSec);
}
