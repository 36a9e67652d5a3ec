#pragma once
// The stand-in host's state, shared by its table and its neighbours. One lock
// guards it; no callback into a plug-in runs while it is held. The table's
// calls of every event read under it shared and count with atomics, so that
// the workers of a plug-in do not queue on the host.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HostStandin.h"
#include "SlimLock.h"
#include "VeskMsg.h"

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
    std::vector<uint32_t> vecEvents;
    std::vector<uint32_t> vecTasks;
    std::vector<uint32_t> vecPosted;
    std::vector<StandinDelivery> vecDeliveries;
    std::map<uint32_t, ProcessRecord> mapProcesses;  // what the system information knows, by pid
};

HostState& State();

bool IsNeighbour(uint64_t key);
// The neighbour behind a key of the platform; false when the key is none of theirs.
bool CallNeighbour(uint64_t key, uint32_t functionId, void* in, void* out, VESKSTATUS& status);

// Every u32 (or i32) item of a name id in a message, in index order.
std::vector<uint32_t> ReadIds(const VESK_DataHandle& message, uint32_t nameId);

}  // namespace hoststandin
