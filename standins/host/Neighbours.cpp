// The platform's neighbouring plug-ins as the plug-in under test sees them:
// registrations are recorded with the plug-ins they name, events posted and
// tasks scheduled are held for their subscribers and handlers (PlatformQueues.cpp),
// driver events are delivered to the plug-in a test added under the event's target key.
#include <cstring>
#include <cwchar>
#include <shared_mutex>
#include <string>
#include <vector>

#include "AskEvent.h"
#include "HostRecords.h"
#include "HostState.h"
#include "ItemEnumeration.h"
#include "SysInfoProcess.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsgItems.h"

namespace hoststandin {
namespace {

const VESK_DataHandle* MessageOf(void* wrapper)
{
    return wrapper ? &static_cast<const VESK_DataHandleWrapperLayout*>(wrapper)->handle : nullptr;
}

void Append(std::vector<uint32_t>& to, const std::vector<uint32_t>& ids)
{
    to.insert(to.end(), ids.begin(), ids.end());
}

void Remove(std::vector<uint32_t>& from, const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids)
        std::erase(from, id);
}

// What a registration does besides listing its ids: which plug-in to call for them.
using RegistrationTracker = void (*)(HostState& state, const std::vector<uint32_t>& ids, uint64_t key, bool add);

// Registration and unregistration of ids carried under one name id.
VESKSTATUS Registration(std::vector<uint32_t> HostState::* list, void* in, bool add, uint32_t nameId,
                        RegistrationTracker track = nullptr)
{
    const VESK_DataHandle* message = MessageOf(in);
    if (!message)
        return VESK_E_INVALID_ARG;
    const std::vector<uint32_t> ids = ReadIds(*message, nameId);
    const uint64_t key = RegisteredKey(*message);
    HostState& state = State();
    std::lock_guard guard(state.lock);
    if (add)
        Append(state.*list, ids);
    else
        Remove(state.*list, ids);
    if (track)
        track(state, ids, key, add);
    return VESK_OK;
}

// A withdrawal that names no subscriber withdraws the ids of every subscriber.
void TrackSubscribers(HostState& state, const std::vector<uint32_t>& ids, uint64_t key, bool add)
{
    for (const uint32_t id : ids) {
        std::set<uint64_t>& subscribers = state.mapEventSubscribers[id];
        if (add && key != 0)
            subscribers.insert(key);
        else if (!add && key != 0)
            subscribers.erase(key);
        else if (!add)
            subscribers.clear();
    }
}

// One handler per task id: the last registration wins.
void TrackTaskHandlers(HostState& state, const std::vector<uint32_t>& ids, uint64_t key, bool add)
{
    for (const uint32_t id : ids) {
        if (add && key != 0)
            state.mapTaskHandlers[id] = key;
        else if (!add)
            state.mapTaskHandlers.erase(id);
    }
}

// A command registration keeps the identity items it carries, so a test can read them back.
VESKSTATUS RegisterCommands(void* in)
{
    const VESKSTATUS status = Registration(&HostState::vecCommands, in, true, MSG_ITEM_COMMAND_ID);
    if (Failed(status))
        return status;
    const VESK_DataHandle& message = *MessageOf(in);
    const std::vector<uint32_t> modules = ReadIds(message, MSG_ITEM_MODULE_ID);
    const std::vector<uint32_t> interfaces = ReadIds(message, MSG_ITEM_INTERFACE_ID);
    HostState& state = State();
    std::lock_guard guard(state.lock);
    state.uiCommandsModule = modules.empty() ? 0 : modules.front();
    state.uiCommandsInterface = interfaces.empty() ? 0 : interfaces.front();
    return status;
}

VESKSTATUS CommandManager(uint32_t functionId, void* in, void*)
{
    switch (functionId) {
        case NOTIFY_ID_REGISTER_COMMAND_IDS:
            return RegisterCommands(in);
        case NOTIFY_ID_UNREGISTER_COMMAND_IDS:
            return Registration(&HostState::vecCommands, in, false, MSG_ITEM_COMMAND_ID);
        case STANDIN_COMMAND_PROCESS_ENDED:
            return VESK_OK;
        default:
            return VESK_E_NOT_SUPPORTED;
    }
}

// Hands a driver event to the plug-in of its target key, as the platform's
// event manager does, and records the delivery.
VESKSTATUS Deliver(void* in, void* out)
{
    if (!in)
        return VESK_E_INVALID_ARG;
    const AskEvent& envelope = *static_cast<const AskEvent*>(in);
    AddedPlugin plugin{};
    {
        HostState& state = State();
        std::shared_lock reading(state.lock);
        if (const auto it = state.mapPlugins.find(envelope.ullTarget); it != state.mapPlugins.end())
            plugin = it->second;
    }
    uint32_t answer = VESK_OK;
    const VESKSTATUS status = plugin.pfCall ? plugin.pfCall(plugin.pContext, NOTIFY_ID_DISPATCH_EVENT, in, &answer)
                                            : VESK_E_INTERFACE_NOT_AVAILABLE;
    if (out)
        std::memcpy(out, &answer, sizeof answer);
    HostState& state = State();
    std::lock_guard guard(state.lock);
    state.vecDeliveries.push_back({envelope.ullTarget, envelope.uiEventId, answer, status});
    return status;
}

VESKSTATUS EventProcessor(uint32_t functionId, void* in, void* out)
{
    switch (functionId) {
        case NOTIFY_ID_REGISTER_EVENTS:
            return Registration(&HostState::vecEvents, in, true, MSG_ITEM_EVENT_ID, TrackSubscribers);
        case NOTIFY_ID_UNREGISTER_EVENTS:
            return Registration(&HostState::vecEvents, in, false, MSG_ITEM_EVENT_ID, TrackSubscribers);
        case NOTIFY_ID_POST_EVENT:
            return PostEvent(in);
        case NOTIFY_ID_DISPATCH_EVENT:
            return Deliver(in, out);
        default:
            return VESK_E_NOT_SUPPORTED;
    }
}

VESKSTATUS TaskManager(uint32_t functionId, void* in, void*)
{
    switch (functionId) {
        case NOTIFY_ID_REGISTER_TASK_HANDLER:
            return Registration(&HostState::vecTasks, in, true, MSG_ITEM_COMMAND_ID, TrackTaskHandlers);
        case NOTIFY_ID_UNREGISTER_TASK_HANDLER:
            return Registration(&HostState::vecTasks, in, false, MSG_ITEM_COMMAND_ID, TrackTaskHandlers);
        case STANDIN_TASK_ADD_SCHEDULED:
            return AddScheduledTask(in);
        default:
            return VESK_E_NOT_SUPPORTED;
    }
}

VESKSTATUS ConfigManager(uint32_t functionId, void*, void*)
{
    const bool known = functionId == STANDIN_CONFIG_REGISTER_HANDLER || functionId == STANDIN_CONFIG_UNREGISTER_HANDLER;
    return known ? VESK_OK : VESK_E_NOT_SUPPORTED;
}

// The image and parent of a process set with HostStandin_SetProcess; the
// answer's size counts the terminating null, as the utility's does.
VESKSTATUS QueryProcess(void* in, void* out)
{
    if (!in || !out)
        return VESK_E_INVALID_ARG;
    const auto& query = *static_cast<const SysInfoProcQuery*>(in);
    auto& answer = *static_cast<SysInfoProcAnswer*>(out);
    HostState& state = State();
    std::shared_lock reading(state.lock);
    const auto it = state.mapProcesses.find(query.uiProcessId);
    if (it == state.mapProcesses.end())
        return VESK_E_NOT_SUPPORTED;
    const std::wstring& image = it->second.wstrImage;
    if (!answer.pwszPath || answer.ullPathChars <= image.size())
        return VESK_E_INVALID_ARG;
    std::wmemcpy(answer.pwszPath, image.c_str(), image.size() + 1);
    answer.ullPathChars = image.size() + 1;
    if (answer.pRecord) {
        answer.pRecord->uiProcessId = query.uiProcessId;
        answer.pRecord->uiParentProcessId = it->second.uiParentPid;
    }
    return VESK_OK;
}

VESKSTATUS SystemInformation(uint32_t functionId, void* in, void* out)
{
    if (functionId == CMD_SI_QUERY_PROCINFO)
        return QueryProcess(in, out);
    return functionId == SYSINFO_CMD_RESUME_MONITORED_PROCESSES ? VESK_OK : VESK_E_NOT_SUPPORTED;
}

// No process is an exception process; additions and removals are accepted.
VESKSTATUS ExceptionList(uint32_t functionId, void*, void*)
{
    const bool known = functionId == STANDIN_EXCEPTION_QUERY || functionId == STANDIN_EXCEPTION_ADD ||
                       functionId == STANDIN_EXCEPTION_REMOVE;
    return known ? VESK_OK : VESK_E_NOT_SUPPORTED;
}

// Backslashes and quotes escaped for a JSON string.
std::wstring JsonText(const std::wstring& text)
{
    std::wstring escaped;
    for (const wchar_t c : text) {
        if (c == L'\\' || c == L'"')
            escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

// The item enumeration lists the processes set with HostStandin_SetProcess,
// one process document each, calling back outside the host's lock.
VESKSTATUS ItemEnumeration(uint32_t functionId, void* in, void* out)
{
    if (functionId != ITEM_ENUM_FUNC_ENUMERATE || !in || !out)
        return VESK_E_INVALID_ARG;
    const auto& callback = *static_cast<const ItemEnumerationCallback*>(out);
    std::vector<std::wstring> items;
    {
        HostState& state = State();
        std::shared_lock reading(state.lock);
        for (const auto& [pid, process] : state.mapProcesses)
            items.push_back(L"{\"Type\":\"process\",\"ImagePath\":\"" + JsonText(process.wstrImage) + L"\",\"PID\":" +
                            std::to_wstring(pid) + L",\"ParentPID\":" + std::to_wstring(process.uiParentPid) + L"}");
    }
    for (const std::wstring& item : items)
        callback.pfOnItem(item.c_str(), callback.pContext);
    return VESK_OK;
}

// The engine lets every event go: it answers 0 in the word it is given.
VESKSTATUS Engine(uint32_t functionId, void*, void* out)
{
    if (functionId != STANDIN_ENGINE_HANDLE_ASK_EVENT)
        return VESK_E_NOT_SUPPORTED;
    if (out)
        *static_cast<uint32_t*>(out) = 0;
    return VESK_OK;
}

struct Neighbour {
    InterfaceKey key;
    VESKSTATUS (*call)(uint32_t functionId, void* in, void* out);
};

constexpr Neighbour kNeighbours[] = {
    {ID_INTERFACE_COMMAND_MANAGER, CommandManager},
    {ID_INTERFACE_EVENT_PROCESSOR, EventProcessor},
    {ID_INTERFACE_TASK_MANAGER, TaskManager},
    {ID_INTERFACE_CONFIG_MANAGER, ConfigManager},
    {ID_INTERFACE_UTIL_SYSINFO, SystemInformation},
    {ID_INTERFACE_UTIL_EXCEPTION, ExceptionList},
    {ID_INTERFACE_BRASK_ENGINE, Engine},
    {ID_INTERFACE_ITEM_ENUMERATION, ItemEnumeration},  // absent until a test makes it available
};

const Neighbour* Find(uint64_t key)
{
    for (const Neighbour& neighbour : kNeighbours)
        if (MakeInterfaceKey(neighbour.key) == key)
            return &neighbour;
    return nullptr;
}

}  // namespace

bool IsNeighbour(uint64_t key)
{
    return Find(key) != nullptr;
}

bool CallNeighbour(uint64_t key, uint32_t functionId, void* in, void* out, VESKSTATUS& status)
{
    const Neighbour* neighbour = Find(key);
    if (!neighbour)
        return false;
    status = neighbour->call(functionId, in, out);
    return true;
}

}  // namespace hoststandin
