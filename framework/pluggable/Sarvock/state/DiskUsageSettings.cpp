#include "DiskUsageSettings.h"

#include <algorithm>

#include "LogLine.h"

namespace {
bool AllRead(const DiskUsageConfigQuery& query)
{
    return Succeeded(query.asBatch) &&
           std::none_of(std::begin(query.asItems), std::end(query.asItems), [](VESKSTATUS s) { return Failed(s); });
}
}  // namespace

DiskUsageSettings ApplyDiskUsageConfig(const DiskUsageSettings& current, const DiskUsageConfigQuery& query)
{
    if (!AllRead(query)) {
        const VESKSTATUS* s = query.asItems;
        LOG_NOTICE << L"[DUMon] " << L"CSystemStateMonitor::Initialize(): Fail to load configuration:" << L" asResult: "
                   << query.asBatch << L", nCfgEnableDiskUsageMonitor: " << s[0]
                   << L", nCfgDiskUsageMonitorMinRequiredRAM: " << s[1] << L", nCfgDiskUsageMonitorDelayTime: " << s[2]
                   << L", nCfgDiskUsageMonitorCoolDownTime: " << s[3] << L", nCfgDiskUsageMonitorInterval: " << s[4]
                   << L", nCfgDiskUsageThresholdPercent: " << s[5] << L", nCfgDiskUsageMinBusyCount: " << s[6];
        LOG_NOTICE << L"[DUMon] " << L"CSystemStateMonitor::Initialize(): Default settings:"
                   << L" m_bEnableDiskUsageMonitor: " << current.bEnableDiskUsageMonitor
                   << L", m_ullDiskUsageMonitorMinRequiredRAM: " << current.ullDiskUsageMonitorMinRequiredRAM
                   << L", m_uiDiskUsageMonitorDelayTimeSec: " << current.uiDiskUsageMonitorDelayTimeSec
                   << L", m_uiDiskUsageMonitorCoolDownTimeSec: " << current.uiDiskUsageMonitorCoolDownTimeSec
                   << L", m_uiDiskUsageMonitorIntervalSec: " << current.uiDiskUsageMonitorIntervalSec
                   << L", m_uiDiskUsageThresholdPercent: " << current.uiDiskUsageThresholdPercent
                   << L", m_uiDiskUsageMinBusyCount: " << current.uiDiskUsageMinBusyCount;
        return current;
    }

    DiskUsageSettings read = query.values;
    LOG_INFO << L"[DUMon] " << L"CSystemStateMonitor::Initialize(): configuration was loaded."
             << L" bEnableDiskUsageMonitor: " << read.bEnableDiskUsageMonitor
             << L", ullDiskUsageMonitorMinRequiredRAM: " << read.ullDiskUsageMonitorMinRequiredRAM
             << L", uiDiskUsageMonitorDelayTimeSec: " << read.uiDiskUsageMonitorDelayTimeSec
             << L", uiDiskUsageMonitorCoolDownTimeSec: " << read.uiDiskUsageMonitorCoolDownTimeSec
             << L", uiDiskUsageMonitorIntervalSec: " << read.uiDiskUsageMonitorIntervalSec
             << L", uiDiskUsageThresholdPercent: " << read.uiDiskUsageThresholdPercent << L", uiDiskUsageMinBusyCount: "
             << read.uiDiskUsageMinBusyCount;
    if (read.uiDiskUsageMonitorIntervalSec < kDiskUsageIntervalMin ||
        read.uiDiskUsageMonitorIntervalSec > kDiskUsageIntervalMax) {
        read.uiDiskUsageMonitorIntervalSec = kDiskUsageIntervalDefault;
        LOG_NOTICE << L"[DUMon] " << L"The interval from config is out of range. Set DUM interval to "
                   << read.uiDiskUsageMonitorIntervalSec;
    }
    return read;
}
