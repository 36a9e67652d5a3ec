// The stand-in host's table and its controls.
#include <windows.h>

#include <algorithm>
#include <shared_mutex>

#include "HostState.h"
#include "VeskModule.h"

namespace hoststandin {

// The static is built once, on the first call, even if several threads arrive together.
HostState& State()
{
    static HostState* state = new HostState();  // outlives every plug-in thread at exit
    return *state;
}

namespace {

// The function's own address identifies the module that contains it, so this finds the library
// rather than the program that loaded it. The reference count is unchanged, so callers must not
// free the handle.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

std::wstring DefaultModulePath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(ThisModule(), path, MAX_PATH);
    std::wstring result(path);
    result.erase(result.find_last_of(L'\\') + 1);
    return result + L"Sarvock.dll";
}

// Looks for an existing handle under the shared lock and takes the exclusive lock only to create
// one. A key marked absent is refused even when a plug-in was added for it.
HostInterfaceHandle QueryInterface(PluginInterfaceOrganizer*, uint64_t key)
{
    HostState& state = State();
    {
        std::shared_lock reading(state.lock);
        if (state.mapAbsent.count(key) || (!state.mapPlugins.count(key) && !IsNeighbour(key)))
            return nullptr;
        if (const auto it = state.mapHandles.find(key); it != state.mapHandles.end()) {
            // Runs under a shared lock, and ReleaseInterface takes none, so the counter itself has
            // to be atomic.
            ++state.llOpenInterfaces;
            return it->second;
        }
    }
    std::lock_guard guard(state.lock);
    // Both tests are repeated because another thread may have changed the tables, or made the
    // handle, between the two locks.
    if (state.mapAbsent.count(key) || (!state.mapPlugins.count(key) && !IsNeighbour(key)))
        return nullptr;
    // Each key has one handle, shared by its callers and kept through HostStandin_Reset, so a
    // handle held across a reset still points at live memory.
    InterfaceHandle*& handle = state.mapHandles[key];
    if (!handle)
        handle = new InterfaceHandle{key};
    ++state.llOpenInterfaces;
    return handle;
}

// Only the count drops; the handle stays in the table because other holders of the key use the
// same one.
void ReleaseInterface(PluginInterfaceOrganizer*, HostInterfaceHandle handle)
{
    if (handle)
        --State().llOpenInterfaces;
}

// Counts a call; the first call of a key and function adds its counter.
void CountCall(HostState& state, std::pair<uint64_t, uint32_t> call)
{
    {
        std::shared_lock reading(state.lock);
        if (const auto it = state.mapCallCounts.find(call); it != state.mapCallCounts.end()) {
            // The shared lock keeps the map's shape fixed while the atomic counter changes, so
            // concurrent calls do not block one another.
            ++it->second;
            return;
        }
    }
    std::lock_guard guard(state.lock);
    // If another thread added the counter in the meantime, this adds to it; otherwise it starts at
    // 0 and becomes 1.
    ++state.mapCallCounts[call];
}

// Order of precedence: a set failure, then an added plug-in, then the built-in neighbour. The call
// is counted first, so calls that are made to fail count too.
VESKSTATUS CallFunc(PluginInterfaceOrganizer*, HostInterfaceHandle handle, uint32_t functionId, void* in, void* out)
{
    if (!handle)
        return VESK_E_INVALID_ARG;
    const uint64_t key = static_cast<InterfaceHandle*>(handle)->ullKey;
    AddedPlugin plugin{};
    {
        HostState& state = State();
        CountCall(state, {key, functionId});
        std::shared_lock reading(state.lock);
        if (const auto it = state.mapFailures.find({key, functionId}); it != state.mapFailures.end())
            return it->second;
        // The entry is copied so that the plug-in runs with the lock released; it may call back
        // into the host, which takes the same lock.
        if (const auto it = state.mapPlugins.find(key); it != state.mapPlugins.end())
            plugin = it->second;
    }
    if (plugin.pfCall)
        return plugin.pfCall(plugin.pContext, functionId, in, out);
    VESKSTATUS status = VESK_E_NOT_SUPPORTED;
    CallNeighbour(key, functionId, in, out, status);
    return status;
}

// The default is worked out once and cached. The returned pointer refers to the stored string, so
// it holds only until HostStandin_SetModulePath or HostStandin_Reset changes the path.
const wchar_t* GetModulePath(PluginInterfaceOrganizer*)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    if (state.wstrModulePath.empty())
        state.wstrModulePath = DefaultModulePath();
    return state.wstrModulePath.c_str();
}

PluginInterfaceOrganizer g_table{QueryInterface, ReleaseInterface, CallFunc, {}, GetModulePath, {}};

// Returns the full count, not the number copied: with 5 ids and a capacity of 3, it copies 3 and
// returns 5. A null target just asks for the count.
uint32_t CopyOut(const std::vector<uint32_t>& from, uint32_t* to, uint32_t capacity)
{
    if (to)
        std::copy_n(from.begin(), std::min<size_t>(from.size(), capacity), to);
    return static_cast<uint32_t>(from.size());
}

}  // namespace

std::vector<uint32_t> ReadIds(const VESK_DataHandle& message, uint32_t nameId)
{
    std::vector<uint32_t> ids;
    uint32_t count = 0;
    VESK_Msg_GetSizeOf(message, nameId, &count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        // An element may be stored as unsigned or signed; a signed -1 becomes 4294967295. One that
        // reads as neither is skipped, so the result can be shorter than the item's count.
        if (Failed(VESK_Msg_GetUInt32At(message, nameId, i, &value))) {
            int32_t signedValue = 0;
            if (Failed(VESK_Msg_GetInt32At(message, nameId, i, &signedValue)))
                continue;
            value = static_cast<uint32_t>(signedValue);
        }
        ids.push_back(value);
    }
    return ids;
}

}  // namespace hoststandin

using namespace hoststandin;

extern "C" {

PluginInterfaceOrganizer* HostStandin_Table()
{
    return &g_table;
}

// Clears everything under one lock, so no other thread sees a half-reset table. The interface
// handles are deliberately left alone.
void HostStandin_Reset()
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    state.wstrModulePath.clear();
    state.mapAbsent.clear();
    // Most plug-ins run without it: a test that lists running processes to the plug-in makes it available.
    state.mapAbsent[MakeInterfaceKey(ID_INTERFACE_ITEM_ENUMERATION)] = true;
    state.mapFailures.clear();
    state.mapPlugins.clear();
    state.mapCallCounts.clear();
    // Interfaces should be released before the reset: a release that comes after it takes the
    // count below zero.
    state.llOpenInterfaces = 0;
    state.vecCommands.clear();
    state.uiCommandsModule = 0;
    state.uiCommandsInterface = 0;
    state.vecEvents.clear();
    state.vecTasks.clear();
    state.vecPosted.clear();
    state.vecDeliveries.clear();
    state.mapProcesses.clear();
    state.mapEventSubscribers.clear();
    state.mapTaskHandlers.clear();
    ForgetPostedEvents(state);
    ForgetPendingTasks(state);
}

void HostStandin_ForgetDeliveries()
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    state.vecPosted = {};
    state.vecDeliveries = {};
    ForgetPostedEvents(state);
}

void HostStandin_SetModulePath(const wchar_t* path)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    // An empty path makes the next GetModulePath work out the default again.
    state.wstrModulePath = path ? path : L"";
}

// Affects later QueryInterface calls only; CallFunc does not consult this table, so handles
// already given out still reach their target.
void HostStandin_SetAvailable(uint64_t key, int available)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    if (available)
        state.mapAbsent.erase(key);
    else
        state.mapAbsent[key] = true;
}

void HostStandin_SetFailure(uint64_t key, uint32_t functionId, VESKSTATUS status)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    // CallFunc returns any entry it finds, so a stored 0 would answer success without running the
    // call; the entry is erased instead.
    if (status == 0)
        state.mapFailures.erase({key, functionId});
    else
        state.mapFailures[{key, functionId}] = status;
}

void HostStandin_AddPlugin(uint64_t key, PFN_StandinPluginCall call, void* context)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    // Replaces an earlier plug-in on the key and takes over calls meant for a neighbour there. The
    // context is kept as a bare pointer and must stay valid while calls can arrive.
    state.mapPlugins[key] = AddedPlugin{call, context};
}

void HostStandin_SetProcess(uint32_t pid, uint32_t parentPid, const wchar_t* imagePath)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    if (imagePath)
        state.mapProcesses[pid] = ProcessRecord{parentPid, imagePath};
    else
        state.mapProcesses.erase(pid);
}

uint32_t HostStandin_CallCount(uint64_t key, uint32_t functionId)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    // Uses find, so asking about a call that was never made adds no counter.
    const auto it = state.mapCallCounts.find({key, functionId});
    return it == state.mapCallCounts.end() ? 0 : it->second.load();
}

int64_t HostStandin_OpenInterfaces()
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return state.llOpenInterfaces;
}

uint32_t HostStandin_RegisteredCommands(uint32_t* ids, uint32_t capacity)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return CopyOut(state.vecCommands, ids, capacity);
}

void HostStandin_CommandsIdentity(uint32_t* moduleId, uint32_t* interfaceId)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    if (moduleId)
        *moduleId = state.uiCommandsModule;
    if (interfaceId)
        *interfaceId = state.uiCommandsInterface;
}

uint32_t HostStandin_RegisteredEvents(uint32_t* ids, uint32_t capacity)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return CopyOut(state.vecEvents, ids, capacity);
}

uint32_t HostStandin_RegisteredTasks(uint32_t* ids, uint32_t capacity)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return CopyOut(state.vecTasks, ids, capacity);
}

uint32_t HostStandin_PostedEvents(uint32_t* ids, uint32_t capacity)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    return CopyOut(state.vecPosted, ids, capacity);
}

uint32_t HostStandin_Deliveries(StandinDelivery* deliveries, uint32_t capacity)
{
    HostState& state = State();
    std::lock_guard guard(state.lock);
    // Same contract as CopyOut: copies at most capacity records and returns the total, so a larger
    // result tells the caller to retry with more room.
    if (deliveries)
        std::copy_n(state.vecDeliveries.begin(), std::min<size_t>(state.vecDeliveries.size(), capacity), deliveries);
    return static_cast<uint32_t>(state.vecDeliveries.size());
}

}  // extern "C"
