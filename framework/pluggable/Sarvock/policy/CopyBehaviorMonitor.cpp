#include "CopyBehaviorMonitor.h"

#include <utility>

#include "LogLine.h"

namespace {

constexpr uint32_t kAccessPreCreate = 1;

bool HasCopyHint(const EVENT_REPORT& event) noexcept
{
    return (event.file.ulFileOptionFlags & FILE_OPTION_COPY_HINT) != 0;
}

// 0 stands for "none" in the ticks kept here, so a real tick of 0 is kept as 1.
uint32_t NonZeroTick(uint32_t tick) noexcept
{
    return tick != 0 ? tick : 1;
}

}  // namespace

CopyBehaviorMonitor::CopyBehaviorMonitor(TickSource tick, BurstCallback onBurst)
    : m_tick(std::move(tick)), m_onBurst(std::move(onBurst))
{
}

void CopyBehaviorMonitor::SetHitCounts(uint32_t count)
{
    LOG_INFO << L"Set hit counts: " << count;
    m_uiHitCounts.store(count);
}

void CopyBehaviorMonitor::SetDuration(uint32_t milliseconds)
{
    LOG_INFO << L"Set hit duration: " << milliseconds;
    m_uiDurationMs.store(milliseconds);
}

bool CopyBehaviorMonitor::ProcessEvent(const EVENT_REPORT* event, uint8_t* enter, uint8_t* exit)
{
    if (enter)
        *enter = 0;
    if (exit)
        *exit = 0;
    if (!event)
        return false;

    bool copying = false;
    {
        boost::shared_lock guard(m_lock);
        const auto it = m_mapThreads.find(event->ulThreadId);
        copying = it != m_mapThreads.end() && it->second.bCopying;
    }

    bool result = false;
    bool started = false;
    if (!copying) {
        if (HasCopyHint(*event))
            HitCopyFileMonitor(event, &started);
    } else if (event->file.ulAccessType == kAccessPreCreate || HasCopyHint(*event)) {
        result = ExtendOrRemoveThread(event, &started);
    }

    const bool ended = EndExpiredBurst();
    if (enter)
        *enter = started ? 1 : 0;
    if (exit)
        *exit = ended ? 1 : 0;
    return result;
}

void CopyBehaviorMonitor::HitCopyFileMonitor(const EVENT_REPORT* event, bool* started)
{
    if (!event)
        return;
    boost::unique_lock guard(m_lock);
    const bool began = HitLocked(*event);
    if (started)
        *started = began;
}

bool CopyBehaviorMonitor::ExtendOrRemoveThread(const EVENT_REPORT* event, bool* started)
{
    if (!event)
        return false;
    boost::unique_lock guard(m_lock);
    bool began = false;
    const bool result = ExtendOrRemoveLocked(*event, began);
    if (started)
        *started = began;
    return result;
}

bool CopyBehaviorMonitor::RemoveThread(uint32_t threadId)
{
    boost::unique_lock guard(m_lock);
    return m_mapThreads.erase(threadId) != 0;
}

bool CopyBehaviorMonitor::HitLocked(const EVENT_REPORT& event)
{
    const uint32_t tid = event.ulThreadId;
    auto it = m_mapThreads.find(tid);
    if (it == m_mapThreads.end()) {
        LOG_INFO << L"This thread is not in map: " << tid;
        it = m_mapThreads.emplace(tid, CopyThreadEntry{}).first;
    }
    CopyThreadEntry& entry = it->second;
    const uint32_t now = Now();
    const uint32_t reference = entry.uiLastHitTick != 0 ? entry.uiLastHitTick : now;
    const uint32_t duration = Duration();
    if (now - reference > duration) {
        LOG_INFO << L"Thread copying is expired: " << tid << L", Duration: " << duration << L", Expired: "
                 << (now - reference);
        m_mapThreads.erase(it);
        return false;
    }
    ++entry.uiHitCount;
    entry.uiLastHitTick = now;
    LOG_INFO << L"Hit copy file monitor TID: " << tid << L", count: " << entry.uiHitCount << L", file: "
             << event.file.path;
    if (entry.uiHitCount < HitCounts())
        return false;
    entry.bCopying = 1;
    LOG_INFO << L"Turn on copying: " << tid;
    return MarkCopyEventLocked(now);
}

bool CopyBehaviorMonitor::ExtendOrRemoveLocked(const EVENT_REPORT& event, bool& bStarted)
{
    const uint32_t tid = event.ulThreadId;
    const auto it = m_mapThreads.find(tid);
    if (it == m_mapThreads.end()) {
        LOG_NOTICE << L"This thread is removed: " << tid;
        return false;
    }
    const uint32_t now = Now();
    if (now - it->second.uiLastHitTick > Duration()) {
        LOG_INFO << L"Thread copying is expired: " << tid;
        m_mapThreads.erase(it);
        return false;
    }
    if (HasCopyHint(event)) {
        LOG_DETAIL << L"Extend this thread copying timer: " << tid;
        it->second.uiLastHitTick = now;
        bStarted = MarkCopyEventLocked(now);
    }
    return true;
}

bool CopyBehaviorMonitor::MarkCopyEventLocked(uint32_t now)
{
    const bool started = m_uiLastCopyEventTick.exchange(NonZeroTick(now)) == 0;
    if (started && m_onBurst)
        m_onBurst(true);
    return started;
}

// The quick test reads the tick without the lock; the decision is taken again
// under the exclusive lock with a fresh tick, so only one caller ends a burst
// and a copy event that came in meanwhile keeps it going.
bool CopyBehaviorMonitor::EndExpiredBurst()
{
    const uint32_t seen = m_uiLastCopyEventTick.load();
    if (seen == 0 || Now() - seen <= Duration())
        return false;
    boost::unique_lock guard(m_lock);
    const uint32_t last = m_uiLastCopyEventTick.load();
    const uint32_t now = Now();
    if (last == 0 || now - last <= Duration())
        return false;
    LOG_INFO << L"All copy threads are expired: nTickCount: " << now << L", m_nLastCopyEventTickCount: " << last;
    m_uiLastCopyEventTick.store(0);
    if (m_onBurst)
        m_onBurst(false);
    return true;
}
