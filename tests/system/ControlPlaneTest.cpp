// The control plane through the shipped library's exports: bad input to every
// function id and notification, suspend and resume of the event flow, and
// registrations carried across a restart in the runtime data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommonPluginInterface.h"
#include "ComponentRecords.h"
#include "DemoScenario.h"
#include "EventRegistration.h"
#include "HostRecords.h"
#include "PluginExports.h"
#include "SystemFixture.h"
#include "VeskConfig.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsgItems.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

// A message as a host module passes it: a wrapper object's table pointer and handle.
struct Message {
    Message() { VESK_Msg_CreateDataHandle(0, &handle); }
    ~Message() { VESK_Msg_DestroyDataHandle(&handle); }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    const void* pTable = nullptr;
    VESK_DataHandle handle{};
};

// Every function id of the dispatcher. Two are left out: with no input they
// are sound commands that end the event flow for good (the system hook's
// shut-down) or switch it off (checked by the flow test afterwards anyway).
const std::vector<uint32_t>& FunctionIds()
{
    static const std::vector<uint32_t> ids = {
        NOTIFY_ID_READY_INITIALIZE,
        NOTIFY_ID_SERIALIZE_RUNTIME_DATA,
        NOTIFY_ID_DESERIALIZE_RUNTIME_DATA,
        NOTIFY_ID_CONFIG_BATCH_GET,
        NOTIFY_ID_CONFIG_BATCH_SET,
        NOTIFY_ID_ACCEPTED_2013,
        NOTIFY_ID_ACCEPTED_2014,
        NOTIFY_ID_ACCEPTED_2015,
        NOTIFY_ID_ACCEPTED_21600001,
        NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE,
        NOTIFY_ID_POST_EVENT,
        NOTIFY_ID_DISPATCH_EVENT,
        NOTIFY_ID_ADD_REGISTERED_PID,
        NOTIFY_ID_REMOVE_REGISTERED_PID,
        NOTIFY_ID_REFUSED_5E37,
        NOTIFY_ID_PEM_PROCESS_TERMINATED,
        NOTIFY_ID_REGISTER_RAW_EVENTS,
        NOTIFY_ID_UNREGISTER_RAW_EVENTS,
        NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION,
        NOTIFY_ID_QUERY_THREAD_POOL_STARTED,
        NOTIFY_ID_TASK_CHECK_SYSTEM_STATE,
        NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION,
        NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE,
        NOTIFY_ID_UPDATE_THREAD_CONTEXT,
        NOTIFY_ID_GET_THREAD_CONTEXT,
        NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT,
        NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK,
        NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK,
        NOTIFY_ID_SET_EVENT_SEND_CONFIG,
        NOTIFY_ID_SYSTEM_EVENT,
        NOTIFY_ID_QUERY_FUNC_INTERFACE,
        NOTIFY_ID_REPLY_EVENT_REPORT,
        NOTIFY_ID_ENABLE_EVENT_DESCRIPTION_LOG,
        NOTIFY_ID_DISABLE_EVENT_DESCRIPTION_LOG,
        NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID,
        NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID_EX,
        NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID,
        NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID_EX,
        NOTIFY_ID_ON_ACCESS_NOTHING_ACB2,
        NOTIFY_ID_ADD_PROTECTED_ITEMS,
        NOTIFY_ID_REMOVE_PROTECTED_ITEMS,
        NOTIFY_ID_BACKUP_READ_FILE,
        NOTIFY_ID_GET_PROCESS_FORENSIC_DATA,
        NOTIFY_ID_ADC_SET_EXT_INCLUSION,
        NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION,
        NOTIFY_ID_ADD_DENY_LIST_ENTRY,
        NOTIFY_ID_REMOVE_DENY_LIST_ENTRY,
        NOTIFY_ID_CLEAR_DENY_LIST_ENTRIES,
        NOTIFY_ID_SET_DRIVER_DATA_ACC4,
        CMD_COPY_RCM_DATA,
        CMD_COPY_RCM_DATA_ALT,
        CMD_CHECK_NON_SHARED_PATH,
        CMD_IS_NON_MSI_INSTALLER_CANDIDATE,
        CMD_EXECUTE_DRIVER_COMMAND,
        CMD_GET_TOP_BUSY_PROCESSES,
        CMD_SET_AMSI_EXCLUDE_APPNAME,
        CMD_SET_PROCESS_EXCLUSION_LIMIT,
        CMD_GET_ADAPTER_METRICS,
        CMD_RESET_BLP_FAILURE_COUNT,
        CMD_GET_BLP_DRIVERS_STATUS,
        CMD_GET_BLP_DRIVERS_STATUS_FAST,
        CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT,
    };
    return ids;
}

// Notifications whose work with no input is their sound action on this
// machine (shut-down, the log folder, the clean-up before removal) are left out.
const std::vector<uint32_t>& NotificationIds()
{
    static const std::vector<uint32_t> ids = {
        NOTIFY_ID_SHUTDOWN_NOTHING,
        NOTIFY_ID_READY_INITIALIZE,
        NOTIFY_ID_SHUTDOWN_QUERY,
        NOTIFY_ID_QUERY_UPDATE_COMPONENTS,
        NOTIFY_ID_QUERY_MODULE_INFO,
        NOTIFY_ID_SERIALIZE_RUNTIME_DATA,
        NOTIFY_ID_DESERIALIZE_RUNTIME_DATA,
        NOTIFY_ID_REFUSED_1012,
        NOTIFY_ID_REFUSED_1013,
        NOTIFY_ID_COMPONENT_UPDATED,
        NOTIFY_ID_QUERY_COMPONENT_VERSIONS,
        NOTIFY_ID_REGISTER_CONFIG_HANDLER,
        NOTIFY_ID_UNREGISTER_CONFIG_HANDLER,
        0x7777,
    };
    return ids;
}

// A status word: success, information or failure in its top byte.
bool IsStatus(VESKSTATUS status)
{
    const uint32_t kind = status >> 24;
    return kind == 0x20 || kind == 0x60 || kind == 0xE0;
}

class ControlPlaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin).empty());
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override
    {
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u);
    }

    VESKSTATUS Call(uint32_t id, void* in = nullptr, void* out = nullptr)
    {
        return plugin.pfCallFunc(object, id, in, out);
    }

    // A blocking open that the flow must answer and release.
    bool EventIsAnswered()
    {
        const DemoEvent open{L"notepad.exe", 5100, L"open", L"C:\\Users\\ana\\notes.txt", true, L"allowed"};
        const QxStandinEvent event = MakeDemoEvent(open);
        const uint64_t id = QxStandin_InjectEvent(&event);
        QxStandinOutcome outcome{};
        return id != 0 && QxStandin_WaitEvent(id, QXSTANDIN_WAIT_ANSWERED | QXSTANDIN_WAIT_RELEASED, 10000, &outcome);
    }

    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

TEST_F(ControlPlaneTest, BadInputToEveryIdLeavesThePluginWorking)
{
    ASSERT_TRUE(EventIsAnswered());
    for (const uint32_t id : FunctionIds()) {
        // Nothing at all, then an empty message, then a message whose items have the wrong type.
        const VESKSTATUS none = Call(id);
        Message empty;
        Message wrong;
        for (const uint32_t item : {MSG_ITEM_EVENT_ID, MSG_ITEM_REGISTRATION_FORMAT, MSG_ITEM_MODULE_ID,
                                    MSG_ITEM_REGISTRATION_INDEX, MSG_ITEM_PROCESS_ID, CONFIG_ITEM_BATCH_WORD})
            VESK_Msg_PutWString(wrong.handle, item, L"x", 1);
        const bool bTakesMessages =
            id == NOTIFY_ID_SERIALIZE_RUNTIME_DATA || id == NOTIFY_ID_DESERIALIZE_RUNTIME_DATA ||
            id == NOTIFY_ID_CONFIG_BATCH_GET || id == NOTIFY_ID_CONFIG_BATCH_SET ||
            id == NOTIFY_ID_REGISTER_RAW_EVENTS || id == NOTIFY_ID_UNREGISTER_RAW_EVENTS ||
            id == NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION || id == NOTIFY_ID_QUERY_THREAD_POOL_STARTED;
        if (bTakesMessages) {
            Message out;
            Call(id, &empty, &out);
            Call(id, &wrong, &out);
        }
        EXPECT_TRUE(IsStatus(none)) << std::hex << id << ' ' << none;
    }

    // Records that lack their items: events, tasks and commands with empty messages.
    // A configuration change without its batch applies nothing and answers the change's failure.
    for (const uint32_t eventId : {VESK_EVENT_ID_CONFIG_CHANGE, VESK_EVENT_ID_SYSTEM_STATE_CHANGE,
                                   VESK_EVENT_ID_POWER_STATE_CHANGE, VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED}) {
        EventNotifyRecord event{};
        event.uiEventId = eventId;
        const VESKSTATUS status = Call(NOTIFY_ID_DISPATCH_EVENT, &event);
        if (eventId == VESK_EVENT_ID_CONFIG_CHANGE)
            EXPECT_TRUE(Failed(status)) << std::hex << status;
        else
            EXPECT_TRUE(Succeeded(status)) << std::hex << eventId;
    }
    for (const uint32_t taskId : {NOTIFY_ID_TASK_CHECK_SYSTEM_STATE, NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION,
                                  NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE, NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT}) {
        ScheduledTaskRequest task{};
        Message wrong;
        VESK_Msg_PutWString(wrong.handle, MSG_ITEM_PROCESS_ID, L"x", 1);
        VESK_Msg_PutUInt32(wrong.handle, MSG_ITEM_TASK_IMAGE_PATH, 5);
        VESK_Msg_ShareDataHandle(wrong.handle, &task.hTaskData);
        Call(taskId, &task);
        VESK_Msg_DestroyDataHandle(&task.hTaskData);
    }
    CommandRecord command{};
    for (const uint32_t id : {CMD_SET_AMSI_EXCLUDE_APPNAME, CMD_SET_PROCESS_EXCLUSION_LIMIT})
        Call(id, &command);

    for (const uint32_t id : NotificationIds()) {
        EXPECT_TRUE(IsStatus(plugin.pfOnNotify(id, nullptr, nullptr))) << std::hex << id;
        Message empty;
        Message out;
        plugin.pfOnNotify(id, &empty, &out);
    }

    // Some ids above switch the flow off and others on again: on once more (or still), it works.
    Call(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK);
    EXPECT_TRUE(QxStandin_IsFlowStarted());
    EXPECT_TRUE(EventIsAnswered());
}

// A power-state event as the event manager delivers it.
struct PowerEvent {
    explicit PowerEvent(uint32_t flags)
    {
        record.uiEventId = VESK_EVENT_ID_POWER_STATE_CHANGE;
        VESK_Msg_CreateDataHandle(0, &record.hEvent);
        VESK_DataHandle child{};
        VESK_Msg_CreateDataHandle(MSG_RECORD_POWER_STATE, &child);
        VESK_Msg_PutUInt32(child, MSG_ITEM_SYSTEM_STATE_FIRST_WORD, 1);
        VESK_Msg_PutUInt32(child, MSG_ITEM_PROTECTED_FLAGS, flags);
        VESK_Msg_PutData(record.hEvent, child);
        VESK_Msg_DestroyDataHandle(&child);
    }
    ~PowerEvent() { VESK_Msg_DestroyDataHandle(&record.hEvent); }
    EventNotifyRecord record{};
};

TEST_F(ControlPlaneTest, SuspendStopsTheFlowAndResumeRestartsIt)
{
    ASSERT_TRUE(EventIsAnswered());
    PowerEvent suspend(POWER_STATE_SUSPEND | POWER_STATE_DISABLE_ONACCESS);
    EXPECT_EQ(Call(NOTIFY_ID_DISPATCH_EVENT, &suspend.record), VESK_OK);
    EXPECT_FALSE(QxStandin_IsFlowStarted());
    EXPECT_FALSE(QxStandin_IsCallbackRegistered());
    EXPECT_FALSE(EventIsAnswered());

    PowerEvent resume(POWER_STATE_RESUME_SUSPEND_END | POWER_STATE_DISABLE_ONACCESS);
    EXPECT_EQ(Call(NOTIFY_ID_POST_EVENT, &resume.record), VESK_OK);
    EXPECT_TRUE(QxStandin_IsFlowStarted());
    EXPECT_TRUE(EventIsAnswered());
}

// Whether the scanner is registered for the raw file-open event.
bool ScannerRegistered(const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    Message query;
    VESK_Msg_PutUInt32(query.handle, MSG_ITEM_REGISTRATION_INDEX, 0);
    VESK_Msg_PutUInt32(query.handle, MSG_ITEM_MODULE_ID, DEMO_SCANNER_MODULE);
    VESK_Msg_PutUInt32(query.handle, MSG_ITEM_INTERFACE_ID, DEMO_SCANNER_INTERFACE);
    Message answer;
    if (Failed(plugin.pfCallFunc(object, NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION, &query, &answer)))
        return false;
    int32_t found = 0;
    VESK_Msg_GetInt32At(answer.handle, MSG_ITEM_REGISTRATION_FOUND, 0, &found);
    return found == 1;
}

TEST_F(ControlPlaneTest, RegistrationsSurviveAnExportAndAnImport)
{
    ASSERT_TRUE(ScannerRegistered(plugin, object));
    Message runtime;
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_SERIALIZE_RUNTIME_DATA, nullptr, &runtime), VESK_OK);

    // A new life of the plug-in, without the scanner registering again.
    plugin.pfOnNotify(NOTIFY_ID_SHUTDOWN, nullptr, nullptr);
    plugin.pfPreUninitialize();
    ASSERT_EQ(plugin.pfUninitialize(), VESK_OK);
    ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
    object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(ScannerRegistered(plugin, object));

    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_DESERIALIZE_RUNTIME_DATA, &runtime, nullptr), VESK_OK);
    EXPECT_TRUE(ScannerRegistered(plugin, object));
}

}  // namespace
