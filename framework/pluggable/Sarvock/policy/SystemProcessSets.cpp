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

void CSystemProcessSets::Add(PidSet& set, uint32_t pid, bool bLiveToo)
{
    boost::unique_lock<boost::shared_mutex> lock(set.lock);
    if (bLiveToo)
        set.pids.insert(pid);
    if (set.rebuilt)
        set.rebuilt->insert(pid);
}

void CSystemProcessSets::OnProcessStarted(uint32_t pid, const std::wstring& lowerPath)
{
    if (m_setServiceProcessPaths.count(lowerPath) != 0)
        Add(m_serviceProcessPids, pid, true);
    if (m_setSystemProcessPaths.count(lowerPath) != 0)
        Add(m_systemProcessPids, pid, true);
}

void CSystemProcessSets::Listed(uint32_t pid, const std::wstring& lowerPath)
{
    if (m_setServiceProcessPaths.count(lowerPath) != 0)
        Add(m_serviceProcessPids, pid, false);
    if (m_setSystemProcessPaths.count(lowerPath) != 0)
        Add(m_systemProcessPids, pid, false);
}

void CSystemProcessSets::Forget(uint32_t pid)
{
    for (PidSet* set : {&m_serviceProcessPids, &m_systemProcessPids}) {
        boost::unique_lock<boost::shared_mutex> lock(set->lock);
        set->pids.erase(pid);
        if (set->rebuilt)
            set->rebuilt->erase(pid);
    }
}

void CSystemProcessSets::Begin()
{
    for (PidSet* set : {&m_serviceProcessPids, &m_systemProcessPids}) {
        boost::unique_lock<boost::shared_mutex> lock(set->lock);
        set->rebuilt.emplace();
    }
}

void CSystemProcessSets::End(bool bSwapIn)
{
    for (PidSet* set : {&m_serviceProcessPids, &m_systemProcessPids}) {
        boost::unique_lock<boost::shared_mutex> lock(set->lock);
        if (bSwapIn && set->rebuilt)
            set->pids.swap(*set->rebuilt);
        set->rebuilt.reset();
    }
}

CSystemProcessSets::Rebuild::Rebuild(CSystemProcessSets& sets) : m_sets(sets), m_turn(sets.m_lockRebuild)
{
    m_sets.Begin();
}

CSystemProcessSets::Rebuild::~Rebuild()
{
    if (m_turn.owns_lock())
        m_sets.End(false);
}

void CSystemProcessSets::Rebuild::OnProcessListed(uint32_t pid, const std::wstring& lowerPath)
{
    m_sets.Listed(pid, lowerPath);
}

void CSystemProcessSets::Rebuild::Commit()
{
    m_sets.End(true);
    m_turn.unlock();
}

bool CSystemProcessSets::IsServiceProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_serviceProcessPids.lock);
    return m_serviceProcessPids.pids.count(pid) != 0;
}

bool CSystemProcessSets::IsSystemProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_systemProcessPids.lock);
    return m_systemProcessPids.pids.count(pid) != 0;
}
