#pragma once
// The worker contexts, numbered by type order (Process first, Service last).
// The table's reader/writer lock guards the array's life: look-ups take it
// shared, creation and freeing exclusive, and only the holder of the pool's
// m_lockThreads creates or frees. ForEach and the thread-context look-ups take
// a context's lock under it, never the other way round. The stop waits for the
// workers outside this lock (it walks by index under m_lockThreads, which keeps
// the contexts), so a handler that looks a worker up during the stop goes on.
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Locks.h"
#include "ResourceType.h"
#include "WorkerThreadContext.h"

struct ThreadContextRecord {
    uint32_t uiTid;
    uint32_t uiState;
    uint32_t uiStartTime;
};
static_assert(sizeof(ThreadContextRecord) == 12);

using ThreadWeights = std::array<uint64_t, RESOURCE_TYPE_COUNT>;

class CWorkerContextTable {
public:
    CWorkerContextTable() = default;
    CWorkerContextTable(const CWorkerContextTable&) = delete;
    CWorkerContextTable& operator=(const CWorkerContextTable&) = delete;

    // One context per unit of weight; false (and none) when one cannot be made.
    bool Create(const ThreadWeights& weights, CAdapterEventWorkerThreadPoolImpl* pool) noexcept;
    void Free() noexcept;
    size_t Size() const noexcept;
    // Moves contexts between types to match new weights of the same total.
    void Reassign(const ThreadWeights& weights) noexcept;

    // The context at an index, for the owner of the threads while they run.
    WorkerThreadContext* At(size_t index) const noexcept;

    // Calls fn(context) for each context under the shared lock. What fn throws
    // leaves the walk (the lock is let go) for its caller's boundary.
    template <typename Fn>
    void ForEach(Fn&& fn) const
    {
        CSrwSharedGuard guard(m_lock);
        for (const auto& context : m_contexts)
            fn(*context);
    }

    // Other plug-ins' view of a worker, found by thread id.
    void UpdateThreadContext(uint32_t tid, uint32_t state, uint32_t startTime) noexcept;
    void GetThreadContext(uint32_t tid, ThreadContextRecord* out) const noexcept;

private:
    mutable SRWLOCK m_lock = SRWLOCK_INIT;
    std::vector<std::unique_ptr<WorkerThreadContext>> m_contexts;  // guarded by m_lock
};
