#pragma once
// Admission's question about copy bursts: whether a blocking file event belongs
// to one, so that it can be answered at once. The monitor reports each
// system-wide burst's start and end exactly once, and those reports enter and
// leave the "file copy" busy state, however many threads race on the burst.
//
// Thread rule: admission threads call IsFileCopy, workers ForgetThread, the
// configuration thread the setters; the switch is an atomic and the monitor
// keeps its own lock.
#include <atomic>
#include <cstdint>

#include "AskEvent.h"
#include "CopyBehaviorMonitor.h"
#include "PolicyEnvironment.h"

class CFileCopyAdmission {
public:
    explicit CFileCopyAdmission(IPolicyEnvironment& environment, CopyBehaviorMonitor::TickSource tick = ::GetTickCount);

    bool IsFileCopy(const AskEvent& evt);
    // A thread ended: its hint count goes with it.
    void ForgetThread(uint32_t threadId);

    void SetEnableFileCopyMonitor(bool bOn) noexcept { m_bEnableFileCopyMonitor.store(bOn); }
    bool FileCopyMonitorEnabled() const noexcept { return m_bEnableFileCopyMonitor.load(); }
    CopyBehaviorMonitor& Monitor() noexcept { return m_monitor; }

private:
    std::atomic<bool> m_bEnableFileCopyMonitor{false};
    CopyBehaviorMonitor m_monitor;
};
