#pragma once
// Settings of the disk-usage monitor, their configuration ids, and how a
// configuration read replaces the defaults.
#include <cstdint>
#include <functional>

#include "PluginHost.h"
#include "VeskStatus.h"

struct DiskUsageSettings {
    bool bEnableDiskUsageMonitor = false;
    uint64_t ullDiskUsageMonitorMinRequiredRAM = 4'000'000'000;  // bytes of physical memory
    uint32_t uiDiskUsageMonitorDelayTimeSec = 180;               // before the first sample
    uint32_t uiDiskUsageMonitorCoolDownTimeSec = 1800;           // after a forced exit of busy mode
    uint32_t uiDiskUsageMonitorIntervalSec = 60;                 // samples in the window, one a second
    uint32_t uiDiskUsageThresholdPercent = 10;                   // a sample at least this is high
    uint32_t uiDiskUsageMinBusyCount = 10;                       // high samples that make the disk busy
};

inline constexpr uint32_t kDiskUsageIntervalMin = 30;
inline constexpr uint32_t kDiskUsageIntervalMax = 600;
inline constexpr uint32_t kDiskUsageIntervalDefault = 60;

// Configuration ids, used whole as the host fixes them.
enum DiskUsageConfigItem : uint32_t {
    kCfgEnableDiskUsageMonitor,
    kCfgDiskUsageMonitorMinRequiredRAM,
    kCfgDiskUsageMonitorDelayTime,
    kCfgDiskUsageMonitorCoolDownTime,
    kCfgDiskUsageMonitorInterval,
    kCfgDiskUsageThresholdPercent,
    kCfgDiskUsageMinBusyCount,
    kDiskUsageConfigItemCount,
};
inline constexpr uint32_t kDiskUsageConfigIds[kDiskUsageConfigItemCount] = {
    0x2A10006,  // bEnableDiskUsageMonitor, bool
    0x2A7000D,  // ullDiskUsageMonitorMinRequiredRAM, u64
    0x2A7000E,  // uiDiskUsageMonitorDelayTimeSec
    0x2A7000F,  // uiDiskUsageMonitorCoolDownTimeSec
    0x2A70010,  // uiDiskUsageMonitorIntervalSec
    0x2A70011,  // uiDiskUsageThresholdPercent
    0x2A70012,  // uiDiskUsageMinBusyCount
};

// One read of the seven values: each queried with the default 0 and a status
// of its own, all sent as one batch.
struct DiskUsageConfigQuery {
    VESKSTATUS asInit = VESK_OK;                  // making the configuration helper
    VESKSTATUS asBatch = VESK_E_NOT_INITIALIZED;  // executing the batch
    DiskUsageSettings values{false, 0, 0, 0, 0, 0, 0};
    VESKSTATUS asItems[kDiskUsageConfigItemCount] = {
        VESK_E_NOT_INITIALIZED, VESK_E_NOT_INITIALIZED, VESK_E_NOT_INITIALIZED, VESK_E_NOT_INITIALIZED,
        VESK_E_NOT_INITIALIZED, VESK_E_NOT_INITIALIZED, VESK_E_NOT_INITIALIZED};
};

// Fills a query through the host's configuration repository.
using DiskUsageConfigReader = std::function<void(PluginInterfaceOrganizer* host, DiskUsageConfigQuery& query)>;
void ReadDiskUsageConfig(PluginInterfaceOrganizer* host, DiskUsageConfigQuery& query);

// The settings after a read: all seven values when the batch and every item
// succeeded (the interval brought into range), else the current settings.
// Logs which it was.
DiskUsageSettings ApplyDiskUsageConfig(const DiskUsageSettings& current, const DiskUsageConfigQuery& query);
