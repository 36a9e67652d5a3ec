#include "PoolSettings.h"

#include "LogLine.h"
#include "ProcessPolicy.h"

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
    LOG_INFO << L"CAdapterEventWorkerThreadPoolImpl::SetBypassProcessNotificationFromRemote" << L", value=" << bOn;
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
    m_policies.Installers().SetNonMsiInstallerSkipList(imageNames.c_str(), genericNames.c_str());
}

void CPoolSettings::SetNonMsiInstallerBlacklist(const std::wstring& blacklist)
{
    m_policies.Installers().SetNonMsiInstallerBlacklist(blacklist.c_str());
}

void CPoolSettings::SetInstallerCmdLineArgList(const std::wstring& arguments)
{
    m_policies.Installers().SetInstallerCmdLineArgList(arguments.c_str());
}

VESKSTATUS CPoolSettings::SetChildMsiFileSizeThreshold(uint32_t bytes)
{
    if (!m_pool.Impl())
        return VESK_E_NO_OBJECT;
    m_policies.Installers().SetChildMsiFileSizeThreshold(bytes);
    return VESK_OK;
}

void CPoolSettings::SetEnableInstallerKernelExclusion(bool bOn)
{
    m_policies.Installers().SetEnableInstallerKernelExclusion(bOn);
}

void CPoolSettings::SetDropWSLEvent(bool bOn)
{
    m_policies.SetDropWSLEvent(bOn);
}

void CPoolSettings::SetCopyHitCounts(uint32_t count)
{
    m_policies.Copies().SetHitCounts(count);
}

void CPoolSettings::SetCopyHitDuration(uint32_t milliseconds)
{
    m_policies.Copies().SetDuration(milliseconds);
}

void CPoolSettings::SetSystemBusyOpenDocAppImageNames(const std::wstring& imageNames, uint32_t intervalSec)
{
    m_policies.Installers().SetSystemBusyOpenDocAppImageNames(imageNames.c_str(), intervalSec);
}

void CPoolSettings::InitializeSystemStateMonitor(uint32_t checkPeriodSec, uint32_t longestBusySec)
{
    m_pool.Impl()->InitializeSystemStateMonitor(checkPeriodSec, longestBusySec);
}
