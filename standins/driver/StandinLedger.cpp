// The ledger: every call that names a report is checked against what the
// library handed out, and every breach of the report contract is recorded.
#include <cwchar>

#include "StandinState.h"

namespace qxstandin {

// Never destroyed: at process exit the delivery threads are killed wherever
// they stand, possibly waiting on the state's condition variable, and
// destroying that under them can hang the exit.
State& TheState()
{
    static State* const state = new State;
    return *state;
}

bool TakeFailure(State& state, std::string_view exportName, uint32_t* status)
{
    auto counted = state.calls.find(exportName);
    if (counted == state.calls.end())
        counted = state.calls.emplace(std::string(exportName), 0).first;
    ++counted->second;
    auto it = state.failures.find(exportName);
    if (it == state.failures.end() || it->second.remaining == 0)
        return false;
    *status = it->second.status;
    if (it->second.remaining != 0xFFFFFFFF)
        --it->second.remaining;
    return true;
}

void AddViolation(State& state, uint32_t kind, uint32_t exportRow, uint64_t eventId, const wchar_t* what)
{
    QxStandinViolation violation{};
    violation.uiKind = kind;
    violation.uiExport = exportRow;
    violation.ullEventId = eventId;
    _snwprintf_s(violation.wszText, _countof(violation.wszText), _TRUNCATE, L"event %llu: %s (export row %u)",
                 static_cast<unsigned long long>(eventId), what, exportRow);
    state.violations.push_back(violation);
    state.totals.ullViolations = state.violations.size();
}

ReportEntry* TouchReport(State& state, const EVENT_REPORT* report, uint32_t exportRow, bool allowReleased)
{
    auto at = state.byAddress.find(report);
    if (at == state.byAddress.end()) {
        AddViolation(state, QXSTANDIN_V_UNKNOWN_REPORT, exportRow, 0, L"a report the library never handed out");
        return nullptr;
    }
    ReportEntry& entry = state.reports[at->second];
    switch (entry.outcome.uiState) {
        case QXSTANDIN_EVENT_REFUSED:
        case QXSTANDIN_EVENT_DROPPED:
        case QXSTANDIN_EVENT_EXCLUDED:
        case QXSTANDIN_EVENT_QUEUED:
            AddViolation(state, QXSTANDIN_V_TOUCH_REFUSED, exportRow, entry.id, L"touch of a report not taken");
            return nullptr;
        case QXSTANDIN_EVENT_RELEASED:
            if (!allowReleased) {
                AddViolation(state, QXSTANDIN_V_TOUCH_AFTER_RELEASE, exportRow, entry.id, L"touch after the release");
                return nullptr;
            }
            return &entry;
        default:
            return &entry;
    }
}

}  // namespace qxstandin

using namespace qxstandin;

extern "C" {

void QxStandin_Excuse(uint64_t eventId, uint32_t excuse)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (auto it = state.reports.find(eventId); it != state.reports.end())
        it->second.excuse = excuse;
}

void QxStandin_ExcuseOpen(uint32_t excuse)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    for (auto& [id, entry] : state.reports)
        if (entry.outcome.uiState == QXSTANDIN_EVENT_ACCEPTED || entry.outcome.uiState == QXSTANDIN_EVENT_IN_CALLBACK)
            entry.excuse = excuse;
}

void QxStandin_ForgetFinished()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    for (auto it = state.reports.begin(); it != state.reports.end();) {
        const uint32_t done = it->second.outcome.uiState;
        if (done != QXSTANDIN_EVENT_RELEASED && done != QXSTANDIN_EVENT_REFUSED && done != QXSTANDIN_EVENT_DROPPED &&
            done != QXSTANDIN_EVENT_EXCLUDED) {
            ++it;
            continue;
        }
        it = state.reports.erase(it);
    }
    // A released report's address no longer leads to it: drop the addresses by id.
    std::erase_if(state.byAddress, [&](const auto& at) { return !state.reports.count(at.second); });
}

uint32_t QxStandin_CheckLedger()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    for (auto& [id, entry] : state.reports) {
        if (entry.outcome.uiState != QXSTANDIN_EVENT_ACCEPTED || entry.excuse || entry.openReported)
            continue;
        entry.openReported = true;
        if (entry.outcome.bBlocking && entry.outcome.uiAnswerCount == 0)
            AddViolation(state, QXSTANDIN_V_NEVER_ANSWERED, 0, id, L"blocking report never answered");
        AddViolation(state, QXSTANDIN_V_NEVER_RELEASED, 0, id, L"accepted report never released");
    }
    return static_cast<uint32_t>(state.violations.size());
}

uint32_t QxStandin_ViolationCount()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return static_cast<uint32_t>(state.violations.size());
}

int QxStandin_GetViolation(uint32_t index, QxStandinViolation* violation)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (!violation || index >= state.violations.size())
        return 0;
    *violation = state.violations[index];
    return 1;
}

void QxStandin_GetTotals(QxStandinTotals* totals)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (!totals)
        return;
    *totals = state.totals;
    totals->ullOpen = 0;
    for (const auto& [id, entry] : state.reports)
        if (entry.outcome.uiState == QXSTANDIN_EVENT_ACCEPTED)
            ++totals->ullOpen;
}

}  // extern "C"
