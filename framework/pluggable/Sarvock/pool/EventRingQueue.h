#pragma once
// A bounded ring of envelopes copied by value. One slot always stays free, so a
// ring of N slots holds N - 1 envelopes. Not locked: its owner, the resource
// queue of one type, guards it.
#include <cstdint>
#include <memory>

#include "AskEvent.h"

class CEventRingQueue {
public:
    // Null when the slots cannot be allocated (or fewer than 2 are asked for).
    static std::unique_ptr<CEventRingQueue> Create(uint32_t capacity) noexcept;

    bool Push(const AskEvent& evt) noexcept;
    bool Pop(AskEvent& evt) noexcept;
    uint64_t Count() const noexcept { return m_ullCount; }
    bool Empty() const noexcept { return m_ullCount == 0; }
    uint32_t Capacity() const noexcept { return m_uiCapacity; }

private:
    CEventRingQueue(std::unique_ptr<AskEvent[]> slots, uint32_t capacity) noexcept
        : m_slots(std::move(slots)), m_uiCapacity(capacity)
    {
    }

    std::unique_ptr<AskEvent[]> m_slots;
    uint32_t m_uiCapacity;
    uint32_t m_uiWrite = 0;
    uint32_t m_uiRead = 0;
    uint64_t m_ullCount = 0;
};
