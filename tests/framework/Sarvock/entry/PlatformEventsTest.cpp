// Platform events (power state, system state, exception list) and the task
// manager's callbacks, as the event manager and the task manager deliver them.
#include "AdapterFixture.h"
#include "DataHandleWrapper.h"
#include "LogCapture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

// An event message as the event manager delivers it, with the record ids and
// item ids it is written with.
class Event {
public:
    explicit Event(uint32_t eventId) { record.uiEventId = eventId; }
    ~Event() { VESK_Msg_DestroyDataHandle(&record.hEvent); }

    Event& PowerState(uint32_t version, uint32_t flags)
    {
        VESK_DataHandleWrapper child(0x10127);
        child.PutUInt32(0x20A3E, version);
        const uint64_t value = 0x1122334455667788ull;
        child.PutBinary(0x20A65, &value, sizeof value);
        child.PutUInt32(0x20B25, 9);
        child.PutUInt32(0x20A94, flags);
        message.PutData(child);
        return *this;
    }
    Event& SystemState(uint32_t mask)
    {
        VESK_DataHandleWrapper child(0x10129);
        child.PutUInt32(0x20A3E, 1);
        child.PutUInt32(0x2076C, mask);
        message.PutData(child);
        return *this;
    }
    EventNotifyRecord* Get()
    {
        VESK_Msg_DestroyDataHandle(&record.hEvent);
        VESK_Msg_ShareDataHandle(message.Handle(), &record.hEvent);
        return &record;
    }
    VESK_DataHandleWrapper message;

private:
    EventNotifyRecord record{};
};

class PlatformEventsTest : public AdapterFixture {
protected:
    uint32_t PostedEvents()
    {
        uint32_t ids[8] = {};
        return HostStandin_PostedEvents(ids, 8);
    }

    FakeBlp blp{journal};
};

TEST_F(PlatformEventsTest, AnEventWithoutItsRecordIsRefused)
{
    LogCapture log;
    Build();
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT), VESK_E_INVALID_ARG);
    EXPECT_TRUE(log.Contains(L"Receive invalid event."));
    Event other(0x12345678);
    EXPECT_EQ(Call(NOTIFY_ID_DISPATCH_EVENT, other.Get()), VESK_OK);
}

TEST_F(PlatformEventsTest, SuspendAndResumeSwitchOnAccessOffAndOnAgain)
{
    Build();
    ASSERT_EQ(Impl().EnableOnAccess(), VESK_OK);
    const uint32_t postedBefore = PostedEvents();

    Event plainSuspend(VESK_EVENT_ID_POWER_STATE_CHANGE);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, plainSuspend.PowerState(1, POWER_STATE_SUSPEND).Get()), VESK_OK);
    EXPECT_TRUE(Impl().OnAccessEnabled());  // not asked to disable on-access
    Event versionZero(VESK_EVENT_ID_POWER_STATE_CHANGE);
    versionZero.PowerState(0, POWER_STATE_SUSPEND | POWER_STATE_DISABLE_ONACCESS);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, versionZero.Get()), VESK_OK);
    EXPECT_TRUE(Impl().OnAccessEnabled());

    // Every step's bit set: only the suspend runs.
    Event suspend(VESK_EVENT_ID_POWER_STATE_CHANGE);
    suspend.PowerState(1, POWER_STATE_DISABLE_ONACCESS | POWER_STATE_SUSPEND | POWER_STATE_RESUME_SUSPEND_BEGIN |
                              POWER_STATE_RESUME_SUSPEND_END);
    EXPECT_EQ(Call(NOTIFY_ID_DISPATCH_EVENT, suspend.Get()), VESK_OK);
    EXPECT_FALSE(Impl().OnAccessEnabled());
    EXPECT_EQ(journal.Count("unregister callback"), 1u);
    EXPECT_EQ(PostedEvents(), postedBefore);  // the scan cache is kept
    EXPECT_EQ(journal.Count("process table"), 0u);

    Event begin(VESK_EVENT_ID_POWER_STATE_CHANGE);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, begin.PowerState(1, 0x20004).Get()), VESK_OK);
    EXPECT_FALSE(Impl().OnAccessEnabled());
    // The resume's begin and end both set: the begin wins, so hooking stays off.
    Event beginAndEnd(VESK_EVENT_ID_POWER_STATE_CHANGE);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, beginAndEnd.PowerState(1, 0x2000C).Get()), VESK_OK);
    EXPECT_FALSE(Impl().OnAccessEnabled());
    EXPECT_EQ(journal.Count("process table"), 0u);

    // The system information is not there: the resume goes on without it.
    HostStandin_SetAvailable(MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO), 0);
    Event end(VESK_EVENT_ID_POWER_STATE_CHANGE);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, end.PowerState(1, 0x20008).Get()), VESK_OK);
    EXPECT_TRUE(Impl().OnAccessEnabled());
    EXPECT_TRUE(journal.InOrder("process table", "patterns reloaded"));
    EXPECT_EQ(journal.Count("start flow"), 2u);
    EXPECT_EQ(HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO), SYSINFO_CMD_REFRESH_AFTER_RESUME), 0u);
    EXPECT_EQ(HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION), EXCEPTION_CMD_REFRESH_AFTER_RESUME),
              1u);  // the exception list is refreshed all the same
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
}

TEST_F(PlatformEventsTest, ResumeRefreshesTheNeighboursAndReportsAFailedReEnable)
{
    LogCapture log;
    Build();
    driver.startResult = 0xE0FF0042;
    Event end(VESK_EVENT_ID_POWER_STATE_CHANGE);
    const VESKSTATUS status = Call(NOTIFY_ID_POST_EVENT, end.PowerState(1, 0x20008).Get());
    EXPECT_TRUE(Failed(status));
    EXPECT_EQ(iface.StatusWord(), status);
    EXPECT_TRUE(log.Contains(L"[PVX] CallFunc(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK) failed."));
    EXPECT_EQ(HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO), SYSINFO_CMD_REFRESH_AFTER_RESUME), 1u);
    EXPECT_EQ(HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION), EXCEPTION_CMD_REFRESH_AFTER_RESUME),
              1u);
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
}

TEST_F(PlatformEventsTest, SystemStateSetsTheBusyMaskAndThePoolMode)
{
    Build();
    Event state(VESK_EVENT_ID_SYSTEM_STATE_CHANGE);
    state.SystemState(VESK_SYSTEM_IO_BUSY_INSTALLAPP).SystemState(VESK_SYSTEM_IO_BUSY_DISK_USAGE);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, state.Get()), VESK_OK);
    EXPECT_EQ(iface.SystemBusyState(), VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    EXPECT_EQ(journal.Count("mode 2"), 1u);

    CommandRecord reply{};
    EXPECT_EQ(Call(NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE, nullptr, &reply), VESK_OK);
    VESK_DataHandleWrapper answer(&reply.hReply);
    uint32_t mask = 0;
    answer.GetUInt32At(MSG_ITEM_SYSTEM_BUSY_STATE, &mask);
    EXPECT_EQ(mask, VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    VESK_Msg_DestroyDataHandle(&reply.hReply);

    Event empty(VESK_EVENT_ID_SYSTEM_STATE_CHANGE);
    EXPECT_EQ(Call(NOTIFY_ID_DISPATCH_EVENT, empty.Get()), VESK_OK);
    EXPECT_EQ(iface.SystemBusyState(), 0u);
}

TEST_F(PlatformEventsTest, ExceptionListEventsReachThePool)
{
    LogCapture log;
    Event added(VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, added.Get()), VESK_OK);  // no manager: nothing to do
    Build(kImpl);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, added.Get()), VESK_E_NOT_INITIALIZED);  // no pool
}

TEST_F(PlatformEventsTest, ExceptionListEventsWithAPool)
{
    LogCapture log;
    Build();
    struct Case {
        uint32_t uiEventId;
        const char* pszJournal;
        const wchar_t* pwszLine;
    };
    for (const Case c : {Case{VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED, "exceptions added",
                              L"Received a VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED event"},
                         Case{VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED, "exceptions removed",
                              L"Received a VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED event"},
                         Case{VESK_EVENT_ID_EXCEPTION_PATTERN_RELOADED, "patterns reloaded",
                              L"Received a VESK_EVENT_ID_EXCEPTION_PATTERN_RELOADED event"}}) {
        Event event(c.uiEventId);
        EXPECT_EQ(Call(NOTIFY_ID_DISPATCH_EVENT, event.Get()), pool->exceptionAnswer);
        EXPECT_EQ(journal.Count(c.pszJournal), 1u);
        EXPECT_TRUE(log.Contains(c.pwszLine));
    }
}

// A task's data as the task manager hands the request back.
struct Task {
    Task() { VESK_Msg_ShareDataHandle(data.Handle(), &request.hTaskData); }
    ~Task() { VESK_Msg_DestroyDataHandle(&request.hTaskData); }
    VESK_DataHandleWrapper data;
    ScheduledTaskRequest request{};
};

TEST_F(PlatformEventsTest, TaskCallbacksReadTheirItemsAndKeepTheStatusWord)
{
    Task state, installer, document, blpReset, empty;
    VESK_DataHandleWrapper record(MSG_RECORD_SYSTEM_STATE);
    record.PutUInt32(MSG_ITEM_SYSTEM_STATE_FIRST_WORD, 1);
    record.PutUInt32(MSG_ITEM_SYSTEM_BUSY_STATE, VESK_SYSTEM_IO_BUSY_DISK_USAGE);
    state.data.PutData(record);
    installer.data.PutUInt32(MSG_ITEM_PROCESS_ID, 321);
    installer.data.PutWString(MSG_ITEM_TASK_IMAGE_PATH, L"setup.exe");
    document.data.PutWString(MSG_ITEM_TASK_APP_NAME, L"winword.exe");

    EXPECT_EQ(Call(NOTIFY_ID_TASK_CHECK_SYSTEM_STATE, &state.request), VESK_E_PLUGIN_NOT_STARTED);  // no manager
    Build();
    iface.SetBlp(&blp);
    EXPECT_EQ(Call(NOTIFY_ID_ACCEPTED_2013), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_TASK_CHECK_SYSTEM_STATE, &state.request), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION, &installer.request), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION, &empty.request), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE, &document.request), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT, &blpReset.request), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT), VESK_OK);  // no request: nothing

    EXPECT_EQ(journal.Count("check state 1 4"), 1u);
    EXPECT_EQ(journal.Count("installer done 321 setup.exe"), 1u);
    EXPECT_EQ(journal.Count("installer done 0 "), 1u);
    EXPECT_EQ(journal.Count("doc app done winword.exe"), 1u);
    EXPECT_TRUE(journal.InOrder("blp status", "blp reset running"));
    EXPECT_EQ(journal.Count("blp reset running"), 1u);
}

TEST_F(PlatformEventsTest, TaskHandlerRegistrationNamesTheThreeTaskIds)
{
    LogCapture log;
    uint32_t ids[8] = {};
    EXPECT_EQ(iface.RegisterTaskHandler(true), VESK_OK);
    ASSERT_EQ(HostStandin_RegisteredTasks(ids, 8), 3u);
    EXPECT_EQ(ids[0], 0x5E48u);
    EXPECT_EQ(ids[1], 0x5E49u);
    EXPECT_EQ(ids[2], 0x5E4Du);
    EXPECT_EQ(iface.RegisterTaskHandler(false), VESK_OK);
    EXPECT_EQ(HostStandin_RegisteredTasks(ids, 8), 0u);
    EXPECT_EQ(HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_TASK_MANAGER), NOTIFY_ID_UNREGISTER_TASK_HANDLER),
              1u);

    HostStandin_SetAvailable(MakeInterfaceKey(ID_INTERFACE_TASK_MANAGER), 0);
    EXPECT_EQ(iface.RegisterTaskHandler(true), VESK_E_NEIGHBOUR_NOT_READY);
    EXPECT_TRUE(log.Contains(L"RegisterTaskHandler: ID_INTERFACE_TASK_MANAGER is not ready"));
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
}

}  // namespace
