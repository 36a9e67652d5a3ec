#pragma once
// The stand-in library's one state object. Every member is guarded by `lock`;
// `changed` is signalled on every change of a report or of the flow, so that
// waits re-test their condition; a wait for one report sleeps on a condition of
// its own in `eventWaiters`, and the delivery threads on `queued`. Callbacks
// run with the lock released.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QxSysEvtStandin.h"
#include "SlimLock.h"

namespace qxstandin {

// Released guarded regions stay reserved, so that a late touch faults, for
// as many reports as this; the oldest region is then given back, so a long
// run does not exhaust the process's mappings.
inline constexpr size_t kGuardedQuarantine = 4096;

// One report handed out (or about to be) and what the plug-in did with it.
struct ReportEntry {
    uint64_t id = 0;
    uint32_t eventClass = 0;
    EVENT_REPORT* report = nullptr;
    void* memory = nullptr;  // the allocation that holds the report and its strings
    bool guarded = false;    // memory is a reserved region, decommitted at the release
    QxStandinOutcome outcome{};
    uint32_t excuse = QXSTANDIN_EXCUSE_NONE;
    bool openReported = false;  // CheckLedger counted it already
};

struct Failure {
    uint32_t status = 0;
    uint32_t remaining = 0;  // 0xFFFFFFFF: every call
};

struct DeviceConfigRecord {
    QxStandinDeviceConfig config{};
};

struct State {
    SlimLock lock;
    SlimCondition changed;
    SlimCondition queued;  // the delivery threads' wait

    // Flow and callback.
    bool initialized = false;
    bool flowStarted = false;
    PFN_QxSysEvtCallback callback = nullptr;
    uint32_t lastInitializeVersion = 0;
    uint32_t lastIntegrityKind = 0;
    std::multiset<DWORD> callbackThreads;  // threads inside the callback now

    // Delivery.
    bool guardPages = true;
    uint32_t maxThreads = 4;
    uint32_t threads = 0;
    uint32_t idleThreads = 0;
    std::deque<uint64_t> queue;
    std::deque<void*> guardedReleased;  // reserved regions of released reports, oldest first

    // Ledger.
    uint64_t nextId = 1;
    std::map<uint64_t, ReportEntry> reports;
    std::unordered_map<const EVENT_REPORT*, uint64_t> byAddress;  // latest report at an address
    // The waits for one report, woken by its changes alone: a sender does
    // not wake for every other sender's report.
    std::unordered_multimap<uint64_t, SlimCondition*> eventWaiters;
    std::vector<QxStandinViolation> violations;
    QxStandinTotals totals{};

    // Failures and call counts, by export name.
    // Looked up by the export's name as it stands, with no string made per call.
    std::map<std::string, Failure, std::less<>> failures;
    std::map<std::string, uint32_t, std::less<>> calls;

    // What the plug-in told the library.
    std::map<uint32_t, uint32_t> sendConfig;
    std::vector<std::pair<VESK_SysEventInfoEx, uint32_t>> sendConfig2;
    std::vector<QxStandinDeviceConfig> deviceConfig;
    std::set<std::wstring> denyList;
    std::set<uint32_t> protectedPids;
    std::set<uint32_t> excludedPids;  // subjects whose reports are not sent while honourExclusion
    bool honourExclusion = false;
    std::set<std::pair<uint32_t, std::wstring>> protectedPaths;
    uint32_t lastProtectedListCount = 0;
    QxStandinBlpState blp{};
    bool amsiLogSet = false;
    uint32_t amsiLogEnabled = 0;
    std::wstring amsiLogPath;
    uint32_t lastCommand = 0;
    std::vector<uint8_t> lastCommandInput;
    bool lastOpenSet = false;
    QxStandinOpenCall lastOpen{};
    uint64_t queryFuncFirst = 0;
    uint64_t queryFuncSecond = 0;

    // Answers of the library.
    uint32_t protectionResult = 0;
    uint32_t eventValidStatus = QXCE_OK;
    std::string driverStatusDocument = "[]";
    bool statusSizeClaimed = false;
    uint64_t statusSizeClaim = 0;
    uint32_t backupSize = 0;
    uint32_t backupOverReport = 0;
    uint32_t backupShortBytes = 0;
    uint32_t backupShortCalls = 0;
    struct BackupCall {
        uint32_t offset;
        uint32_t bytesToRead;
        uint32_t destinationSize;
    };
    std::vector<BackupCall> backupCalls;
};

State& TheState();

// Counts the call and, when a failure is set for the export, returns true with
// its status. Caller holds the lock.
bool TakeFailure(State& state, std::string_view exportName, uint32_t* status);

// Report memory (StandinReports.cpp). Caller holds the lock.
bool CopyReportIn(State& state, const QxStandinEvent& event, ReportEntry& entry);
void FreeReportMemory(State& state, ReportEntry& entry);
// Gives back every reserved region (reset).
void ReleaseGuardedRegions(State& state);

// Ledger (StandinLedger.cpp). Caller holds the lock.
void AddViolation(State& state, uint32_t kind, uint32_t exportRow, uint64_t eventId, const wchar_t* what);
// The report behind a pointer the plug-in passed; records an unknown pointer
// or a touch of a refused or released report and then returns null.
ReportEntry* TouchReport(State& state, const EVENT_REPORT* report, uint32_t exportRow, bool allowReleased);

// Wakes the waits for the report `id`. Caller holds the lock.
void NotifyEvent(State& state, uint64_t id);

// Whether the report is kept from the plug-in by the process exclusion; the
// report of a process's end also ends that process's exclusion. Caller holds the lock.
bool KeepsBackReport(State& state, const EVENT_REPORT& report);

// Delivery (StandinDelivery.cpp).
void StartDeliveryThreadIfNeeded(State& state);  // caller holds the lock
// Waits until no callback runs on another thread. Caller holds the lock in `guard`.
void WaitForCallbacks(State& state, SlimGuard& guard);

}  // namespace qxstandin
