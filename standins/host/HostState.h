#pragma once
// The stand-in host's state, shared by its table and its neighbours. One lock
// guards it; no callback into a plug-in runs while it is held. The table's
// calls of every event read under it shared and count with atomics, so that
// the workers of a plug-in do not queue on the host.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostStandin.h"
#include "SlimLock.h"
#include "VeskMsg.h"
#include "VeskTasks.h"

namespace hoststandin {

// A handle the table hands out: which key it stands for.
struct InterfaceHandle {
    uint64_t ullKey;
};

struct ProcessRecord {
    uint32_t uiParentPid;
    std::wstring wstrImage;
};

struct AddedPlugin {
    PFN_StandinPluginCall pfCall;
    void* pContext;
};

// An event posted to the event manager, with a copy of its data that the host owns.
struct PostedEvent {
    uint32_t uiEventId;
    VESK_DataHandle hData;
    bool bDelivered;
};

// A task the task manager holds until its due time on the host's task clock;
// the request's data handle is a copy that the host owns.
struct PendingTask {
    uint64_t ullSequence;
    uint64_t ullDueMs;
    ScheduledTaskRequest request;
};

struct HostState {
    SlimLock lock;
    std::wstring wstrModulePath;
    std::map<uint64_t, bool> mapAbsent;
    std::map<std::pair<uint64_t, uint32_t>, VESKSTATUS> mapFailures;
    std::map<uint64_t, AddedPlugin> mapPlugins;
    std::map<uint64_t, InterfaceHandle*> mapHandles;  // one handle per key, alive for the process
    std::map<std::pair<uint64_t, uint32_t>, std::atomic<uint32_t>> mapCallCounts;  // the counts without the lock
    std::atomic<int64_t> llOpenInterfaces{0};
    std::vector<uint32_t> vecCommands;
    uint32_t uiCommandsModule = 0;  // the identity items of the last command registration, 0 when absent
    uint32_t uiCommandsInterface = 0;
    std::vector<uint32_t> vecEvents;
    std::vector<uint32_t> vecTasks;
    std::vector<uint32_t> vecPosted;
    std::vector<StandinDelivery> vecDeliveries;
    std::map<uint32_t, ProcessRecord> mapProcesses;              // what the system information knows, by pid
    std::map<uint32_t, std::set<uint64_t>> mapEventSubscribers;  // event id -> subscribers' keys
    std::map<uint32_t, uint64_t> mapTaskHandlers;                // task id -> its handler's key
    std::vector<PostedEvent> vecPostedEvents;
    std::vector<PendingTask> vecPendingTasks;  // in the order they were added
    uint64_t ullTaskClockMs = 0;
    uint64_t ullTaskSequence = 0;
    std::vector<HostStandinPlugin> vecLoaded;  // plug-ins loaded by HostStandin_LoadPlugin
};

HostState& State();

bool IsNeighbour(uint64_t key);
// The neighbour behind a key of the platform; false when the key is none of theirs.
bool CallNeighbour(uint64_t key, uint32_t functionId, void* in, void* out, VESKSTATUS& status);

// Every u32 (or i32) item of a name id in a message, in index order.
std::vector<uint32_t> ReadIds(const VESK_DataHandle& message, uint32_t nameId);

// The event manager's posting and the task manager's scheduling (PlatformQueues.cpp).
VESKSTATUS PostEvent(const void* in);
VESKSTATUS AddScheduledTask(const void* in);
// The subscriber or handler a registration message names by its module and
// interface items; 0 when it names none.
uint64_t RegisteredKey(const VESK_DataHandle& message);
// Gives back the copies the host owns; called with the lock held.
void ForgetPostedEvents(HostState& state);
void ForgetPendingTasks(HostState& state);

}  // namespace hoststandin
