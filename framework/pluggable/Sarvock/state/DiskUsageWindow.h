#pragma once
// The disk-usage decision over the last samples: a ring of high/low flags with
// a running count, and the busy mode with its re-check countdown. A function
// of the samples alone, one call per second of the monitor thread.
#include <cstdint>
#include <vector>

enum class DiskBusyAction { None, EnterBusy, ExitBusy };

class CDiskUsageWindow {
public:
    // Busy mode is evaluated again at most this many samples after it began.
    static constexpr uint32_t kRecheckSamples = 14;

    CDiskUsageWindow(uint32_t windowSamples, uint32_t thresholdPercent, uint32_t minBusyCount);

    // Takes one sample (whole percent) and tells whether busy mode begins or ends.
    DiskBusyAction AddSample(uint32_t percent);
    // Forgets every sample and the busy mode (after a forced exit).
    void Reset();

    bool InBusyMode() const noexcept { return m_bInDiskBusyMode; }
    uint32_t HighSamples() const noexcept { return m_uiSampleCountAboveThreshold; }

private:
    std::vector<uint8_t> m_abSampleAboveThreshold;  // one flag per sample of the window
    uint32_t m_uiThresholdPercent;
    uint32_t m_uiMinBusyCount;
    uint32_t m_uiSampleIndex = 0;  // the oldest sample
    uint32_t m_uiSampleCountAboveThreshold = 0;
    bool m_bInDiskBusyMode = false;
    uint32_t m_uiRecheckCountdown = 0;
    uint32_t m_uiBusyDuration = 0;
    uint32_t m_uiNotBusyDuration = 0;
};
