#pragma once
// The stand-in host: the host table, the neighbouring plug-ins (command, event,
// task and configuration managers, system information, exception list, engine)
// and the loading of a plug-in by its ten exports. Each neighbour does what its
// callers rely on, can be made absent or made to fail, and records what it was
// asked, for tests and programs to read. Plain C exports: the callers are
// separate modules with heaps of their own.
#include <windows.h>

#include <cstdint>

#include "PluginExports.h"
#include "PluginHost.h"
#include "VeskApi.h"
#include "VeskMsg.h"

#ifdef HOST_STANDIN_EXPORTS
#define HOST_STANDIN_API VESK_DLLEXPORT
#else
#define HOST_STANDIN_API VESK_DLLIMPORT
#endif

// A plug-in a test adds behind a key: every CallFunc on its handle reaches it.
using PFN_StandinPluginCall = VESKSTATUS (*)(void* context, uint32_t functionId, void* in, void* out);

// What the event processor delivered (function 0x5E27) and the answer it got.
struct StandinDelivery {
    uint64_t ullTarget;  // {module id, interface id}
    uint32_t uiEventId;
    uint32_t uiAnswer;
    VESKSTATUS status;  // of the target's CallFunc
};

// A task the task manager holds: its id, the due time its request gave, and
// the time on the host's task clock at which it falls due.
struct StandinTask {
    uint32_t uiTaskId;
    int64_t llDueTime;  // 100-ns units, negative = relative
    uint64_t ullDueAtMs;
};

struct HostStandinPlugin {
    HMODULE hModule;
    PFN_Plugin_Interface_Initialize pfInitialize;
    PFN_Plugin_Interface_PostInitialize pfPostInitialize;
    PFN_Plugin_Interface_PreUninitialize pfPreUninitialize;
    PFN_Plugin_Interface_Uninitialize pfUninitialize;
    PFN_Plugin_Interface_OnNotify pfOnNotify;
    PFN_Plugin_Interface_CallFunc pfCallFunc;
    PFN_Plugin_Interface_QueryInterface pfQueryInterface;
    PFN_Plugin_Interface_Release pfRelease;
    PFN_Plugin_Interface_GetModuleID pfGetModuleID;
    PFN_Plugin_Interface_GetModuleVersion pfGetModuleVersion;
};

// Function ids the neighbours know besides the registrations.
inline constexpr uint32_t STANDIN_TASK_ADD_SCHEDULED = 34102;
inline constexpr uint32_t STANDIN_CONFIG_REGISTER_HANDLER = 74097;
inline constexpr uint32_t STANDIN_CONFIG_UNREGISTER_HANDLER = 74098;
inline constexpr uint32_t STANDIN_COMMAND_PROCESS_ENDED = 14109;
inline constexpr uint32_t STANDIN_EXCEPTION_QUERY = 0x2E600001;
inline constexpr uint32_t STANDIN_EXCEPTION_ADD = 0xACB6;
inline constexpr uint32_t STANDIN_EXCEPTION_REMOVE = 0xACB7;
inline constexpr uint32_t STANDIN_ENGINE_HANDLE_ASK_EVENT = 0x20320014;

extern "C" {
HOST_STANDIN_API PluginInterfaceOrganizer* HostStandin_Table();
// Every neighbour present and sound again (the item enumeration, which lists
// the processes set below, stays absent until a test makes it available),
// every record cleared, added plug-ins removed, held events and tasks given
// back; the task clock keeps its time.
HOST_STANDIN_API void HostStandin_Reset();
// Forgets the deliveries and posted events recorded so far (those not yet
// delivered included), so that the records of a long run do not grow;
// everything else stays.
HOST_STANDIN_API void HostStandin_ForgetDeliveries();
// The path the table's GetModulePath answers; null: Sarvock.dll beside this library.
HOST_STANDIN_API void HostStandin_SetModulePath(const wchar_t* path);
// An absent key answers null to QueryInterface.
HOST_STANDIN_API void HostStandin_SetAvailable(uint64_t key, int available);
// Calls of this id on this key answer the status and do nothing else; 0 ends that.
HOST_STANDIN_API void HostStandin_SetFailure(uint64_t key, uint32_t functionId, VESKSTATUS status);
HOST_STANDIN_API void HostStandin_AddPlugin(uint64_t key, PFN_StandinPluginCall call, void* context);
// A process the system information answers for from memory (its image and
// parent); a null image forgets it. Unknown processes it does not answer.
HOST_STANDIN_API void HostStandin_SetProcess(uint32_t pid, uint32_t parentPid, const wchar_t* imagePath);

HOST_STANDIN_API uint32_t HostStandin_CallCount(uint64_t key, uint32_t functionId);
// Interfaces handed out and not yet released.
HOST_STANDIN_API int64_t HostStandin_OpenInterfaces();
// Each copies up to capacity ids in the order of arrival and answers how many there are.
HOST_STANDIN_API uint32_t HostStandin_RegisteredCommands(uint32_t* ids, uint32_t capacity);
// The module and interface items of the last command registration; 0 for an item it lacked.
HOST_STANDIN_API void HostStandin_CommandsIdentity(uint32_t* moduleId, uint32_t* interfaceId);
HOST_STANDIN_API uint32_t HostStandin_RegisteredEvents(uint32_t* ids, uint32_t capacity);
HOST_STANDIN_API uint32_t HostStandin_RegisteredTasks(uint32_t* ids, uint32_t capacity);
HOST_STANDIN_API uint32_t HostStandin_PostedEvents(uint32_t* ids, uint32_t capacity);
HOST_STANDIN_API uint32_t HostStandin_Deliveries(StandinDelivery* deliveries, uint32_t capacity);

// The event manager holds what is posted to it (NOTIFY_ID_POST_EVENT) with a
// copy of its data. Shares the data of the index-th posted event into *data,
// which the caller destroys; 0 when there is no such event or it had no data.
HOST_STANDIN_API int HostStandin_PostedEventData(uint32_t index, VESK_DataHandle* data);
// Posts every event not yet delivered, in the order of posting, to each
// plug-in subscribed to its id, on the calling thread; answers the number of
// deliveries made.
HOST_STANDIN_API uint32_t HostStandin_DeliverPostedEvents();

// The task manager holds each task added to it (function 34102) with a copy of
// its data until the host's task clock reaches its due time. The waiting
// tasks, in the order they were added; and the data of the index-th one, as
// for posted events.
HOST_STANDIN_API uint32_t HostStandin_PendingTasks(StandinTask* tasks, uint32_t capacity);
HOST_STANDIN_API int HostStandin_PendingTaskData(uint32_t index, VESK_DataHandle* data);
HOST_STANDIN_API uint64_t HostStandin_TaskClock();
// Moves the task clock on and runs, on the calling thread and in the order of
// their due times, the tasks that are now due: each handler registered for the
// task id is called with the task id as function id and the request as input.
// Tasks that these runs add wait for a later advance. Answers how many ran.
HOST_STANDIN_API uint32_t HostStandin_AdvanceTaskClock(uint32_t milliseconds);

// Loads a plug-in with LoadLibraryW and binds its ten exports; 0 and nothing
// loaded when one is missing. A loaded plug-in receives the events and tasks
// registered under its module id. Unloading gives back the held events and
// tasks, which belonged to its life.
HOST_STANDIN_API int HostStandin_LoadPlugin(const wchar_t* path, HostStandinPlugin* plugin);
HOST_STANDIN_API void HostStandin_UnloadPlugin(HostStandinPlugin* plugin);
}
