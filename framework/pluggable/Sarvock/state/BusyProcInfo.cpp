#include "BusyProcInfo.h"

#include <utility>

CBusyProcInfo::CBusyProcInfo(std::wstring_view path, uint32_t eventBit)
    : m_wstrProcessPath(path), m_ullEventCount(1), m_mapEventTypeCount{{eventBit, 1}}
{
}

void CBusyProcInfo::Count(std::wstring_view path, uint32_t eventBit, uint64_t events)
{
    if (m_wstrProcessPath != path)
        m_wstrProcessPath.assign(path);
    m_ullEventCount += events;
    m_mapEventTypeCount[eventBit] += events;
}

void CBusyProcInfo::Merge(const CBusyProcInfo& other)
{
    if (m_wstrProcessPath != other.m_wstrProcessPath)
        m_wstrProcessPath = other.m_wstrProcessPath;
    m_ullEventCount += other.m_ullEventCount;
    for (const auto& [bit, count] : other.m_mapEventTypeCount)
        m_mapEventTypeCount[bit] += count;
}
