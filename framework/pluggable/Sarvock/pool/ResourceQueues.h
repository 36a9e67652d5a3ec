#pragma once
// The seven resource-type queues. Each type has one lock, its ring, the
// candidate ring that replaces it when the capacity changes, and a condition
// variable on which that type's idle workers sleep. The condition variable
// belongs to the type, not to a ring, so swapping rings never pulls it from
// under a sleeping worker; and a push wakes a worker only when one sleeps.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "AskEvent.h"
#include "EventRingQueue.h"
#include "Locks.h"
#include "ResourceType.h"
#include "VeskStatus.h"

class CResourceQueues {
public:
    CResourceQueues() = default;
    CResourceQueues(const CResourceQueues&) = delete;
    CResourceQueues& operator=(const CResourceQueues&) = delete;

    // All seven rings or none: VESK_E_QUEUE_ALLOC_FAILED leaves none.
    VESKSTATUS Create(uint64_t queueLimit) noexcept;
    bool Exists() const noexcept { return m_bExists.load(); }
    uint64_t QueueLimit() const noexcept { return m_ullQueueLimit.load(); }

    // False when the type has no ring or its ring (the candidate while one waits) is full.
    bool Push(ResourceType type, const AskEvent& evt) noexcept;
    // The oldest envelope; swaps the candidate in once the old ring is empty.
    bool Pop(ResourceType type, AskEvent& evt) noexcept;
    // Envelopes in the type's ring, not counting a candidate.
    uint64_t Count(ResourceType type) const noexcept;

    // Sleeps once on the type while it has nothing and stopWaiting() says no;
    // returns on a push, a WakeAll, a spurious wake-up or the timeout.
    template <typename StopWaiting>
    void WaitForEvent(ResourceType type, DWORD timeoutMs, StopWaiting&& stopWaiting) noexcept
    {
        TypeQueue& q = m_queues[type];
        CSrwExclusiveGuard guard(q.lock);
        if (!HasEventsLocked(q) && !stopWaiting()) {
            ++q.uiWaiters;
            SleepConditionVariableSRW(&q.notEmpty, &q.lock, timeoutMs, 0);
            --q.uiWaiters;
        }
    }
    // Wakes every sleeping worker of every type (the end, a change of types).
    void WakeAll() noexcept;
    // From now on every push is refused: the pool is ending.
    void Close() noexcept;

    // Prepares candidate rings of a new capacity (the Ask ring keeps 50 slots).
    // VESK_E_NOT_INITIALIZED when nothing is to change.
    VESKSTATUS CreateCandidates(uint32_t capacity) noexcept;

    // Pops every envelope of every type, calling onEvent outside the locks.
    template <typename OnEvent>
    void Drain(OnEvent&& onEvent) noexcept
    {
        for (uint32_t t = 0; t < RESOURCE_TYPE_COUNT; ++t) {
            AskEvent evt{};
            while (Pop(static_cast<ResourceType>(t), evt))
                onEvent(evt);
        }
    }

    void Destroy() noexcept;

private:
    struct TypeQueue {
        SRWLOCK lock = SRWLOCK_INIT;
        CONDITION_VARIABLE notEmpty = CONDITION_VARIABLE_INIT;
        std::unique_ptr<CEventRingQueue> ring;       // guarded by lock
        std::unique_ptr<CEventRingQueue> candidate;  // guarded by lock
        uint32_t uiWaiters = 0;                      // guarded by lock
        bool bClosed = false;                        // guarded by lock
    };
    static bool HasEventsLocked(const TypeQueue& q) noexcept
    {
        return (q.ring && !q.ring->Empty()) || (q.candidate && !q.candidate->Empty());
    }
    static uint32_t SlotsFor(uint32_t type, uint64_t queueLimit) noexcept
    {
        return type == RESOURCE_ASK ? ASK_QUEUE_SLOTS : static_cast<uint32_t>(queueLimit);
    }

    std::array<TypeQueue, RESOURCE_TYPE_COUNT> m_queues;
    std::atomic<bool> m_bExists{false};
    std::atomic<uint64_t> m_ullQueueLimit{0};
};
