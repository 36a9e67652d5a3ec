#include "SystemProcessSets.h"

#include <boost/thread/locks.hpp>

#include "BraskTrie.h"
#include "PathEnvironment.h"

namespace {

struct ServiceProcess {
    const wchar_t* path;
    bool bSystem;
};

constexpr ServiceProcess kServiceProcesses[] = {
    {L"%windir%\\system32\\csrss.exe", true},     {L"%windir%\\system32\\lsass.exe", true},
    {L"%windir%\\system32\\winlogon.exe", false}, {L"%windir%\\system32\\services.exe", false},
    {L"%windir%\\system32\\svchost.exe", false},
};

}  // namespace

CSystemProcessSets::CSystemProcessSets()
{
    for (const ServiceProcess& process : kServiceProcesses) {
        std::wstring path = process.path;
        ExpandPathEnvironment(path);
        path = BraskTrie::FoldAsciiCopy(path);
        m_setServiceProcessPaths.insert(path);
        if (process.bSystem)
            m_setSystemProcessPaths.insert(path);
    }
}

void CSystemProcessSets::OnProcessStarted(uint32_t pid, const std::wstring& lowerPath)
{
    if (m_setServiceProcessPaths.count(lowerPath) != 0) {
        boost::unique_lock<boost::shared_mutex> lock(m_lockServiceProcessPid);
        m_setServiceProcessPids.insert(pid);
    }
    if (m_setSystemProcessPaths.count(lowerPath) != 0) {
        boost::unique_lock<boost::shared_mutex> lock(m_lockSystemProcessPid);
        m_setSystemProcessPids.insert(pid);
    }
}

void CSystemProcessSets::Forget(uint32_t pid)
{
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lockServiceProcessPid);
        m_setServiceProcessPids.erase(pid);
    }
    boost::unique_lock<boost::shared_mutex> lock(m_lockSystemProcessPid);
    m_setSystemProcessPids.erase(pid);
}

void CSystemProcessSets::Clear()
{
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lockServiceProcessPid);
        m_setServiceProcessPids.clear();
    }
    boost::unique_lock<boost::shared_mutex> lock(m_lockSystemProcessPid);
    m_setSystemProcessPids.clear();
}

bool CSystemProcessSets::IsServiceProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockServiceProcessPid);
    return m_setServiceProcessPids.count(pid) != 0;
}

bool CSystemProcessSets::IsSystemProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockSystemProcessPid);
    return m_setSystemProcessPids.count(pid) != 0;
}
