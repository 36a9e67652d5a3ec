#include "ProcessInfoTable.h"

#include <boost/thread/locks.hpp>

namespace {

using UpgradeLock = boost::upgrade_lock<boost::shared_mutex>;

void VisitEntry(UpgradeLock& lock, ProcessInfoEntry& entry, const CProcessInfoTable::Visitor& visitor)
{
    const CProcessInfoTable::Store store = [&](const ProcessInfoEntry& fields) {
        boost::upgrade_to_unique_lock<boost::shared_mutex> exclusive(lock);
        const uint32_t pid = entry.dwPid;
        entry = fields;
        entry.dwPid = pid;
    };
    visitor(entry, store);
}

}  // namespace

bool CProcessInfoTable::Insert(const ProcessInfoEntry& entry)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lockProcessInfo);
    return m_mapProcessInfo.emplace(entry.dwPid, entry).second;
}

std::optional<ProcessInfoEntry> CProcessInfoTable::Erase(uint32_t pid)
{
    UpgradeLock lookup(m_lockProcessInfo);
    const auto it = m_mapProcessInfo.find(pid);
    if (it == m_mapProcessInfo.end())
        return std::nullopt;
    boost::upgrade_to_unique_lock<boost::shared_mutex> exclusive(lookup);
    ProcessInfoEntry erased = std::move(it->second);
    m_mapProcessInfo.erase(it);
    return erased;
}

int32_t CProcessInfoTable::Clear()
{
    boost::unique_lock<boost::shared_mutex> lock(m_lockProcessInfo);
    int32_t excluded = 0;
    for (const auto& [pid, entry] : m_mapProcessInfo)
        excluded += entry.bIsExceptionProc ? 1 : 0;
    m_mapProcessInfo.clear();
    return excluded;
}

std::optional<ProcessInfoEntry> CProcessInfoTable::Find(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockProcessInfo);
    const auto it = m_mapProcessInfo.find(pid);
    if (it == m_mapProcessInfo.end())
        return std::nullopt;
    return it->second;
}

std::optional<ProcessInfoEntry> CProcessInfoTable::TryFind(uint32_t pid, bool& busy) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockProcessInfo, boost::try_to_lock);
    busy = !lock.owns_lock();
    if (busy)
        return std::nullopt;
    const auto it = m_mapProcessInfo.find(pid);
    if (it == m_mapProcessInfo.end())
        return std::nullopt;
    return it->second;
}

bool CProcessInfoTable::IsExceptionProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockProcessInfo);
    const auto it = m_mapProcessInfo.find(pid);
    return it != m_mapProcessInfo.end() && it->second.bIsExceptionProc;
}

size_t CProcessInfoTable::Size() const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockProcessInfo);
    return m_mapProcessInfo.size();
}

void CProcessInfoTable::WalkForUpdate(const Visitor& visitor)
{
    UpgradeLock lock(m_lockProcessInfo);
    for (auto& [pid, entry] : m_mapProcessInfo)
        VisitEntry(lock, entry, visitor);
}

bool CProcessInfoTable::VisitForUpdate(uint32_t pid, const Visitor& visitor)
{
    UpgradeLock lock(m_lockProcessInfo);
    const auto it = m_mapProcessInfo.find(pid);
    if (it == m_mapProcessInfo.end())
        return false;
    VisitEntry(lock, it->second, visitor);
    return true;
}
