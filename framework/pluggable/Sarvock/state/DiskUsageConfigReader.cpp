// The disk-usage settings read through the host's configuration repository.
#include "ConfigHelper.h"
#include "DiskUsageSettings.h"

void ReadDiskUsageConfig(PluginInterfaceOrganizer* host, DiskUsageConfigQuery& query)
{
    ConfigHelper helper(host, &query.asInit);
    if (Failed(query.asInit))
        return;
    DiskUsageSettings& v = query.values;
    VESKSTATUS* s = query.asItems;
    const uint32_t* id = kDiskUsageConfigIds;
    helper.AddConfigItemBool(id[kCfgEnableDiskUsageMonitor], &v.bEnableDiskUsageMonitor,
                             &s[kCfgEnableDiskUsageMonitor]);
    unsigned long long minRam = v.ullDiskUsageMonitorMinRequiredRAM;
    helper.AddConfigItemUInt64(id[kCfgDiskUsageMonitorMinRequiredRAM], &minRam, &s[kCfgDiskUsageMonitorMinRequiredRAM]);
    const struct {
        DiskUsageConfigItem item;
        uint32_t* target;
    } u32Items[] = {
        {kCfgDiskUsageMonitorDelayTime, &v.uiDiskUsageMonitorDelayTimeSec},
        {kCfgDiskUsageMonitorCoolDownTime, &v.uiDiskUsageMonitorCoolDownTimeSec},
        {kCfgDiskUsageMonitorInterval, &v.uiDiskUsageMonitorIntervalSec},
        {kCfgDiskUsageThresholdPercent, &v.uiDiskUsageThresholdPercent},
        {kCfgDiskUsageMinBusyCount, &v.uiDiskUsageMinBusyCount},
    };
    static_assert(sizeof(unsigned int) == sizeof(uint32_t));
    for (const auto& [item, target] : u32Items)
        helper.AddConfigItemUInt32(id[item], reinterpret_cast<unsigned int*>(target), &s[item]);
    query.asBatch = helper.Execute();
    v.ullDiskUsageMonitorMinRequiredRAM = minRam;
}
