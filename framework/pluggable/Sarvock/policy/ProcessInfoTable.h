#pragma once
// One entry for every running process the pool knows of: its image path and
// whether, and for which event types, it is excluded from inspection. An
// entry's exclusion is recorded only after the driver accepted it.
//
// Thread rule: m_lockProcessInfo guards m_mapProcessInfo. Look-ups take it
// shared, inserts and clears exclusive. A walk that changes entries holds it
// upgradeable throughout (readers go on, a second walker waits) and upgrades
// only to store; the visitor may call other plug-ins and the driver meanwhile,
// but must not call back into this table.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <boost/thread/shared_mutex.hpp>

struct ProcessInfoEntry {
    uint32_t dwPid = 0;
    std::wstring wstrImagePath;  // normalised, long form, lower-cased
    bool bIncludeSubprocess = false;
    uint32_t dwExcludeLevel = 0;  // 0 for an exclusion in its own right, parent's + 1 when inherited
    bool bIsExceptionProc = false;
    uint32_t dwExclusionEventType = 0;  // the driver's excluded event types; 15 is all
};

class CProcessInfoTable {
public:
    // The visitor's way to store an entry's new fields (the key stays).
    using Store = std::function<void(const ProcessInfoEntry&)>;
    using Visitor = std::function<void(const ProcessInfoEntry& entry, const Store& store)>;

    // False, and the existing entry kept, when the pid has one already.
    bool Insert(const ProcessInfoEntry& entry);
    // The erased entry, if there was one.
    std::optional<ProcessInfoEntry> Erase(uint32_t pid);
    // The number of excluded entries it dropped.
    int32_t Clear();

    std::optional<ProcessInfoEntry> Find(uint32_t pid) const;
    // The same without waiting: `busy` is set when the lock was not free at once.
    std::optional<ProcessInfoEntry> TryFind(uint32_t pid, bool& busy) const;
    bool IsExceptionProcess(uint32_t pid) const;
    size_t Size() const;

    // Every entry in pid order, under the upgradeable lock.
    void WalkForUpdate(const Visitor& visitor);
    // One entry, the same way; false when the pid has none.
    bool VisitForUpdate(uint32_t pid, const Visitor& visitor);

private:
    std::map<uint32_t, ProcessInfoEntry> m_mapProcessInfo;
    mutable boost::shared_mutex m_lockProcessInfo;
};
