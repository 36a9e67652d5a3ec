#pragma once
// A set of process ids behind its own reader/writer lock: look-ups shared,
// changes exclusive. An empty set answers without taking the lock.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <set>

#include "Locks.h"

class CPidSet {
public:
    CPidSet() = default;
    CPidSet(const CPidSet&) = delete;
    CPidSet& operator=(const CPidSet&) = delete;

    bool Contains(uint32_t pid) const noexcept
    {
        if (m_nSize.load() == 0)
            return false;
        CSrwSharedGuard guard(m_lock);
        return m_pids.count(pid) != 0;
    }
    // False when the pid was there already. A failed allocation throws, and the
    // lock is given back.
    bool Insert(uint32_t pid)
    {
        CSrwExclusiveGuard guard(m_lock);
        const bool inserted = m_pids.insert(pid).second;
        m_nSize.store(m_pids.size());
        return inserted;
    }
    bool Erase(uint32_t pid) noexcept
    {
        CSrwExclusiveGuard guard(m_lock);
        const bool erased = m_pids.erase(pid) != 0;
        m_nSize.store(m_pids.size());
        return erased;
    }

private:
    mutable SRWLOCK m_lock = SRWLOCK_INIT;
    std::set<uint32_t> m_pids;  // guarded by m_lock
    std::atomic<size_t> m_nSize{0};
};
