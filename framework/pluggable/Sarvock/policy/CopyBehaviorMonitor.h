#pragma once
// Recognises file-copy bursts: a thread whose file events carry the driver's
// copy hint often enough within the duration is copying until it stays quiet
// longer than the duration. While any thread copies, the system is in one
// burst, which the owner turns into the "file copy" busy state.
//
// Thread rule: admission threads call ProcessEvent, workers RemoveThread.
// m_lock guards the thread map; every change of m_uiLastCopyEventTick happens
// under m_lock exclusive, so exactly one call starts a burst and exactly one
// ends it. The burst callback runs under m_lock exclusive, which keeps enter
// and leave in order; it must not call back into this monitor.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "EventReport.h"

class CopyBehaviorMonitor {
public:
    using TickSource = std::function<uint32_t()>;
    // True when a system-wide burst begins, false when it ends: once each per burst.
    using BurstCallback = std::function<void(bool bEntered)>;

    static constexpr uint32_t kDefaultHitCounts = 5;
    static constexpr uint32_t kDefaultDurationMs = 15000;

    explicit CopyBehaviorMonitor(TickSource tick = ::GetTickCount, BurstCallback onBurst = {});
    CopyBehaviorMonitor(const CopyBehaviorMonitor&) = delete;
    CopyBehaviorMonitor& operator=(const CopyBehaviorMonitor&) = delete;

    // True when the event belongs to a copy burst. enter is 1 when this call
    // started the system-wide burst, exit 1 when it found the burst ended.
    bool ProcessEvent(const EVENT_REPORT* event, uint8_t* enter, uint8_t* exit);
    // Counts a copy hint of a thread that is not copying. started, when given,
    // tells whether this hit began the system-wide burst.
    void HitCopyFileMonitor(const EVENT_REPORT* event, bool* started = nullptr);
    // The judgement for a copying thread: true while it is within the duration.
    bool ExtendOrRemoveThread(const EVENT_REPORT* event, bool* started = nullptr);
    // Forgets a thread; true when it was known.
    bool RemoveThread(uint32_t threadId);

    void SetHitCounts(uint32_t count);
    void SetDuration(uint32_t milliseconds);
    uint32_t HitCounts() const noexcept { return m_uiHitCounts.load(); }
    uint32_t Duration() const noexcept { return m_uiDurationMs.load(); }
    bool IsBurstInProgress() const noexcept { return m_uiLastCopyEventTick.load() != 0; }

private:
    struct CopyThreadEntry {
        uint32_t uiLastHitTick = 0;  // 0 for a new entry
        uint32_t uiHitCount = 0;
        uint8_t bCopying = 0;
    };

    // HitLocked and MarkCopyEventLocked answer, and ExtendOrRemoveLocked reports
    // in bStarted, whether the call started the system-wide burst.
    bool HitLocked(const EVENT_REPORT& event);
    bool ExtendOrRemoveLocked(const EVENT_REPORT& event, bool& bStarted);
    bool MarkCopyEventLocked(uint32_t now);
    bool EndExpiredBurst();
    uint32_t Now() const { return m_tick(); }

    const TickSource m_tick;
    const BurstCallback m_onBurst;
    std::atomic<uint32_t> m_uiHitCounts{kDefaultHitCounts};
    std::atomic<uint32_t> m_uiDurationMs{kDefaultDurationMs};

    mutable boost::shared_mutex m_lock;
    std::map<uint32_t, CopyThreadEntry> m_mapThreads;  // thread id -> entry; m_lock
    // Tick of the last copy event, 0 while no burst is in progress. Read
    // without the lock for the quick tests; written under m_lock exclusive.
    std::atomic<uint32_t> m_uiLastCopyEventTick{0};
};
