// The event manager's posted events and the task manager's timed tasks. Both
// are held by the host until a test lets them go: a posted event until the
// deliveries are asked for, a task until the host's task clock reaches its
// due time. Then each goes, on the calling thread and with no lock held, to
// the plug-ins its registration named: a plug-in a test added under the key,
// or a loaded plug-in whose module id and interface match.
#include <algorithm>
#include <utility>

#include "HostRecords.h"
#include "HostState.h"
#include "VeskModule.h"
#include "VeskMsgItems.h"

namespace hoststandin {
namespace {

constexpr int64_t kHundredNanosecondsPerMs = 10'000;

bool CallPlugin(uint64_t key, uint32_t functionId, void* in, void* out)
{
    AddedPlugin added{};
    std::vector<HostStandinPlugin> loaded;
    {
        HostState& state = State();
        std::lock_guard guard(state.lock);
        if (const auto it = state.mapPlugins.find(key); it != state.mapPlugins.end())
            added = it->second;
        else
            loaded = state.vecLoaded;
    }
    if (added.pfCall) {
        added.pfCall(added.pContext, functionId, in, out);
        return true;
    }
    const auto moduleId = static_cast<uint32_t>(key);
    const auto interfaceId = static_cast<uint32_t>(key >> 32);
    for (const HostStandinPlugin& plugin : loaded) {
        if (plugin.pfGetModuleID() != moduleId)
            continue;
        if (ICommonPluginInterface* object = plugin.pfQueryInterface(interfaceId)) {
            plugin.pfCallFunc(object, functionId, in, out);
            return true;
        }
    }
    return false;
}

// Relative due times count from the clock now; the callers send no absolute ones, so those are due at once.
uint64_t DueAt(uint64_t clockMs, int64_t dueTime)
{
    return dueTime < 0 ? clockMs + static_cast<uint64_t>(-(dueTime / kHundredNanosecondsPerMs)) : clockMs;
}

int ShareData(const VESK_DataHandle& source, VESK_DataHandle* data)
{
    return data && Succeeded(VESK_Msg_ShareDataHandle(source, data)) ? 1 : 0;
}

}  // namespace

uint64_t RegisteredKey(const VESK_DataHandle& message)
{
    const std::vector<uint32_t> modules = ReadIds(message, MSG_ITEM_MODULE_ID);
    const std::vector<uint32_t> interfaces = ReadIds(message, MSG_ITEM_INTERFACE_ID);
    if (modules.empty() || interfaces.empty())
        return 0;
    return MakeInterfaceKey(modules.front(), interfaces.front());
}

VESKSTATUS PostEvent(const void* in)
{
    if (!in)
        return VESK_E_INVALID_ARG;
    // Every posted record starts as the delivered one does: the id, then the data at offset 16.
    const auto& record = *static_cast<const EventNotifyRecord*>(in);
    PostedEvent posted{record.uiEventId, {}, false};
    VESK_Msg_DuplicateDataHandle(record.hEvent, &posted.hData);  // an event without data keeps none
    HostState& state = State();
    std::lock_guard guard(state.lock);
    state.vecPosted.push_back(record.uiEventId);
    state.vecPostedEvents.push_back(posted);
    return VESK_OK;
}

VESKSTATUS AddScheduledTask(const void* in)
{
    if (!in)
        return VESK_E_INVALID_ARG;
    const auto& request = *static_cast<const ScheduledTaskRequest*>(in);
    PendingTask task{0, 0, {}};
    task.request.uiTaskId = request.uiTaskId;
    task.request.llDueTime = request.llDueTime;
    VESK_Msg_DuplicateDataHandle(request.hTaskData, &task.request.hTaskData);
    HostState& state = State();
    std::lock_guard guard(state.lock);
    task.ullSequence = state.ullTaskSequence++;
    task.ullDueMs = DueAt(state.ullTaskClockMs, request.llDueTime);
    state.vecPendingTasks.push_back(task);
    return VESK_OK;
}

void ForgetPostedEvents(HostState& state)
{
    for (PostedEvent& posted : state.vecPostedEvents)
        VESK_Msg_DestroyDataHandle(&posted.hData);
    state.vecPostedEvents = {};
}

void ForgetPendingTasks(HostState& state)
{
    for (PendingTask& task : state.vecPendingTasks)
        VESK_Msg_DestroyDataHandle(&task.request.hTaskData);
    state.vecPendingTasks = {};
}

}  // namespace hoststandin

using namespace hoststandin;

extern "C" {

int HostStandin_PostedEventData(uint32_t index, VESK_DataHandle* data)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return index < state.vecPostedEvents.size() ? ShareData(state.vecPostedEvents[index].hData, data) : 0;
}

uint32_t HostStandin_DeliverPostedEvents()
{
    struct Delivery {
        uint64_t ullKey;
        EventNotifyRecord record;
    };
    std::vector<Delivery> deliveries;
    {
        HostState& state = State();
        std::lock_guard guard(state.lock);
        for (PostedEvent& posted : state.vecPostedEvents) {
            if (posted.bDelivered)
                continue;
            posted.bDelivered = true;
            for (const uint64_t key : state.mapEventSubscribers[posted.uiEventId]) {
                Delivery delivery{key, {posted.uiEventId, {}, {}}};
                VESK_Msg_ShareDataHandle(posted.hData, &delivery.record.hEvent);
                deliveries.push_back(delivery);
            }
        }
    }
    uint32_t delivered = 0;
    for (Delivery& delivery : deliveries) {
        if (CallPlugin(delivery.ullKey, NOTIFY_ID_POST_EVENT, &delivery.record, nullptr))
            ++delivered;
        VESK_Msg_DestroyDataHandle(&delivery.record.hEvent);
    }
    return delivered;
}

uint32_t HostStandin_PendingTasks(StandinTask* tasks, uint32_t capacity)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    for (uint32_t i = 0; tasks && i < capacity && i < state.vecPendingTasks.size(); ++i) {
        const PendingTask& task = state.vecPendingTasks[i];
        tasks[i] = {task.request.uiTaskId, task.request.llDueTime, task.ullDueMs};
    }
    return static_cast<uint32_t>(state.vecPendingTasks.size());
}

int HostStandin_PendingTaskData(uint32_t index, VESK_DataHandle* data)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return index < state.vecPendingTasks.size() ? ShareData(state.vecPendingTasks[index].request.hTaskData, data) : 0;
}

uint64_t HostStandin_TaskClock()
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return state.ullTaskClockMs;
}

uint32_t HostStandin_AdvanceTaskClock(uint32_t milliseconds)
{
    std::vector<std::pair<uint64_t, PendingTask>> due;  // with the handler's key, 0 for none
    {
        HostState& state = State();
        std::lock_guard guard(state.lock);
        state.ullTaskClockMs += milliseconds;
        std::vector<PendingTask> waiting;
        for (const PendingTask& task : state.vecPendingTasks) {
            if (task.ullDueMs > state.ullTaskClockMs) {
                waiting.push_back(task);
                continue;
            }
            const auto handler = state.mapTaskHandlers.find(task.request.uiTaskId);
            due.emplace_back(handler == state.mapTaskHandlers.end() ? 0 : handler->second, task);
        }
        state.vecPendingTasks = std::move(waiting);
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second.ullDueMs, a.second.ullSequence) < std::pair(b.second.ullDueMs, b.second.ullSequence);
    });
    uint32_t ran = 0;
    for (auto& [key, task] : due) {
        // The handler gets the request back, as the platform's task manager hands it.
        if (key != 0 && CallPlugin(key, task.request.uiTaskId, &task.request, nullptr))
            ++ran;
        VESK_Msg_DestroyDataHandle(&task.request.hTaskData);
    }
    return ran;
}

}  // extern "C"
