#pragma once
// The run of the disk-usage monitor thread: the initial delay, one sample a
// second into the window, busy state 4 entered and left, and the cool-down
// after a forced exit. Every pause is a wait on the plug-in's shut-down event,
// given here as a hook, so that a run can be driven by given samples at once.
#include <cstdint>
#include <functional>

#include "DiskCounter.h"
#include "DiskUsageSettings.h"

struct DiskUsageLoopHooks {
    // Waits up to ms; true when the thread must end (the event is set or missing).
    std::function<bool(uint32_t ms)> waitForShutdown;
    // True once when the force-exit event was set; resets it.
    std::function<bool()> takeForceExit;
    std::function<void()> enterBusy;
    std::function<void()> exitBusy;
};

inline constexpr uint32_t kDiskSampleWaitMs = 1000;

// Seconds as a finite wait in milliseconds, without overflow.
uint32_t SecondsToWaitMs(uint32_t seconds) noexcept;
// A counter value as a whole percent: truncated, and kept inside the u32 range.
uint32_t SampleToPercent(double value) noexcept;

void RunDiskUsageMonitor(const DiskUsageSettings& settings, IDiskCounter& counter, const DiskUsageLoopHooks& hooks);
