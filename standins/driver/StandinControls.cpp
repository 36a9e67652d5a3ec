// Test controls: reset, failures, and reads of what the plug-in told the library.
#include <cwchar>

#include "StandinState.h"

using namespace qxstandin;

extern "C" {

// Stops delivery, waits for running callbacks, and only then frees memory and restores defaults.
// Calling it from inside a callback would make it wait for itself without end.
void QxStandin_Reset()
{
    State& state = TheState();
    std::unique_lock guard(state.lock);
    // The flow and the callback are cleared before the wait because the wait gives up the lock,
    // and other threads can see the state in the meantime.
    state.flowStarted = false;
    state.callback = nullptr;
    // The lock is released while waiting, so a callback that is still running can call back into
    // the library and finish. There is no timeout.
    state.changed.wait(guard, [&] { return state.callbackThreads.empty(); });
    for (uint64_t id : state.queue)
        FreeReportMemory(state, state.reports[id]);
    state.queue.clear();
    // Queued reports are in this map too and come through FreeReportMemory a second time, so that
    // function must accept an entry it has already freed.
    for (auto& [id, entry] : state.reports)
        FreeReportMemory(state, entry);
    ReleaseGuardedRegions(state);
    // The entries lead to the reports' memory, so they are dropped only after it has been freed.
    state.reports.clear();
    state.byAddress.clear();
    state.violations.clear();
    state.totals = {};
    state.failures.clear();
    state.calls.clear();
    state.initialized = false;
    state.lastInitializeVersion = 0;
    state.lastIntegrityKind = 0;
    state.guardPages = true;
    state.maxThreads = 4;
    state.sendConfig.clear();
    state.sendConfig2.clear();
    state.deviceConfig.clear();
    state.denyList.clear();
    state.protectedPids.clear();
    state.excludedPids.clear();
    state.honourExclusion = false;
    state.protectedPaths.clear();
    state.lastProtectedListCount = 0;
    state.blp = {};
    state.amsiLogSet = false;
    state.amsiLogEnabled = 0;
    state.amsiLogPath.clear();
    state.lastCommand = 0;
    state.lastCommandInput.clear();
    state.lastOpenSet = false;
    state.lastOpen = {};
    state.queryFuncFirst = state.queryFuncSecond = 0;
    state.protectionResult = 0;
    state.eventValidStatus = QXCE_OK;
    state.driverStatusDocument = "[]";
    state.statusSizeClaimed = false;
    state.statusSizeClaim = 0;
    state.backupSize = 0;
    state.backupOverReport = 0;
    state.backupShortBytes = state.backupShortCalls = 0;
    state.backupCalls.clear();
    // Wakes threads waiting on the same condition, so that they check again against the emptied
    // state.
    state.changed.notify_all();
}

// Stores one rule per name, and a new rule replaces the old one. "ExecuteCommand:13" is a key of
// its own, so setting or clearing it leaves a rule for "ExecuteCommand" alone. Names are not
// checked against the exports.
void QxStandin_SetFailure(const char* exportName, uint32_t status, uint32_t count)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (!exportName)
        return;
    // A count of 0 clears the rule just as a status of 0 does.
    if (status == 0 || count == 0)
        state.failures.erase(exportName);
    else
        state.failures[exportName] = {status, count};
}

uint32_t QxStandin_CallCount(const char* exportName)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    // Uses find, not the index operator, so asking about a name that was never counted adds no
    // entry. A null name gives 0.
    auto it = exportName ? state.calls.find(exportName) : state.calls.end();
    return it != state.calls.end() ? it->second : 0;
}

// Like the other reads here, this is a snapshot under the lock; the state can change as soon as it
// returns.
int QxStandin_IsInitialized()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.initialized ? 1 : 0;
}

int QxStandin_IsFlowStarted()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.flowStarted ? 1 : 0;
}

// Can answer 0 while a callback is still running, since QxStandin_Reset clears the pointer first
// and waits afterwards.
int QxStandin_IsCallbackRegistered()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.callback ? 1 : 0;
}

uint32_t QxStandin_LastInitializeVersion()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.lastInitializeVersion;
}

uint32_t QxStandin_LastIntegrityKind()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.lastIntegrityKind;
}

// The return value tells whether a mode was set for this event type. On 0, *sendMode is left
// untouched, so a stored mode of 0 can be told from none at all.
int QxStandin_GetSendConfig(uint32_t eventType, uint32_t* sendMode)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    auto it = state.sendConfig.find(eventType);
    if (it == state.sendConfig.end())
        return 0;
    if (sendMode)
        *sendMode = it->second;
    return 1;
}

uint32_t QxStandin_SendConfig2Count()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return static_cast<uint32_t>(state.sendConfig2.size());
}

// Either output may be null. The size is kept beside each configuration and returned with it.
int QxStandin_GetSendConfig2(uint32_t index, VESK_SysEventInfoEx* config, uint32_t* size)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (index >= state.sendConfig2.size())
        return 0;
    if (config)
        *config = state.sendConfig2[index].first;
    if (size)
        *size = state.sendConfig2[index].second;
    return 1;
}

// The count and the reads by index take the lock separately, so the list can grow or be reset
// between the two calls.
uint32_t QxStandin_DeviceConfigCount()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return static_cast<uint32_t>(state.deviceConfig.size());
}

// Entries stand in the order of the accepted calls, repeats included. Here the output is required:
// a null `config` gives 0, just like an index past the end.
int QxStandin_GetDeviceConfig(uint32_t index, QxStandinDeviceConfig* config)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (index >= state.deviceConfig.size() || !config)
        return 0;
    *config = state.deviceConfig[index];
    return 1;
}

uint32_t QxStandin_DenyListSize()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return static_cast<uint32_t>(state.denyList.size());
}

// Looks up the path as given, with no normalising here. A null path gives 0 and is never turned
// into a string.
int QxStandin_DenyListContains(const wchar_t* path)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return path && state.denyList.count(path) ? 1 : 0;
}

// Paths count once per type: two process ids and one path protected under two types make 4.
uint32_t QxStandin_ProtectedItemCount()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return static_cast<uint32_t>(state.protectedPids.size() + state.protectedPaths.size());
}

int QxStandin_IsProtectedPid(uint32_t pid)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.protectedPids.count(pid) ? 1 : 0;
}

// Tells whether the pid is on the list, even while honouring is off.
int QxStandin_IsExcludedPid(uint32_t pid)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.excludedPids.count(pid) ? 1 : 0;
}

// Changes only the switch. Exclusions kept earlier stay, and apply from the next event that
// KeepsBackReport judges.
void QxStandin_SetHonourExclusion(int enabled)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.honourExclusion = enabled != 0;
}

// The type must be the one the path was added under, because both form the key.
int QxStandin_IsProtectedPath(uint32_t type, const wchar_t* path)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return path && state.protectedPaths.count({type, path}) ? 1 : 0;
}

// The length of the last list passed, whether it added or removed items, so it need not match
// QxStandin_ProtectedItemCount.
uint32_t QxStandin_LastProtectedListCount()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.lastProtectedListCount;
}

void QxStandin_GetBlpState(QxStandinBlpState* blp)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (blp)
        *blp = state.blp;
}

// Returns 0 and writes nothing until a logging request has been accepted. Afterwards it returns 1
// even if that request turned logging off, so read *enabled for the setting.
int QxStandin_GetAmsiLog(uint32_t* enabled, wchar_t* path, uint32_t chars)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (!state.amsiLogSet)
        return 0;
    if (enabled)
        *enabled = state.amsiLogEnabled;
    // A long path is cut to fit: with chars 4, "C:\log" arrives as "C:\" and a null. Zero chars is
    // skipped because wcsncpy_s rejects an empty buffer.
    if (path && chars)
        wcsncpy_s(path, chars, state.amsiLogPath.c_str(), _TRUNCATE);
    return 1;
}

// Each output may be null.
void QxStandin_GetLastCommand(uint32_t* command, uint64_t* inputSize, uint8_t* input, uint32_t bytes)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (command)
        *command = state.lastCommand;
    // The full length is reported even when less is copied: with 8 bytes kept and `bytes` 4,
    // *inputSize is 8 and 4 bytes are written.
    if (inputSize)
        *inputSize = state.lastCommandInput.size();
    for (uint32_t i = 0; input && i < bytes && i < state.lastCommandInput.size(); ++i)
        input[i] = state.lastCommandInput[i];
}

int QxStandin_GetLastOpen(QxStandinOpenCall* call)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    // The flag separates "no open yet" from an open whose fields are zero.
    if (!state.lastOpenSet || !call)
        return 0;
    *call = state.lastOpen;
    return 1;
}

// Has no such flag: both values read 0 after a reset until others are stored.
void QxStandin_GetLastQueryFuncInterface(uint64_t* first, uint64_t* second)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (first)
        *first = state.queryFuncFirst;
    if (second)
        *second = state.queryFuncSecond;
}

void QxStandin_SetProtectionResult(uint32_t result)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.protectionResult = result;
}

void QxStandin_SetEventValidStatus(uint32_t status)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.eventValidStatus = status;
}

void QxStandin_SetDriverStatusDocument(const char* text)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    // A std::string can't be built from a null pointer, so null is stored as an empty document.
    state.driverStatusDocument = text ? text : "";
}

// The claim is stored even when disabled, but QueryDriverStatus ignores it then. Setting a new
// document leaves the claim in force.
void QxStandin_SetDriverStatusSizeClaim(int enabled, uint64_t claimedSize)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.statusSizeClaimed = enabled != 0;
    state.statusSizeClaim = claimedSize;
}

// Sets the size and the surplus together; a short-read setting and the recorded calls stay as they
// are.
void QxStandin_SetBackup(uint32_t fileSize, uint32_t overReport)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.backupSize = fileSize;
    state.backupOverReport = overReport;
}

// Both values change under one lock, so no read sees a new limit with an old number of calls.
void QxStandin_SetBackupShortRead(uint32_t bytes, uint32_t calls)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.backupShortBytes = bytes;
    state.backupShortCalls = calls;
}

uint32_t QxStandin_BackupCallCount()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return static_cast<uint32_t>(state.backupCalls.size());
}

// Returns 0 and writes nothing for an index past the end; each output may be null.
int QxStandin_GetBackupCall(uint32_t index, uint32_t* offset, uint32_t* bytesToRead, uint32_t* destinationSize)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (index >= state.backupCalls.size())
        return 0;
    // A reference into the list, used only while the lock is held, since a new call could move the
    // entries.
    const auto& call = state.backupCalls[index];
    if (offset)
        *offset = call.offset;
    if (bytesToRead)
        *bytesToRead = call.bytesToRead;
    if (destinationSize)
        *destinationSize = call.destinationSize;
    return 1;
}

}  // extern "C"
