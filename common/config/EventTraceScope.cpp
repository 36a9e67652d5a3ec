#include "EventTraceScope.h"

#include <windows.h>

#include "VeskTrace.h"

bool EventTraceScope::TracingOn() noexcept
{
    return VeskTrace_IsEnabled() != 0;
}

int64_t EventTraceScope::ReadCounter() noexcept
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void EventTraceScope::WriteRecord(const wchar_t* label, uint64_t context, uint32_t firstId, uint32_t secondId,
                                  const int64_t* startCounter, uint8_t flag) noexcept
{
    VeskTrace_WriteTimedRecord(label, context, firstId, secondId, startCounter, flag);
}

EventTraceScope::EventTraceScope(const wchar_t* label, uint64_t context, uint32_t firstId, uint32_t secondId,
                                 uint8_t flag) noexcept
    : m_pwszLabel(label), m_ullContext(context), m_uiFirstId(firstId), m_uiSecondId(secondId), m_flag(flag)
{
    if (TracingOn()) {
        LARGE_INTEGER counter{};
        m_iCounterReadResult = QueryPerformanceCounter(&counter);
        m_llStartCounter = counter.QuadPart;
    }
}

void EventTraceScope::End() noexcept
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    if (TracingOn())
        WriteRecord(m_pwszLabel, m_ullContext, m_uiFirstId, m_uiSecondId, &m_llStartCounter, m_flag);
}
