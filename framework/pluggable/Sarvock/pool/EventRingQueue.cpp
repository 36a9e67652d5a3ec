#include "EventRingQueue.h"

#include <new>

std::unique_ptr<CEventRingQueue> CEventRingQueue::Create(uint32_t capacity) noexcept
{
    if (capacity < 2)
        return nullptr;
    std::unique_ptr<AskEvent[]> slots(new (std::nothrow) AskEvent[capacity]);
    if (!slots)
        return nullptr;
    return std::unique_ptr<CEventRingQueue>(new (std::nothrow) CEventRingQueue(std::move(slots), capacity));
}

bool CEventRingQueue::Push(const AskEvent& evt) noexcept
{
    const uint32_t next = (m_uiWrite + 1) % m_uiCapacity;
    if (next == m_uiRead)
        return false;
    m_slots[m_uiWrite] = evt;
    m_uiWrite = next;
    ++m_ullCount;
    return true;
}

bool CEventRingQueue::Pop(AskEvent& evt) noexcept
{
    if (m_uiRead == m_uiWrite)
        return false;
    evt = m_slots[m_uiRead];
    m_uiRead = (m_uiRead + 1) % m_uiCapacity;
    --m_ullCount;
    return true;
}
