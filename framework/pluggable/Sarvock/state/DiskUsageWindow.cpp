#include "DiskUsageWindow.h"

#include <algorithm>

#include "LogLine.h"

CDiskUsageWindow::CDiskUsageWindow(uint32_t windowSamples, uint32_t thresholdPercent, uint32_t minBusyCount)
    : m_abSampleAboveThreshold(std::max<uint32_t>(windowSamples, 1), 0),
      m_uiThresholdPercent(thresholdPercent),
      m_uiMinBusyCount(minBusyCount)
{
}

DiskBusyAction CDiskUsageWindow::AddSample(uint32_t percent)
{
    const auto length = static_cast<uint32_t>(m_abSampleAboveThreshold.size());
    uint8_t& slot = m_abSampleAboveThreshold[m_uiSampleIndex];
    if (slot) {
        if (m_uiSampleCountAboveThreshold == 0)
            LOG_ERROR << L"[DUMon] " << L"uiSampleCountAboveThreshold should not be zero!";
        else
            --m_uiSampleCountAboveThreshold;
    }
    m_uiSampleIndex = (m_uiSampleIndex + 1) % length;
    slot = percent >= m_uiThresholdPercent ? 1 : 0;
    if (slot) {
        if (m_uiSampleCountAboveThreshold == length)
            LOG_ERROR << L"[DUMon] " << L"uiSampleCountAboveThreshold should not be larger than " << length;
        else
            ++m_uiSampleCountAboveThreshold;
        LOG_DETAIL << L"[DUMon] " << L"Disk Usage: " << percent << L", uiSampleCountAboveThreshold: "
                   << m_uiSampleCountAboveThreshold;
    }

    const uint32_t recheck = std::min(kRecheckSamples, length);
    if (!m_bInDiskBusyMode) {
        if (m_uiSampleCountAboveThreshold < m_uiMinBusyCount) {
            ++m_uiNotBusyDuration;
            return DiskBusyAction::None;
        }
        LOG_DETAIL << L"[DUMon] " << L"Disk is busy! Not busy duration: " << m_uiNotBusyDuration;
        m_bInDiskBusyMode = true;
        m_uiNotBusyDuration = 0;
        m_uiRecheckCountdown = recheck - 1;
        ++m_uiBusyDuration;
        return DiskBusyAction::EnterBusy;
    }
    if (m_uiRecheckCountdown > 0) {
        --m_uiRecheckCountdown;
        ++m_uiBusyDuration;
        return DiskBusyAction::None;
    }
    if (m_uiSampleCountAboveThreshold < m_uiMinBusyCount) {
        LOG_DETAIL << L"[DUMon] " << L"Disk is not busy! Busy duration: " << m_uiBusyDuration
                   << L", uiSampleCountAboveThreshold: " << m_uiSampleCountAboveThreshold;
        m_bInDiskBusyMode = false;
        m_uiBusyDuration = 0;
        ++m_uiNotBusyDuration;
        return DiskBusyAction::ExitBusy;
    }
    LOG_DETAIL << L"[DUMon] " << L"Disk is still busy! uiSampleCountAboveThreshold: " << m_uiSampleCountAboveThreshold;
    m_uiRecheckCountdown = recheck;
    ++m_uiBusyDuration;
    return DiskBusyAction::None;
}

void CDiskUsageWindow::Reset()
{
    m_bInDiskBusyMode = false;
    m_uiSampleCountAboveThreshold = 0;
    m_uiRecheckCountdown = 0;
    m_uiBusyDuration = 0;
    m_uiNotBusyDuration = 0;
    m_uiSampleIndex = 0;
    std::fill(m_abSampleAboveThreshold.begin(), m_abSampleAboveThreshold.end(), 0);
}
