#pragma once
// The plug-in's whole life on the stand-in host, against the stand-in driver:
// load, start, register a sample scanner, switch the event flow on, let the
// driver send a short mix of events, shut down and unload. Used by the demo
// program and the end-to-end tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostStandin.h"
#include "QxSysEvtStandin.h"

// What the simulated driver sends, and the verdict it must get back. The
// operations "start" and "end" name the process uiPid + 100, started or ended
// by uiPid; the others are file or registry operations of uiPid itself.
struct DemoEvent {
    const wchar_t* pwszProcess;
    uint32_t uiPid;
    const wchar_t* pwszOperation;
    const wchar_t* pwszTarget;
    bool bBlocking;
    const wchar_t* pwszExpected;  // "allowed", "blocked", "not asked", or "not sent" (an excluded process)
};

struct DemoResult {
    DemoEvent event;
    std::wstring wstrVerdict;
    double dMilliseconds;
    bool bAsExpected;
};

struct DemoRun {
    bool bStarted = false;
    std::vector<DemoResult> results;
    QxStandinTotals totals{};
    uint32_t uiViolations = 0;
    uint32_t uiScannerCalls = 0;
    std::wstring wstrViolations;
    std::wstring wstrFailure;  // the step that failed, if one did

    bool Passed() const;
};

// The module and interface ids the sample scanner registers with.
inline constexpr uint32_t DEMO_SCANNER_MODULE = 30100;
inline constexpr uint32_t DEMO_SCANNER_INTERFACE = 301001;

const std::vector<DemoEvent>& DemoEvents();
// The report the simulated driver sends for a demo event; its strings stay the event's.
QxStandinEvent MakeDemoEvent(const DemoEvent& demo);

// The first half of the scenario: both stand-ins fresh, the plug-in loaded,
// started, registered with the host, the sample scanner registered and the
// event flow on. `prepareHost` runs on the fresh host before the plug-in is
// loaded (a scene puts its own neighbours and settings there). An empty result
// means success; otherwise the step that failed.
std::wstring StartDemoPlugin(const std::wstring& pluginPath, HostStandinPlugin& plugin,
                             const std::function<void()>& prepareHost = {});
// Puts the sample scanner on the host and registers it for file opens and
// process starts with the loaded plug-in; false when a registration failed.
bool AddDemoScanner(const HostStandinPlugin& plugin, ICommonPluginInterface* object);
// Registers the sample scanner for one more raw event index of a notify id.
VESKSTATUS RegisterDemoScanner(const HostStandinPlugin& plugin, ICommonPluginInterface* object, uint32_t eventId,
                               uint32_t index);
// The host's shut-down: notification, withdrawal, tear-down and unloading.
void StopDemoPlugin(HostStandinPlugin& plugin);
// Sends one event and waits until the driver has it back; false when it was not
// released (or kept from the plug-in) in time. `outcome` may be null.
bool SendDemoEvent(const DemoEvent& demo, DemoResult& result, QxStandinOutcome* outcome = nullptr);
uint32_t DemoScannerCalls();
// The sample scanner's calls for one target (a file's path or a started image),
// and the performance-counter reading of the last of them (0 when none).
uint32_t DemoScannerCallsFor(const wchar_t* target, uint64_t* lastCallTime = nullptr);
// The decision flags (SYSEVENT_*) of the last event for that target the scanner was shown; 0 when none.
uint32_t DemoScannerFlagsFor(const wchar_t* target);
// The tasks of this id that wait in the host's task manager.
uint32_t PendingDemoTasks(uint32_t taskId);
// Moves the host's task clock on to the due time of the last waiting task of
// this id, so that it runs, with every task due before it, as when its time
// comes; false when none waits.
bool RunDemoTasksUntil(uint32_t taskId);
// Runs the scenario with the plug-in at `pluginPath`.
DemoRun RunDemo(const std::wstring& pluginPath);
