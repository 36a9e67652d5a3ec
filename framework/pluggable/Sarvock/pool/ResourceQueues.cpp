#include "ResourceQueues.h"

#include "LogLine.h"

namespace {

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) noexcept : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&m_lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& m_lock;
};

uint32_t LowBits(const void* pointer) noexcept
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

VESKSTATUS CResourceQueues::Create(uint64_t queueLimit) noexcept
{
    const uint64_t limit = queueLimit < MAX_QUEUE_LIMIT ? queueLimit : MAX_QUEUE_LIMIT;
    bool allMade = true;
    for (uint32_t t = 0; t < RESOURCE_TYPE_COUNT && allMade; ++t) {
        TypeQueue& q = m_queues[t];
        ExclusiveLock guard(q.lock);
        q.ring = CEventRingQueue::Create(SlotsFor(t, limit));
        allMade = q.ring != nullptr;
    }
    if (!allMade) {
        LOG_CRITICAL << L"Critical problem!!! Allocate internal queue failed!";
        Destroy();
        return VESK_E_QUEUE_ALLOC_FAILED;
    }
    m_ullQueueLimit.store(limit);
    m_bExists.store(true);
    return VESK_OK;
}

bool CResourceQueues::Push(ResourceType type, const AskEvent& evt) noexcept
{
    if (type >= RESOURCE_TYPE_COUNT)
        return false;
    TypeQueue& q = m_queues[type];
    const CEventRingQueue* candidate = nullptr;
    bool pushed = false;
    bool wake = false;
    {
        ExclusiveLock guard(q.lock);
        CEventRingQueue* target = q.candidate ? q.candidate.get() : q.ring.get();
        pushed = !q.bClosed && target && target->Push(evt);
        candidate = q.candidate.get();
        wake = pushed && q.uiWaiters > 0;
    }
    // After the lock: a worker woken under it would only sleep again on the
    // lock. The condition variable is the type's and outlives every ring.
    if (wake)
        WakeConditionVariable(&q.notEmpty);
    if (pushed && candidate)
        LOG_INFO << L"Queue size is changing, push to candidate queue, type=" << static_cast<uint32_t>(type)
                 << L" queue ptr=" << LowBits(candidate);
    return pushed;
}

bool CResourceQueues::Pop(ResourceType type, AskEvent& evt) noexcept
{
    if (type >= RESOURCE_TYPE_COUNT)
        return false;
    TypeQueue& q = m_queues[type];
    std::unique_ptr<CEventRingQueue> retired;
    bool popped = false;
    {
        ExclusiveLock guard(q.lock);
        if (q.candidate && (!q.ring || q.ring->Empty())) {
            LOG_INFO << L"Adjust resource type queue with new limited size for type=" << static_cast<uint32_t>(type)
                     << L" change queue ptr from old " << LowBits(q.ring.get()) << L" to new "
                     << LowBits(q.candidate.get());
            retired = std::move(q.ring);
            q.ring = std::move(q.candidate);
        }
        popped = q.ring && q.ring->Pop(evt);
    }
    return popped;
}

uint64_t CResourceQueues::Count(ResourceType type) const noexcept
{
    if (type >= RESOURCE_TYPE_COUNT)
        return 0;
    auto& q = const_cast<TypeQueue&>(m_queues[type]);
    AcquireSRWLockShared(&q.lock);
    const uint64_t count = q.ring ? q.ring->Count() : 0;
    ReleaseSRWLockShared(&q.lock);
    return count;
}

void CResourceQueues::WakeAll() noexcept
{
    for (TypeQueue& q : m_queues) {
        ExclusiveLock guard(q.lock);
        WakeAllConditionVariable(&q.notEmpty);
    }
}

void CResourceQueues::Close() noexcept
{
    for (TypeQueue& q : m_queues) {
        ExclusiveLock guard(q.lock);
        q.bClosed = true;
        WakeAllConditionVariable(&q.notEmpty);
    }
}

VESKSTATUS CResourceQueues::CreateCandidates(uint32_t capacity) noexcept
{
    if (capacity < 2) {
        LOG_NOTICE << L"Resource queue size " << capacity << L" holds no event; the queues stay as they are";
        return VESK_E_INVALID_ARG;
    }
    const uint32_t slots = capacity < MAX_QUEUE_LIMIT ? capacity : static_cast<uint32_t>(MAX_QUEUE_LIMIT);
    if (slots == m_ullQueueLimit.load())
        return VESK_E_NOT_INITIALIZED;
    bool allReady = true;
    for (uint32_t t = 0; t < RESOURCE_TYPE_COUNT; ++t) {
        TypeQueue& q = m_queues[t];
        ExclusiveLock guard(q.lock);
        const uint32_t wanted = SlotsFor(t, slots);
        if (q.candidate) {
            if (q.candidate->Capacity() == wanted)
                continue;
            LOG_CRITICAL << L"Critical problem!!! Adjust internal queue for resource type=" << t
                         << L" failed. The previous candidate is in use, we may need to try again later!, ptr="
                         << LowBits(q.candidate.get());
            allReady = false;
            continue;
        }
        if (q.ring && q.ring->Capacity() == wanted)
            continue;
        q.candidate = CEventRingQueue::Create(wanted);
        if (!q.candidate) {
            LOG_CRITICAL << L"Critical problem!!! Adjust internal queue for resource type=" << t
                         << L" failed. We may need to try again later!";
            return VESK_E_QUEUE_ALLOC_FAILED;
        }
        LOG_INFO << L"Create resource type=" << t << L" queue successfully, ptr=" << LowBits(q.candidate.get());
    }
    // A type whose earlier candidate still waits has not changed yet: the size
    // is recorded only when every type has its ring of it, so a later call
    // with the same size tries again.
    if (allReady)
        m_ullQueueLimit.store(slots);
    return allReady ? VESK_OK : VESK_E_QUEUE_ALLOC_FAILED;
}

void CResourceQueues::Destroy() noexcept
{
    m_bExists.store(false);
    for (TypeQueue& q : m_queues) {
        ExclusiveLock guard(q.lock);
        q.ring.reset();
        q.candidate.reset();
    }
}
