// The stand-in host answers as the neighbours do, can lose or break any of
// them, and records what it was asked.
#include <gtest/gtest.h>

#include <cwchar>

#include "AskEvent.h"
#include "DataHandleWrapper.h"
#include "HostRecords.h"
#include "HostStandin.h"
#include "MsgBufferStandin.h"
#include "SysInfoProcess.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsgItems.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

// The host's records live outside the fixture. They are cleared before a test, in case something
// ran earlier, and after it, so that nothing is passed on to other tests.
class HostStandinTest : public testing::Test {
protected:
    void SetUp() override { HostStandin_Reset(); }
    void TearDown() override { HostStandin_Reset(); }

    // Fetched while the fixture is built, before SetUp resets the host, and used afterwards, so a
    // reset must leave the table in place.
    PluginInterfaceOrganizer* host = HostStandin_Table();

    // Takes the whole route of a call to a neighbour: look up the interface, call it, give it
    // back. The handle is given back after a failed call too, which is what lets a test expect no
    // open interfaces at the end. If the lookup finds nothing, no call is made and the
    // not-available status stands for it.
    VESKSTATUS Call(InterfaceKey key, uint32_t functionId, void* in, void* out = nullptr)
    {
        HostInterfaceHandle handle = host->pfQueryInterface(host, MakeInterfaceKey(key));
        if (!handle)
            return VESK_E_INTERFACE_NOT_AVAILABLE;
        const VESKSTATUS status = host->pfCallFunc(host, handle, functionId, in, out);
        host->pfReleaseInterface(host, handle);
        return status;
    }
};

TEST_F(HostStandinTest, RecordsRegistrationsAndTheirWithdrawal)
{
    VESK_DataHandleWrapper commands;
    // Putting the same item id again adds a value instead of replacing the last one, so one call
    // registers three commands.
    for (uint32_t id : {0xACA4u, 0xACA5u, 0x2069u})
        commands.PutUInt32(MSG_ITEM_COMMAND_ID, id);
    EXPECT_EQ(Call(ID_INTERFACE_COMMAND_MANAGER, NOTIFY_ID_REGISTER_COMMAND_IDS, &commands), VESK_OK);
    uint32_t ids[8] = {};
    // Ids come back in the order they were registered, which puts 0x2069 at index 2.
    ASSERT_EQ(HostStandin_RegisteredCommands(ids, 8), 3u);
    EXPECT_EQ(ids[2], 0x2069u);

    VESK_DataHandleWrapper withdrawn;
    withdrawn.PutUInt32(MSG_ITEM_COMMAND_ID, 0xACA5);
    EXPECT_EQ(Call(ID_INTERFACE_COMMAND_MANAGER, NOTIFY_ID_UNREGISTER_COMMAND_IDS, &withdrawn), VESK_OK);
    // With no buffer and a capacity of 0 the function just counts: three registered less one
    // withdrawn leaves 2.
    EXPECT_EQ(HostStandin_RegisteredCommands(nullptr, 0), 2u);
    EXPECT_EQ(HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_COMMAND_MANAGER), NOTIFY_ID_REGISTER_COMMAND_IDS),
              1u);
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
}

TEST_F(HostStandinTest, AbsentAndFailingNeighbours)
{
    const uint64_t events = MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR);
    // An absent neighbour is not found by the lookup at all. A failing one, set up further down,
    // is found, and its chosen function returns the status given.
    HostStandin_SetAvailable(events, 0);
    EXPECT_EQ(host->pfQueryInterface(host, events), nullptr);
    HostStandin_SetAvailable(events, 1);

    HostStandin_SetFailure(events, NOTIFY_ID_POST_EVENT, 0xE0FF0099);
    EventNotifyRecord record{0x5002D000};
    EXPECT_EQ(Call(ID_INTERFACE_EVENT_PROCESSOR, NOTIFY_ID_POST_EVENT, &record), 0xE0FF0099u);
    EXPECT_EQ(HostStandin_PostedEvents(nullptr, 0), 0u);  // a failed call has no effect

    // A key nobody serves, and a key with its halves swapped, are not available.
    EXPECT_EQ(host->pfQueryInterface(host, MakeInterfaceKey(77, 770)), nullptr);
    EXPECT_EQ(host->pfQueryInterface(host, MakeInterfaceKey(21, 2)), nullptr);
}

// Plays a plug-in that wants the event blocked. The context is the counter handed over with
// AddPlugin, and the verdict goes through the output pointer, so the caller has to supply one.
VESKSTATUS BlockingScanner(void* context, uint32_t functionId, void* in, void* out)
{
    ++*static_cast<int*>(context);
    *static_cast<uint32_t*>(out) = 0xE002001D;
    return VESK_OK;
}

TEST_F(HostStandinTest, DeliversADriverEventToItsTarget)
{
    int calls = 0;
    const InterfaceKey scanner{30100, 301001};
    HostStandin_AddPlugin(MakeInterfaceKey(scanner), BlockingScanner, &calls);

    AskEvent envelope{0x10002004};
    envelope.ullTarget = MakeInterfaceKey(scanner);
    uint32_t answer = 0;
    // Two results come back: the status says that the event was delivered, the answer says what
    // the target replied. The dispatch is direct, so both are there when the call returns.
    EXPECT_EQ(Call(ID_INTERFACE_EVENT_PROCESSOR, NOTIFY_ID_DISPATCH_EVENT, &envelope, &answer), VESK_OK);
    EXPECT_EQ(answer, 0xE002001Du);
    EXPECT_EQ(calls, 1);

    StandinDelivery delivery{};
    ASSERT_EQ(HostStandin_Deliveries(&delivery, 1), 1u);
    EXPECT_EQ(delivery.ullTarget, MakeInterfaceKey(scanner));
    EXPECT_EQ(delivery.uiAnswer, 0xE002001Du);

    envelope.ullTarget = MakeInterfaceKey(1, 1);  // nobody there
    // The event processor itself is available, so here the status comes from the dispatch and
    // speaks of the target.
    EXPECT_EQ(Call(ID_INTERFACE_EVENT_PROCESSOR, NOTIFY_ID_DISPATCH_EVENT, &envelope, &answer),
              VESK_E_INTERFACE_NOT_AVAILABLE);
}

// The system information answers from memory for the processes set for it,
// with the answer's size counting the terminating null, and for no other.
TEST_F(HostStandinTest, SystemInformationKnowsTheProcessesSetForIt)
{
    HostStandin_SetProcess(4100, 2300, L"C:\\Program Files\\Office\\winword.exe");
    HostStandin_SetProcess(4200, 2300, L"C:\\gone.exe");
    // A null path takes the process away again, so 4200 must answer like 9999, which was never
    // set.
    HostStandin_SetProcess(4200, 0, nullptr);

    wchar_t path[260] = {};
    SysInfoProcRecord record{};
    SysInfoProcQuery query{4100, 1};
    // The answer points at the caller's own buffers: 260 characters for the path, and the record
    // to be filled.
    SysInfoProcAnswer answer{path, 260, &record};
    ASSERT_EQ(Call(ID_INTERFACE_UTIL_SYSINFO, CMD_SI_QUERY_PROCINFO, &query, &answer), VESK_OK);
    EXPECT_STREQ(path, L"C:\\Program Files\\Office\\winword.exe");
    // The path has 35 characters, so the size reported is 36.
    EXPECT_EQ(answer.ullPathChars, std::wcslen(path) + 1);
    EXPECT_EQ(record.uiProcessId, 4100u);
    EXPECT_EQ(record.uiParentProcessId, 2300u);

    // Ten characters can't hold 36, and the call has to fail instead of cutting the path short.
    SysInfoProcAnswer tooSmall{path, 10, &record};
    EXPECT_EQ(Call(ID_INTERFACE_UTIL_SYSINFO, CMD_SI_QUERY_PROCINFO, &query, &tooSmall), VESK_E_INVALID_ARG);
    for (const uint32_t unknown : {4200u, 9999u}) {
        query.uiProcessId = unknown;
        EXPECT_TRUE(Failed(Call(ID_INTERFACE_UTIL_SYSINFO, CMD_SI_QUERY_PROCINFO, &query, &answer))) << unknown;
    }
    HostStandin_Reset();
    query.uiProcessId = 4100;
    EXPECT_TRUE(Failed(Call(ID_INTERFACE_UTIL_SYSINFO, CMD_SI_QUERY_PROCINFO, &query, &answer)));
}

// A subscriber and task handler: what it was called with, and the value item of the data.
struct Subscriber {
    // Kept here because the callback is a free function and needs the host to schedule a task.
    PluginInterfaceOrganizer* host = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // function id, value
    // Makes the callback add another task while it is still running one.
    bool bScheduleAgain = false;
};

// Events and tasks carry their value under the same item, so one reader serves both.
constexpr uint32_t kValueItem = MSG_ITEM_SYSTEM_BUSY_STATE;
constexpr InterfaceKey kSubscriber{30100, 301001};

// Starts from 0, which is why the tests send values other than 0: they can then tell a value that
// arrived from one that didn't.
uint32_t ValueOf(const VESK_DataHandle& data)
{
    uint32_t value = 0;
    VESK_Msg_GetUInt32At(data, kValueItem, 0, &value);
    return value;
}

// Builds the task's data, passes it with the request and destroys it after the call. It stands
// outside the fixture because the subscriber calls it from within a running task.
VESKSTATUS AddTask(PluginInterfaceOrganizer* host, uint32_t taskId, uint32_t seconds, uint32_t value)
{
    ScheduledTaskRequest request{};
    request.uiTaskId = taskId;
    // Due times are relative, negative and in units of 100 nanoseconds: 15 seconds become
    // -150,000,000.
    request.llDueTime = RelativeDueTime(seconds);
    VESK_Msg_CreateDataHandle(0, &request.hTaskData);
    VESK_Msg_PutUInt32(request.hTaskData, kValueItem, value);
    HostInterfaceHandle handle = host->pfQueryInterface(host, MakeInterfaceKey(ID_INTERFACE_TASK_MANAGER));
    const VESKSTATUS status = host->pfCallFunc(host, handle, NOTIFY_ID_ADD_SCHEDULED_TASK, &request, nullptr);
    host->pfReleaseInterface(host, handle);
    VESK_Msg_DestroyDataHandle(&request.hTaskData);  // the task manager keeps its own copy
    return status;
}

// The function id decides how the input is read. A posted event comes with an event record;
// anything else is a task, called with its own task id, and that is why the id can go straight
// back to AddTask.
VESKSTATUS Subscribed(void* context, uint32_t functionId, void* in, void*)
{
    auto& subscriber = *static_cast<Subscriber*>(context);
    if (functionId == NOTIFY_ID_POST_EVENT) {
        subscriber.calls.emplace_back(functionId, ValueOf(static_cast<const EventNotifyRecord*>(in)->hEvent));
        return VESK_OK;
    }
    subscriber.calls.emplace_back(functionId, ValueOf(static_cast<const ScheduledTaskRequest*>(in)->hTaskData));
    if (subscriber.bScheduleAgain)
        AddTask(subscriber.host, functionId, 15, 99);
    return VESK_OK;
}

TEST_F(HostStandinTest, HoldsPostedEventsAndTasksUntilTheyAreLetGo)
{
    // Taken before anything is created and compared after the last reset, so each copy of event or
    // task data the host held must be freed by then.
    const int64_t nodesBefore = MsgStandin_LiveNodes();
    Subscriber subscriber{host};
    HostStandin_AddPlugin(MakeInterfaceKey(kSubscriber), Subscribed, &subscriber);
    {
        // Both wrappers go out of scope with this block, before the first event is posted, so the
        // registrations have to stand without them.
        VESK_DataHandleWrapper registration;
        registration.PutUInt32(MSG_ITEM_EVENT_ID, VESK_EVENT_ID_SYSTEM_STATE_CHANGE);
        registration.PutUInt32(MSG_ITEM_MODULE_ID, kSubscriber.uiModuleId);
        registration.PutUInt32(MSG_ITEM_INTERFACE_ID, kSubscriber.uiInterfaceId);
        ASSERT_EQ(Call(ID_INTERFACE_EVENT_PROCESSOR, NOTIFY_ID_REGISTER_EVENTS, &registration), VESK_OK);
        VESK_DataHandleWrapper tasks;
        // The task manager takes these items as signed numbers, where the event registration above
        // puts unsigned ones; hence the casts.
        tasks.PutInt32(MSG_ITEM_COMMAND_ID, static_cast<int32_t>(NOTIFY_ID_TASK_CHECK_SYSTEM_STATE));
        tasks.PutInt32(MSG_ITEM_MODULE_ID, static_cast<int32_t>(kSubscriber.uiModuleId));
        tasks.PutInt32(MSG_ITEM_INTERFACE_ID, static_cast<int32_t>(kSubscriber.uiInterfaceId));
        ASSERT_EQ(Call(ID_INTERFACE_TASK_MANAGER, NOTIFY_ID_REGISTER_TASK_HANDLER, &tasks), VESK_OK);
    }

    // Posted: held with a copy of its data, delivered once, and only to subscribers of its id.
    for (const uint32_t eventId : {VESK_EVENT_ID_SYSTEM_STATE_CHANGE, VESK_EVENT_ID_POWER_STATE_CHANGE}) {
        VESK_PostedEvent event{eventId, POSTED_EVENT_FORMAT};
        VESK_Msg_CreateDataHandle(0, &event.hData);
        VESK_Msg_PutUInt32(event.hData, kValueItem, 5);
        EXPECT_EQ(Call(ID_INTERFACE_EVENT_PROCESSOR, NOTIFY_ID_POST_EVENT, &event), VESK_OK);
        // The caller's data goes before delivery, so the value 5 seen later must come from the
        // host's copy.
        VESK_Msg_DestroyDataHandle(&event.hData);
    }
    EXPECT_TRUE(subscriber.calls.empty());
    VESK_DataHandle data{};
    // The handle received is the caller's own and has to be destroyed here. Two events are held,
    // so index 2 is past the end.
    ASSERT_EQ(HostStandin_PostedEventData(0, &data), 1);
    EXPECT_EQ(ValueOf(data), 5u);
    VESK_Msg_DestroyDataHandle(&data);
    EXPECT_EQ(HostStandin_PostedEventData(2, &data), 0);
    // Two events are held but the count is 1, as the power event has no subscriber. The second
    // round finds nothing, so the undelivered one was dropped as well.
    EXPECT_EQ(HostStandin_DeliverPostedEvents(), 1u);
    EXPECT_EQ(HostStandin_DeliverPostedEvents(), 0u);
    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(subscriber.calls, (Calls{{NOTIFY_ID_POST_EVENT, 5}}));

    // A task runs when the clock reaches its due time, with its data; what its run adds waits.
    subscriber.calls.clear();
    subscriber.bScheduleAgain = true;
    // Due times are compared with this start value, so the clock need not begin at 0.
    const uint64_t start = HostStandin_TaskClock();
    ASSERT_EQ(AddTask(host, NOTIFY_ID_TASK_CHECK_SYSTEM_STATE, 15, 7), VESK_OK);
    ASSERT_EQ(AddTask(host, NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT, 1, 8), VESK_OK);  // no handler
    StandinTask pending[2] = {};
    ASSERT_EQ(HostStandin_PendingTasks(pending, 2), 2u);
    EXPECT_EQ(pending[0].uiTaskId, NOTIFY_ID_TASK_CHECK_SYSTEM_STATE);
    EXPECT_EQ(pending[0].llDueTime, -150'000'000);
    EXPECT_EQ(pending[0].ullDueAtMs, start + 15000);
    ASSERT_EQ(HostStandin_PendingTaskData(0, &data), 1);
    EXPECT_EQ(ValueOf(data), 7u);
    VESK_Msg_DestroyDataHandle(&data);
    // At start + 14999 the task due after 1000 milliseconds is past, but with no handler it
    // doesn't count. The other one lacks a single millisecond.
    EXPECT_EQ(HostStandin_AdvanceTaskClock(14999), 0u);  // the unhandled one fell due and is gone
    EXPECT_EQ(HostStandin_PendingTasks(pending, 2), 1u);
    // Now the clock stands at exactly 15000, which is enough: a task runs at its due time and not
    // first after it.
    EXPECT_EQ(HostStandin_AdvanceTaskClock(1), 1u);
    EXPECT_EQ(subscriber.calls, (Calls{{NOTIFY_ID_TASK_CHECK_SYSTEM_STATE, 7}}));
    ASSERT_EQ(HostStandin_PendingTasks(pending, 2), 1u);
    // The task added during the run counts its 15 seconds from the clock at that moment, start +
    // 15000, and so falls due at start + 30000.
    EXPECT_EQ(pending[0].ullDueAtMs, start + 30000);

    HostStandin_Reset();
    EXPECT_EQ(HostStandin_PendingTasks(nullptr, 0), 0u);
    EXPECT_EQ(MsgStandin_LiveNodes(), nodesBefore);
}

TEST_F(HostStandinTest, ModulePathDefaultsToThePluginBesideTheHost)
{
    const std::wstring path = host->pfGetModulePath(host);
    EXPECT_TRUE(path.ends_with(L"\\Sarvock.dll"));
    HostStandin_SetModulePath(L"C:\\x\\Sarvock.dll");
    EXPECT_STREQ(host->pfGetModulePath(host), L"C:\\x\\Sarvock.dll");

    HostStandinPlugin plugin{};
    // A failed load returns 0 and leaves the module null, so there is nothing to give back.
    EXPECT_EQ(HostStandin_LoadPlugin(L"C:\\no\\such.dll", &plugin), 0);
    EXPECT_EQ(plugin.hModule, nullptr);
}

}  // namespace
