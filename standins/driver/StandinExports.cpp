// The library's named exports. Each counts its call, honours a failure the
// test set for it, checks every report it is handed against the ledger and
// keeps what it was told.
#include <cstring>
#include <type_traits>

#include "StandinCommands.h"
#include "StandinState.h"

using namespace qxstandin;

namespace {

constexpr QXCESTATUS kInvalidParameter = 0xE0000003;

// Rows of the export table, as the ledger names them.
constexpr uint32_t kRowReply = 2;
constexpr uint32_t kRowRelease = 4;
constexpr uint32_t kRowProtectionCheck = 16;
constexpr uint32_t kRowReplyEx = 19;
constexpr uint32_t kRowCheckValid = 26;

QXCESTATUS Answer(EVENT_REPORT* report, uint32_t exportRow, uint32_t answer, const EventReplyRecord* reply)
{
    State& state = TheState();
    SlimGuard guard(state.lock);
    uint32_t failure = 0;
    if (TakeFailure(state, exportRow == kRowReply ? "ReplyEventReport" : "ReplyEventReportEx", &failure))
        return failure;
    ReportEntry* entry = TouchReport(state, report, exportRow, true);
    if (!entry)
        return kInvalidParameter;
    QxStandinOutcome& o = entry->outcome;
    if (o.uiState == QXSTANDIN_EVENT_RELEASED)
        AddViolation(state, QXSTANDIN_V_ANSWER_AFTER_RELEASE, exportRow, entry->id, L"answer after the release");
    else if (!o.bBlocking)
        AddViolation(state, QXSTANDIN_V_ANSWER_NOT_BLOCKING, exportRow, entry->id, L"answer to a non-blocking event");
    else if (o.uiAnswerCount)
        AddViolation(state, QXSTANDIN_V_SECOND_ANSWER, exportRow, entry->id, L"second answer");
    if (o.uiAnswerCount++ == 0) {
        o.uiAnswerExport = exportRow;
        o.uiAnswer = answer;
        LARGE_INTEGER answered{};
        QueryPerformanceCounter(&answered);
        o.ullAnswerTime = static_cast<uint64_t>(answered.QuadPart);
        o.bHasReplyRecord = reply ? 1 : 0;
        if (reply)
            o.reply = *reply;
        ++state.totals.ullAnswered;
    }
    // The report's own waits under the lock, which keeps their conditions
    // alive; the others after it, so that they do not block on it at once.
    NotifyEvent(state, entry->id);
    guard.unlock();
    state.changed.notify_all();
    return QXCE_OK;
}

// The shape most exports share: under the lock, a failure the test set for
// the export answers in place of the call; otherwise `body` runs and answers.
// A body that waits for callbacks takes the guard as well.
template <typename Body>
QXCESTATUS Run(const char* exportName, Body&& body)
{
    State& state = TheState();
    SlimGuard guard(state.lock);
    uint32_t failure = 0;
    if (TakeFailure(state, exportName, &failure))
        return failure;
    if constexpr (std::is_invocable_v<Body, State&, SlimGuard&>)
        return body(state, guard);
    else
        return body(state);
}

// An export that keeps nothing: only its count and its failure.
QXCESTATUS Simple(const char* exportName)
{
    return Run(exportName, [](State&) { return QXCE_OK; });
}

}  // namespace

extern "C" {

QXCESTATUS QXSYSEVT_DeInitialize()
{
    return Run("DeInitialize", [&](State& state, SlimGuard& guard) {
        state.initialized = false;
        state.flowStarted = false;
        state.callback = nullptr;
        WaitForCallbacks(state, guard);
        state.changed.notify_all();
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_ReplyEventReport(EVENT_REPORT* report, uint32_t answer)
{
    return Answer(report, kRowReply, answer, nullptr);
}

QXCESTATUS QXSYSEVT_ReferenceEventReport(EVENT_REPORT* report)
{
    return Simple("ReferenceEventReport");
}

QXCESTATUS QXSYSEVT_ReleaseEventReport(EVENT_REPORT* report)
{
    State& state = TheState();
    SlimGuard guard(state.lock);
    uint32_t failure = 0;
    const bool fail = TakeFailure(state, "ReleaseEventReport", &failure);
    ReportEntry* entry = TouchReport(state, report, kRowRelease, true);
    if (!entry)
        return kInvalidParameter;
    QxStandinOutcome& o = entry->outcome;
    if (o.uiReleaseCount++) {
        AddViolation(state, QXSTANDIN_V_SECOND_RELEASE, kRowRelease, entry->id, L"second release");
        return fail ? failure : QXCE_OK;
    }
    if (o.bBlocking && o.uiAnswerCount == 0 && !entry->excuse)
        AddViolation(state, QXSTANDIN_V_NEVER_ANSWERED, kRowRelease, entry->id, L"blocking report released unanswered");
    ++state.totals.ullReleased;
    o.uiState = QXSTANDIN_EVENT_RELEASED;
    FreeReportMemory(state, *entry);
    NotifyEvent(state, entry->id);
    guard.unlock();
    state.changed.notify_all();
    return fail ? failure : QXCE_OK;
}

QXCESTATUS QXSYSEVT_QueryFuncInterface(uint64_t first, uint64_t second)
{
    return Run("QueryFuncInterface", [&](State& state) {
        state.queryFuncFirst = first;
        state.queryFuncSecond = second;
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_RegisterCallbackFunction(uint32_t kind, PFN_QxSysEvtCallback callback)
{
    return Run("RegisterCallbackFunction", [&](State& state) {
        if (kind != 1 || !callback)
            return kInvalidParameter;
        state.callback = callback;
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_UnRegisterCallbackFunction(uint32_t kind)
{
    return Run("UnRegisterCallbackFunction", [&](State& state, SlimGuard& guard) {
        if (kind != 1)
            return kInvalidParameter;
        state.callback = nullptr;
        WaitForCallbacks(state, guard);
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_SetEventSendConfig(const EventSendConfig* config)
{
    return Run("SetEventSendConfig", [&](State& state) {
        if (!config)
            return kInvalidParameter;
        state.sendConfig[config->uiEventType] = config->uiSendMode;
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_GetEventSendConfig(EventSendConfig* config)
{
    return Simple("GetEventSendConfig");
}

QXCESTATUS QXSYSEVT_SetConfigToDevice(uint32_t id, void* data)
{
    return Run("SetConfigToDevice", [&](State& state) {
        // A failure set for one configuration id answers in place of that id's calls only.
        uint32_t failure = 0;
        if (TakeFailure(state, "SetConfigToDevice:" + std::to_string(id), &failure))
            return failure;
        return KeepDeviceConfig(state, id, data);
    });
}

QXCESTATUS QXSYSEVT_StartExecute()
{
    return Run("StartExecute", [&](State& state) {
        state.flowStarted = true;
        state.changed.notify_all();
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_StopExecute()
{
    return Run("StopExecute", [&](State& state, SlimGuard& guard) {
        state.flowStarted = false;
        WaitForCallbacks(state, guard);
        state.changed.notify_all();
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_ExecuteCommand(uint32_t command, const void* input, uint64_t inputSize, void* output,
                                   uint64_t* outputSize)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    uint32_t failure = 0;
    const bool failAll = TakeFailure(state, "ExecuteCommand", &failure);
    uint32_t commandFailure = 0;
    if (TakeFailure(state, "ExecuteCommand:" + std::to_string(command), &commandFailure)) {
        // An informational status set for one command: it runs and answers that status.
        if (Succeeded(commandFailure))
            RunCommand(state, command, input, inputSize, output, outputSize);
        return commandFailure;
    }
    if (failAll)
        return failure;
    return RunCommand(state, command, input, inputSize, output, outputSize);
}

QXCESTATUS QXSYSEVT_AddProtectedItems(const ProtectedItemList* list)
{
    return Run("AddProtectedItems", [&](State& state) { return ChangeProtectedItems(state, list, true); });
}

QXCESTATUS QXSYSEVT_RemoveProtectedItems(const ProtectedItemList* list)
{
    return Run("RemoveProtectedItems", [&](State& state) { return ChangeProtectedItems(state, list, false); });
}

QXCESTATUS QXSYSEVT_ProtectionCheck(EVENT_REPORT* report, uint32_t* result)
{
    return Run("ProtectionCheck", [&](State& state) {
        if (!TouchReport(state, report, kRowProtectionCheck, false) || !result)
            return kInvalidParameter;
        *result = state.protectionResult;
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_IntegrityCheck(uint32_t kind)
{
    {
        State& state = TheState();
        std::lock_guard guard(state.lock);
        state.lastIntegrityKind = kind;  // kept also when a failure answers
    }
    return Simple("IntegrityCheck");
}

QXCESTATUS QXSYSEVT_BackupReadFile(const EVENT_REPORT_BACKUP_INFO* backup, uint32_t backupSize, void* destination,
                                   uint32_t offsetHigh, uint32_t offsetLow, uint32_t bytesToRead,
                                   uint32_t destinationSize, uint32_t* bytesRead)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    uint32_t failure = 0;
    state.backupCalls.push_back({offsetLow, bytesToRead, destinationSize});
    if (TakeFailure(state, "BackupReadFile", &failure))
        return failure;
    if (!backup || backupSize != sizeof(EVENT_REPORT_BACKUP_INFO) || !destination || !bytesRead || offsetHigh)
        return kInvalidParameter;
    uint32_t n = offsetLow < state.backupSize ? state.backupSize - offsetLow : 0;
    n = n < bytesToRead ? n : bytesToRead;
    n = n < destinationSize ? n : destinationSize;
    if (state.backupShortCalls) {
        --state.backupShortCalls;
        n = n < state.backupShortBytes ? n : state.backupShortBytes;
    }
    auto* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>((offsetLow + i) * 7);
    *bytesRead = n + state.backupOverReport;
    return QXCE_OK;
}

QXCESTATUS QXSYSEVT_ReplyEventReportEx(EVENT_REPORT* report, uint32_t flag, const EventReplyRecord* reply)
{
    return Answer(report, kRowReplyEx, flag, reply);
}

QXCESTATUS QXSYSEVT_GetProcessForensicData(void* input, void* output)
{
    return Simple("GetProcessForensicData");
}

QXCESTATUS QXSYSEVT_InitializeEx(uint32_t version)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.lastInitializeVersion = version;
    uint32_t failure = 0;
    if (TakeFailure(state, "InitializeEx", &failure))
        return failure;
    state.initialized = true;
    return QXCE_OK;
}

QXCESTATUS QXSYSEVT_ADCSetExtInclusion(const void* data, uint32_t value)
{
    return Simple("ADCSetExtInclusion");
}

QXCESTATUS QXSYSEVT_FileCSISetPidInclusion(const void* data, uint32_t value)
{
    return Simple("FileCSISetPidInclusion");
}

QXCESTATUS QXSYSEVT_SetEventSendConfig2(const VESK_SysEventInfoEx* config, uint32_t size)
{
    return Run("SetEventSendConfig2", [&](State& state) {
        if (!config || size != sizeof(VESK_SysEventInfoEx))
            return kInvalidParameter;
        state.sendConfig2.emplace_back(*config, size);
        return QXCE_OK;
    });
}

QXCESTATUS QXSYSEVT_GetEventSendConfig2(VESK_SysEventInfoEx* config, uint32_t size)
{
    return Simple("GetEventSendConfig2");
}

QXCESTATUS QXSYSEVT_CheckEventValid(EVENT_REPORT* report)
{
    return Run("CheckEventValid", [&](State& state) {
        if (!TouchReport(state, report, kRowCheckValid, false))
            return kInvalidParameter;
        return state.eventValidStatus;
    });
}

}  // extern "C"
