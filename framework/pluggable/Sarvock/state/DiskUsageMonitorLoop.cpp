#include "DiskUsageMonitorLoop.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "DiskUsageWindow.h"
#include "ExceptionBoundary.h"
#include "LogLine.h"
#include "UngatedLog.h"

namespace {
constexpr const wchar_t* kThreadName = L"CSystemStateMonitor::_monitorDiskUsageThread";

void RunUntilEnd(const DiskUsageSettings& settings, IDiskCounter& counter, const DiskUsageLoopHooks& hooks)
{
    if (hooks.waitForShutdown(SecondsToWaitMs(settings.uiDiskUsageMonitorDelayTimeSec)))
        return;
    const std::wstring path = counter.FindSystemDiskCounterPath();
    if (path.empty()) {
        LOG_ERROR << L"[DUMon] " << L"Failed to get the counter path for the system drive.";
        return;
    }
    CDiskUsageWindow window(settings.uiDiskUsageMonitorIntervalSec, settings.uiDiskUsageThresholdPercent,
                            settings.uiDiskUsageMinBusyCount);
    if (!counter.Open(path))
        return;

    for (;;) {
        if (hooks.waitForShutdown(kDiskSampleWaitMs)) {
            LOG_INFO << L"[DUMon] " << L"It's time for _monitorDiskUsageThread to exit.";
            return;
        }
        // A sample that throws is logged; the next one comes after the pause.
        bool bSampled = true;
        GuardedCall(kThreadName, [&] {
            double value = 0;
            bSampled = counter.Sample(value);
            if (!bSampled)
                return;
            switch (window.AddSample(SampleToPercent(value))) {
                case DiskBusyAction::EnterBusy:
                    hooks.enterBusy();
                    break;
                case DiskBusyAction::ExitBusy:
                    hooks.exitBusy();
                    break;
                case DiskBusyAction::None:
                    break;
            }
        });
        if (!bSampled)
            return;
        if (!hooks.takeForceExit())
            continue;

        // The state check that set the event has ended busy state 4 already.
        LOG_UNGATED_AND_AT(LOG_LEVEL_NOTICE, L"[DUMon] Force exit of Disk Busy mode! Enter cooldown mode...");
        window.Reset();
        if (hooks.waitForShutdown(SecondsToWaitMs(settings.uiDiskUsageMonitorCoolDownTimeSec))) {
            LOG_INFO << L"[DUMon] " << L"It's time for _monitorDiskUsageThread to exit during cooldown...";
            return;
        }
        LOG_UNGATED_AND_AT(LOG_LEVEL_NOTICE, L"[DUMon] Exit cooldown mode...");
    }
}
}  // namespace

uint32_t SecondsToWaitMs(uint32_t seconds) noexcept
{
    // INFINITE is no pause: the longest finite wait is one below it.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{seconds} * 1000, INFINITE - 1));
}

uint32_t SampleToPercent(double value) noexcept
{
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

void RunDiskUsageMonitor(const DiskUsageSettings& settings, IDiskCounter& counter, const DiskUsageLoopHooks& hooks)
{
    LOG_ENTER(kThreadName) << L"[DUMon] " << L"Start of MonitorDiskUsageThread...";
    RunUntilEnd(settings, counter, hooks);
    LOG_LEAVE(kThreadName) << L"[DUMon] " << L"End of _monitorDiskUsageThread...";
}
