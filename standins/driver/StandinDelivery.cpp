// Delivery: injected events wait in one queue for the library's own threads,
// which call the registered callback only while the flow is started. A thread
// holds a reference on this module and leaves through FreeLibraryAndExitThread
// after a short idle time, so the plug-in may unload the library at any point.
#include <chrono>

#include "StandinState.h"

namespace qxstandin {
namespace {

constexpr auto kIdleExit = std::chrono::milliseconds(300);

void Deliver(State& state, SlimGuard& guard, uint64_t id)
{
    ReportEntry& entry = state.reports[id];
    if (!state.flowStarted || !state.callback) {
        entry.outcome.uiState = QXSTANDIN_EVENT_DROPPED;
        ++state.totals.ullDropped;
        FreeReportMemory(state, entry);
        return;
    }
    if (KeepsBackReport(state, *entry.report)) {
        entry.outcome.uiState = QXSTANDIN_EVENT_EXCLUDED;
        ++state.totals.ullExcluded;
        FreeReportMemory(state, entry);
        return;
    }
    const DWORD thread = GetCurrentThreadId();
    entry.outcome.uiState = QXSTANDIN_EVENT_IN_CALLBACK;
    entry.outcome.uiCallbackThreadId = thread;
    LARGE_INTEGER entered{};
    QueryPerformanceCounter(&entered);
    entry.outcome.ullCallbackTime = static_cast<uint64_t>(entered.QuadPart);
    ++state.totals.ullDelivered;
    const PFN_QxSysEvtCallback callback = state.callback;
    const uint32_t eventClass = entry.eventClass;
    EVENT_REPORT* report = entry.report;
    auto inside = state.callbackThreads.insert(thread);

    guard.unlock();
    const bool accepted = callback(eventClass, report);
    guard.lock();

    state.callbackThreads.erase(inside);
    ReportEntry& after = state.reports[id];  // the map may have grown meanwhile
    if (accepted) {
        ++state.totals.ullAccepted;
        if (after.outcome.uiState == QXSTANDIN_EVENT_IN_CALLBACK)
            after.outcome.uiState = QXSTANDIN_EVENT_ACCEPTED;
        return;
    }
    ++state.totals.ullRefused;
    if (after.outcome.uiReleaseCount)
        AddViolation(state, QXSTANDIN_V_TOUCH_REFUSED, 4, id, L"released inside a callback that refused it");
    after.outcome.uiState = QXSTANDIN_EVENT_REFUSED;
    FreeReportMemory(state, after);
}

DWORD WINAPI DeliveryThread(void* module)
{
    State& state = TheState();
    {
        std::unique_lock guard(state.lock);
        for (;;) {
            ++state.idleThreads;
            const bool work = state.queued.wait_for(guard, kIdleExit, [&] { return !state.queue.empty(); });
            --state.idleThreads;
            if (!work)
                break;
            const uint64_t id = state.queue.front();
            state.queue.pop_front();
            Deliver(state, guard, id);
            NotifyEvent(state, id);
            state.changed.notify_all();
        }
        --state.threads;
        state.changed.notify_all();
    }
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

}  // namespace

void StartDeliveryThreadIfNeeded(State& state)
{
    if (state.idleThreads >= state.queue.size() || state.threads >= state.maxThreads)
        return;
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DeliveryThread), &self))
        return;
    HANDLE thread = CreateThread(nullptr, 0, DeliveryThread, self, 0, nullptr);
    if (!thread) {
        FreeLibrary(self);
        return;
    }
    CloseHandle(thread);
    ++state.threads;
}

void NotifyEvent(State& state, uint64_t id)
{
    const auto [first, last] = state.eventWaiters.equal_range(id);
    for (auto it = first; it != last; ++it)
        it->second->notify_all();
}

void WaitForCallbacks(State& state, SlimGuard& guard)
{
    const DWORD self = GetCurrentThreadId();
    state.changed.wait(guard, [&] {
        // A callback that stops the flow itself must not wait for itself.
        return state.callbackThreads.empty() ||
               (state.callbackThreads.size() == 1 && *state.callbackThreads.begin() == self);
    });
}

}  // namespace qxstandin

using namespace qxstandin;

extern "C" {

void QxStandin_SetGuardPages(int enabled)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.guardPages = enabled != 0;
}

void QxStandin_SetDeliveryThreads(uint32_t count)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.maxThreads = count < 1 ? 1 : (count > 16 ? 16 : count);
}

uint64_t QxStandin_InjectEvent(const QxStandinEvent* event)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (!event || !state.flowStarted || !state.callback)
        return 0;
    ReportEntry entry;
    entry.id = state.nextId++;
    entry.eventClass = event->uiClass;
    if (!CopyReportIn(state, *event, entry))
        return 0;
    entry.outcome.uiState = QXSTANDIN_EVENT_QUEUED;
    entry.outcome.bBlocking = (event->report.ulEventFlags & EVENT_FLAG_BLOCKING) ? 1 : 0;
    state.byAddress[entry.report] = entry.id;
    const uint64_t id = entry.id;
    state.reports.emplace(id, entry);
    ++state.totals.ullInjected;
    state.queue.push_back(id);
    StartDeliveryThreadIfNeeded(state);
    state.queued.notify_one();
    return id;
}

int QxStandin_GetOutcome(uint64_t eventId, QxStandinOutcome* outcome)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    auto it = state.reports.find(eventId);
    if (it == state.reports.end() || !outcome)
        return 0;
    *outcome = it->second.outcome;
    return 1;
}

int QxStandin_WaitEvent(uint64_t eventId, uint32_t conditions, uint32_t timeoutMs, QxStandinOutcome* outcome)
{
    State& state = TheState();
    std::unique_lock guard(state.lock);
    auto met = [&] {
        auto it = state.reports.find(eventId);
        if (it == state.reports.end())
            return false;
        const QxStandinOutcome& o = it->second.outcome;
        if (o.uiState == QXSTANDIN_EVENT_REFUSED || o.uiState == QXSTANDIN_EVENT_DROPPED ||
            o.uiState == QXSTANDIN_EVENT_EXCLUDED)
            return true;
        if ((conditions & QXSTANDIN_WAIT_CALLBACK) &&
            (o.uiState == QXSTANDIN_EVENT_QUEUED || o.uiState == QXSTANDIN_EVENT_IN_CALLBACK))
            return false;
        if ((conditions & QXSTANDIN_WAIT_ANSWERED) && o.uiAnswerCount == 0)
            return false;
        if ((conditions & QXSTANDIN_WAIT_RELEASED) && o.uiReleaseCount == 0)
            return false;
        return true;
    };
    SlimCondition mine;
    const auto waiting = state.eventWaiters.emplace(eventId, &mine);
    const bool ok = mine.wait_for(guard, std::chrono::milliseconds(timeoutMs), met);
    state.eventWaiters.erase(waiting);
    if (outcome) {
        auto it = state.reports.find(eventId);
        *outcome = it != state.reports.end() ? it->second.outcome : QxStandinOutcome{};
    }
    return ok ? 1 : 0;
}

EVENT_REPORT* QxStandin_ReportOf(uint64_t eventId)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    auto it = state.reports.find(eventId);
    return it != state.reports.end() ? it->second.report : nullptr;
}

int QxStandin_WaitIdle(uint32_t timeoutMs)
{
    State& state = TheState();
    std::unique_lock guard(state.lock);
    return state.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state.queue.empty() && state.callbackThreads.empty(); })
               ? 1
               : 0;
}

}  // extern "C"
