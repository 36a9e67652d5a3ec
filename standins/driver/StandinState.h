#pragma once
// The stand-in library's one state object. Every member is guarded by `lock`;
// `changed` is signalled on every change of a report or of the flow, so that
// waits re-test their condition, and `queued` when an event waits for a
// delivery thread. Callbacks run with the lock released.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QxSysEvtStandin.h"

namespace qxstandin {

// The state's lock: the system's slim lock. The C++ library's mutex of this
// toolchain waits on a kernel event whenever it is contended, and under load
// that wait, not the adapter, was the longest step of an event's road.
class StateLock {
public:
    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }
    bool try_lock() noexcept { return TryAcquireSRWLockExclusive(&m_lock) != FALSE; }
    SRWLOCK* Native() noexcept { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

using StateGuard = std::unique_lock<StateLock>;

// A condition over the state's lock, with the waits the library uses.
class StateCondition {
public:
    template <typename Ready>
    void wait(StateGuard& guard, Ready ready)
    {
        while (!ready())
            Sleep(guard, INFINITE);
    }
    // False when the time ran out before `ready` held.
    template <typename Rep, typename Period, typename Ready>
    bool wait_for(StateGuard& guard, std::chrono::duration<Rep, Period> timeout, Ready ready)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
        while (!ready()) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                return false;
            Sleep(guard, static_cast<DWORD>(deadline - now));
        }
        return true;
    }
    void notify_one() noexcept { WakeConditionVariable(&m_condition); }
    void notify_all() noexcept { WakeAllConditionVariable(&m_condition); }

private:
    void Sleep(StateGuard& guard, DWORD ms) noexcept
    {
        SleepConditionVariableSRW(&m_condition, guard.mutex()->Native(), ms, 0);
    }

    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};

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
    bool guarded = false;    // memory is a reserved region; decommitted, never reused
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
    StateLock lock;
    StateCondition changed;
    StateCondition queued;  // the delivery threads' wait

    // Flow and callback.
    bool initialized = false;
    bool flowStarted = false;
    PFN_QxSysEvtCallback callback = nullptr;
    uint32_t lastInitializeVersion = 0;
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
    std::vector<QxStandinViolation> violations;
    QxStandinTotals totals{};

    // Failures and call counts, by export name.
    std::map<std::string, Failure> failures;
    std::map<std::string, uint32_t> calls;

    // What the plug-in told the library.
    std::map<uint32_t, uint32_t> sendConfig;
    std::vector<std::pair<VESK_SysEventInfoEx, uint32_t>> sendConfig2;
    std::vector<QxStandinDeviceConfig> deviceConfig;
    std::set<std::wstring> denyList;
    std::set<uint32_t> protectedPids;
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
bool TakeFailure(State& state, const std::string& exportName, uint32_t* status);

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

// Delivery (StandinDelivery.cpp).
void StartDeliveryThreadIfNeeded(State& state);  // caller holds the lock
// Waits until no callback runs on another thread. Caller holds the lock in `guard`.
void WaitForCallbacks(State& state, StateGuard& guard);

}  // namespace qxstandin
