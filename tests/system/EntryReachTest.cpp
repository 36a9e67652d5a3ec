// The entry layer's own roads through the shipped library: the driver's file
// lists and KEF data sets from the host's repository, the repository's
// commands of every kind, and the driver pass-through commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigBatchCommands.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "DriverLists.h"
#include "HostRecords.h"
#include "PassThroughRecords.h"
#include "PrivateHklm.h"
#include "QxSysEvt.h"
#include "SystemFixture.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsgItems.h"

namespace {

constexpr ConfigId kInclusionFilePath = 0x02820014;
constexpr ConfigId kInclusionFolder = 0x02820015;
constexpr ConfigId kInclusionExtension = 0x02820016;
constexpr ConfigId kInclusionFileName = 0x02820017;
constexpr ConfigId kKefpDataSet = 0x0E620004;
constexpr ConfigId kKefDataSet = 0x0E620005;
constexpr ConfigId kOnAccessCommand = 0x0B090001;

struct DeviceCall {
    uint32_t uiId;
    bool bHasData;
    std::wstring text;
};

std::vector<DeviceCall> DeviceCalls(uint32_t group)
{
    std::vector<DeviceCall> calls;
    QxStandinDeviceConfig config{};
    for (uint32_t i = 0; QxStandin_GetDeviceConfig(i, &config); ++i)
        if ((config.uiId & 0xFFFF0000) == group)
            calls.push_back({config.uiId, config.bHasData != 0, config.wszText});
    return calls;
}

// The driver's calls of the four inclusion lists, in their order.
std::vector<DeviceCall> InclusionCalls()
{
    std::vector<DeviceCall> calls;
    for (const uint32_t group : {0x12240000u, 0x12250000u, 0x12230000u})
        for (const DeviceCall& call : DeviceCalls(group))
            calls.push_back(call);
    return calls;
}

int32_t ReadInt32(const VESK_DataHandleWrapper& message, uint32_t nameId)
{
    int32_t value = -1;
    VESK_Msg_GetInt32At(message.Handle(), nameId, 0, &value);
    return value;
}

std::wstring Repeat(const wchar_t* item, size_t count, const wchar_t* separator)
{
    std::wstring text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? std::wstring(separator) : std::wstring()) + item;
    return text;
}

class EntryReachTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        QxStandin_Reset();
        repository.Install();
        // The three process lists, without which the load applies nothing past them.
        for (const ConfigId id : {0x02820008u, 0x02820009u, 0x0282000Au})
            repository.Set(id, std::wstring(L""));
        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
        plugin.pfPostInitialize();
    }
    void TearDown() override
    {
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u);
    }

    // How often the repository was sent `id`, asked for or written.
    ptrdiff_t Asked(ConfigId id)
    {
        const auto queried = repository.Queried();
        return std::count(queried.begin(), queried.end(), id);
    }

    void Ready() { ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK); }

    VESKSTATUS Call(uint32_t id, void* in = nullptr, void* out = nullptr)
    {
        return plugin.pfCallFunc(object, id, in, out);
    }

    VESKSTATUS Change(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        EventNotifyRecord record{};
        record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
        record.hEvent = message.Handle();
        return Call(NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
    }

    // One repository command of `kind` carrying `action`, as the repository
    // sends it: the batch's answer, the command's status and its reply's status.
    struct CommandAnswer {
        VESKSTATUS batch = 0;
        VESKSTATUS command = 0;
        VESKSTATUS reply = 0;
    };
    CommandAnswer SendCommand(uint32_t kind, const VESK_DataHandleWrapper& action)
    {
        CConfigBatchCommands batch;
        auto command = std::make_shared<CConfigCommand>(kind, kOnAccessCommand);
        command->SetValue(action);
        batch.Impl()->AddCommand(command);
        VESK_DataHandleWrapper request(nullptr);
        VESK_DataHandleWrapper answer(nullptr);
        batch.PutToMessage(request);
        CommandAnswer result;
        result.batch = Call(NOTIFY_ID_CONFIG_BATCH_SET, &request, &answer);
        const CConfigBatchCommands answered(answer);
        const auto it = answered.Impl()->m_mapCommands.find(kOnAccessCommand);
        if (it == answered.Impl()->m_mapCommands.end())
            return result;
        result.command = it->second->GetStatus();
        VESK_DataHandleWrapper reply(nullptr);
        if (Succeeded(it->second->GetValue(reply)))
            result.reply = static_cast<VESKSTATUS>(ReadInt32(reply, MSG_ITEM_STATUS));
        return result;
    }

    // A command naming an exclusion action for one process.
    CommandAnswer SendExclusion(uint32_t kind, uint32_t functionId, uint32_t pid)
    {
        VESK_DataHandleWrapper action;
        action.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, functionId);
        action.PutUInt32(MSG_ITEM_CONFIG_PID, pid);
        return SendCommand(kind, action);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

TEST_F(EntryReachTest, InclusionListsReachTheDriverAtLoadAndAreClearedByAChange)
{
    repository.Set(kInclusionFilePath, std::wstring(L"C:\\In\\a.txt;C:\\In\\b.txt"));
    repository.Set(kInclusionFolder, std::wstring(L"C:\\Folder"));
    repository.Set(kInclusionExtension, std::wstring(L"exe;dll;ps1"));
    repository.Set(kInclusionFileName, std::wstring(L"setup.exe"));
    Ready();

    struct Row {
        uint32_t uiSetId;
        uint32_t uiClearId;
        const wchar_t* pwszSent;
    };
    const Row rows[] = {
        {DRIVER_LIST_SET_INCLUSION_FILE_PATHS, DRIVER_LIST_CLEAR_INCLUSION_FILE_PATHS, L"C:\\In\\a.txt|C:\\In\\b.txt"},
        {DRIVER_LIST_SET_INCLUSION_FOLDERS, DRIVER_LIST_CLEAR_INCLUSION_FOLDERS, L"C:\\Folder"},
        {DRIVER_LIST_SET_INCLUSION_EXTENSIONS, DRIVER_LIST_CLEAR_INCLUSION_EXTENSIONS, L"exe|dll|ps1"},
        {DRIVER_LIST_SET_INCLUSION_FILE_NAMES, DRIVER_LIST_CLEAR_INCLUSION_FILE_NAMES, L"setup.exe"},
    };
    auto calls = InclusionCalls();
    ASSERT_EQ(calls.size(), 4u);
    for (const Row& row : rows) {
        const auto it =
            std::find_if(calls.begin(), calls.end(), [&](const DeviceCall& c) { return c.uiId == row.uiSetId; });
        ASSERT_NE(it, calls.end()) << std::hex << row.uiSetId;
        EXPECT_TRUE(it->bHasData);
        EXPECT_EQ(it->text, row.pwszSent) << std::hex << row.uiSetId;
    }

    // An emptied list is cleared in the driver, not sent empty.
    QxStandin_Reset();
    Change({{kInclusionFilePath, std::wstring(L"")},
            {kInclusionFolder, std::wstring(L"")},
            {kInclusionExtension, std::wstring(L"")},
            {kInclusionFileName, std::wstring(L"")}});
    calls = InclusionCalls();
    ASSERT_EQ(calls.size(), 4u);
    for (const Row& row : rows) {
        const auto it =
            std::find_if(calls.begin(), calls.end(), [&](const DeviceCall& c) { return c.uiId == row.uiClearId; });
        ASSERT_NE(it, calls.end()) << std::hex << row.uiClearId;
        EXPECT_FALSE(it->bHasData);
    }
}

TEST_F(EntryReachTest, AListIsCutAtItsTwoHundredthSeparatorAndTheCutWrittenBack)
{
    struct Row {
        size_t items;
        size_t itemsSent;
        bool bWrittenBack;
    };
    const Row rows[] = {{199, 199, false}, {200, 200, false}, {201, 200, true}, {230, 200, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.items);
        TearDown();
        SetUp();
        repository.Set(kInclusionFileName, Repeat(L"a", row.items, L";"));
        const auto askedBefore = Asked(kInclusionFileName);
        const size_t sentBefore = repository.Sent().size();
        Ready();
        const auto calls = DeviceCalls(0x12230000);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].uiId, DRIVER_LIST_SET_INCLUSION_FILE_NAMES);
        EXPECT_EQ(calls[0].text, Repeat(L"a", row.itemsSent, L"|"));
        EXPECT_EQ(Asked(kInclusionFileName) - askedBefore, row.bWrittenBack ? 2 : 1);
        // The write-back is a command of kind 2 that the repository keeps.
        const auto sent = repository.Sent();
        const auto writes = std::count_if(sent.begin() + sentBefore, sent.end(),
                                          [](const auto& c) { return c.uiId == kInclusionFileName && c.uiKind == 2; });
        EXPECT_EQ(writes, row.bWrittenBack ? 1 : 0);
        EXPECT_EQ(repository.Value(kInclusionFileName),
                  std::optional<ConfigStandinValue>(Repeat(L"a", row.itemsSent, L";")));
    }
}

TEST_F(EntryReachTest, KefDataSetsAreCleanedThenSentOneEntryAtATime)
{
    repository.Set(kKefpDataSet, std::wstring(L"C:\\Kefp\\|D:\\Two"));
    repository.Set(kKefDataSet, std::wstring(L"C:\\Kef\\|D:\\Two\\x|E:\\"));
    Ready();

    const std::vector<std::pair<uint32_t, std::wstring>> expected = {
        {DRIVER_SET_CLEAN, L""},
        {DRIVER_SET_ADD_KEFP, L"C:\\Kefp\\"},  // KEFP keeps its trailing backslash
        {DRIVER_SET_ADD_KEFP, L"D:\\Two"},
        {DRIVER_SET_READ_KEFP, L""},
        {DRIVER_SET_CLEAN, L""},
        {DRIVER_SET_ADD_KEF, L"C:\\Kef"},  // KEF loses it
        {DRIVER_SET_ADD_KEF, L"D:\\Two\\x"},
        {DRIVER_SET_ADD_KEF, L"E:"},
        {DRIVER_SET_READ_KEF, L""},
    };
    std::vector<std::pair<uint32_t, std::wstring>> sent;
    for (const DeviceCall& call : DeviceCalls(0x12260000))
        sent.emplace_back(call.uiId, call.text);
    EXPECT_EQ(sent, expected);
    // Each clean names its own set: 1 empties KEFP, 2 empties KEF.
    std::vector<uint32_t> selectors;
    QxStandinDeviceConfig config{};
    for (uint32_t i = 0; QxStandin_GetDeviceConfig(i, &config); ++i)
        if (config.uiId == DRIVER_SET_CLEAN)
            selectors.push_back(config.uiSelector);
    EXPECT_EQ(selectors, (std::vector<uint32_t>{1, 2}));

    // A failing clean stops the set before any entry is sent.
    QxStandin_Reset();
    QxStandin_SetFailure("SetConfigToDevice", 0xE0030002, 1);
    Change({{kKefDataSet, std::wstring(L"C:\\Other")}});
    sent.clear();
    for (const DeviceCall& call : DeviceCalls(0x12260000))
        sent.emplace_back(call.uiId, call.text);
    for (const auto& [id, text] : sent)
        EXPECT_NE(id, DRIVER_SET_ADD_KEF) << id;
}

TEST_F(EntryReachTest, RepositoryCommandsOfEveryKind)
{
    Ready();
    struct Row {
        uint32_t kind;
        bool bHandled;
    };
    const Row rows[] = {{1, true}, {2, true}, {3, false}, {4, true}, {5, false}, {6, false}};
    uint32_t pid = 6100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        ++pid;
        const CommandAnswer added = SendExclusion(row.kind, NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID, pid);
        EXPECT_EQ(QxStandin_IsExcludedPid(pid) != 0, row.bHandled);
        if (row.bHandled) {
            EXPECT_EQ(added.command, VESK_OK);
            EXPECT_EQ(added.reply, VESK_OK);
            EXPECT_EQ(added.batch, row.kind == 4 ? VESK_OK : VESK_S_CONFIG_BATCH_CHANGED);
            const CommandAnswer removed =
                SendExclusion(row.kind, NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID, pid);
            EXPECT_EQ(removed.reply, VESK_OK);
            EXPECT_FALSE(QxStandin_IsExcludedPid(pid));
        } else {
            EXPECT_EQ(added.command, VESK_E_NOT_INITIALIZED);
            EXPECT_EQ(added.batch, VESK_OK);
        }
    }

    // The other actions a command may name: the record of 0xACB2 and an unknown one.
    VESK_DataHandleWrapper record;
    record.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_ON_ACCESS_NOTHING_ACB2);
    VESK_DataHandleWrapper words(MSG_NAME_ON_ACCESS_RECORD);
    words.PutUInt32(MSG_ITEM_ON_ACCESS_WORD1, 1);
    record.PutData(words);
    EXPECT_EQ(SendCommand(1, record).reply, VESK_OK);
    EXPECT_EQ(SendExclusion(1, 0xACFF, 1).reply, VESK_E_UNKNOWN_ONACCESS_COMMAND);
}

TEST_F(EntryReachTest, PassThroughCommandsReachTheDriverAndCarryItsFailure)
{
    Ready();
    FuncInterfaceQuery query{0x11, 0x22};
    ExtInclusionRequest extension{};
    extension.uiValue = 1;
    extension.ullData = 0x1234;
    PidInclusionRequest inclusion{1, 6200};
    struct Row {
        uint32_t functionId;
        const char* pszExport;
        void* pIn;
    };
    const Row rows[] = {
        {NOTIFY_ID_QUERY_FUNC_INTERFACE, "QueryFuncInterface", &query},
        {NOTIFY_ID_ADC_SET_EXT_INCLUSION, "ADCSetExtInclusion", &extension},
        {NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION, "FileCSISetPidInclusion", &inclusion},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszExport);
        const uint32_t before = QxStandin_CallCount(row.pszExport);
        EXPECT_EQ(Call(row.functionId, row.pIn), VESK_OK);
        EXPECT_EQ(QxStandin_CallCount(row.pszExport), before + 1);
        QxStandin_SetFailure(row.pszExport, 0xE0030002, 1);
        EXPECT_TRUE(Failed(Call(row.functionId, row.pIn)));
        EXPECT_EQ(Call(row.functionId, row.pIn), VESK_OK);  // the failure was the driver's one answer
    }
    uint64_t first = 0;
    uint64_t second = 0;
    QxStandin_GetLastQueryFuncInterface(&first, &second);
    EXPECT_EQ(first, 0x11u);
    EXPECT_EQ(second, 0x22u);

    // A driver command passed through as the caller built it.
    const uint8_t input[4] = {1, 2, 3, 4};
    SysEvtCommand command{};
    command.Command = 9;
    command.pInput = input;
    command.InputSize = sizeof input;
    const uint32_t runs = QxStandin_CallCount("ExecuteCommand:9");
    EXPECT_EQ(Call(CMD_EXECUTE_DRIVER_COMMAND, &command), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:9"), runs + 1);
    uint32_t lastCommand = 0;
    uint64_t lastSize = 0;
    uint8_t lastInput[4] = {};
    QxStandin_GetLastCommand(&lastCommand, &lastSize, lastInput, sizeof lastInput);
    EXPECT_EQ(lastCommand, 9u);
    EXPECT_EQ(lastSize, sizeof input);
    EXPECT_EQ(std::memcmp(lastInput, input, sizeof input), 0);

    // A process protected and unprotected again through the two item commands.
    std::vector<uint8_t> bytes(ProtectedItemListSize(1));
    auto* list = reinterpret_cast<ProtectedItemList*>(bytes.data());
    list->Count = 1;
    list->Items[0].Type = PROTECTED_ITEM_PID;
    list->Items[0].Pid = 6300;
    EXPECT_EQ(Call(NOTIFY_ID_ADD_PROTECTED_ITEMS, list), VESK_OK);
    EXPECT_TRUE(QxStandin_IsProtectedPid(6300));
    EXPECT_EQ(Call(NOTIFY_ID_REMOVE_PROTECTED_ITEMS, list), VESK_OK);
    EXPECT_FALSE(QxStandin_IsProtectedPid(6300));
}

// The count of processes the exclusion policy excluded in the kernel: at the
// start only the host's own process.
TEST_F(EntryReachTest, KernelProcessExclusionCountIsReplied)
{
    Ready();
    CommandRecord record{};
    EXPECT_EQ(Call(CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT, nullptr, &record), VESK_OK);
    VESK_DataHandleWrapper reply(&record.hReply);
    EXPECT_EQ(ReadInt32(reply, MSG_ITEM_KERNEL_PROCESS_EXCLUSION_COUNT), 1);
    EXPECT_TRUE(QxStandin_IsExcludedPid(GetCurrentProcessId()));
    VESK_Msg_DestroyDataHandle(&record.hReply);
    EXPECT_EQ(Call(CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT, nullptr, nullptr), VESK_E_INVALID_ARG);
}

// The host's two maintenance notifications, against a private machine hive.
TEST_F(EntryReachTest, LogFolderIsRecordedAndUninstallCleanupRemovesTheKey)
{
    const PrivateHklm machine;
    ASSERT_TRUE(machine.Ready());
    constexpr wchar_t kKey[] = L"SOFTWARE\\Orlith\\BRASK";
    EXPECT_FALSE(machine.KeyExists(kKey));

    // The stand-in host's installed folder.
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_SET_SYSEVT_LOG_FOLDER, nullptr, nullptr), VESK_OK);
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"SysEvtLogFolder", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), L"C:\\Program Files\\Orlith\\VESK\\debug\\" + std::to_wstring(SARVOCK_MODULE_ID));

    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_UNINSTALL_CLEANUP, nullptr, nullptr), VESK_OK);
    EXPECT_FALSE(machine.KeyExists(kKey));
    EXPECT_TRUE(machine.KeyExists(L"SOFTWARE\\Orlith"));
}

// Three switches of the driver, each on or off at the load and switched both ways by changes.
TEST_F(EntryReachTest, DriverSwitchesFollowTheirSettings)
{
    constexpr ConfigId kFileless = 0x0021000B;
    constexpr ConfigId kRcmFunction = 0x0021000C;
    constexpr ConfigId kAmsiLog = 0x0021000D;
    const auto filelessSent = [] {
        uint32_t mode = 0xFFFFFFFF;
        return QxStandin_GetSendConfig(0x11B, &mode) && mode == 1;
    };
    const auto rcmUsable = [this] {
        uint8_t notShared = 0;
        return Call(CMD_CHECK_NON_SHARED_PATH, const_cast<wchar_t*>(L"C:\\Data"), &notShared) != VESK_E_RCM_DISABLED;
    };
    const auto amsiLogged = [] {
        uint32_t enabled = 0xFFFFFFFF;
        wchar_t path[MAX_PATH] = {};
        return QxStandin_GetAmsiLog(&enabled, path, MAX_PATH) && enabled == 1;
    };
    struct Row {
        ConfigId id;
        std::function<bool()> bOn;
        bool bAtLoad;
        std::vector<bool> changes;
    };
    const Row rows[] = {
        {kFileless, filelessSent, false, {true, false}}, {kFileless, filelessSent, true, {false, true}},
        {kRcmFunction, rcmUsable, false, {true, false}}, {kRcmFunction, rcmUsable, true, {false, true}},
        {kAmsiLog, amsiLogged, false, {true, false}},    {kAmsiLog, amsiLogged, true, {false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.id << " " << row.bAtLoad);
        TearDown();
        SetUp();
        repository.Set(row.id, row.bAtLoad);
        Ready();
        EXPECT_EQ(row.bOn(), row.bAtLoad);
        for (const bool bChanged : row.changes) {
            Change({{row.id, bChanged}});
            EXPECT_EQ(row.bOn(), bChanged) << bChanged;
        }
    }
}

// The prevention's drivers' status, in full and from what it last stored.
TEST_F(EntryReachTest, DriversStatusFullAndFast)
{
    const PrivateHklm machine;
    ASSERT_TRUE(machine.Ready());
    QxStandin_SetDriverStatusDocument(R"({"status":[{"driver_name":"qxdorn.sys","driver_version":"1","fail_count":3,)"
                                      R"("driver_service_status":"STOPPED","stop_code":1}]})");
    Ready();
    const auto status = [this](uint32_t id) {
        CommandRecord record{};
        const VESKSTATUS answer = Call(id, nullptr, &record);
        VESK_DataHandleWrapper reply(&record.hReply);
        std::wstring document;
        reply.GetWStringAt(MSG_ITEM_BLP_DRIVERS_STATUS, document);
        VESK_Msg_DestroyDataHandle(&record.hReply);
        EXPECT_EQ(answer, VESK_OK);
        return document;
    };
    // The fast form: each module's document as the driver gave it, in one array.
    const std::wstring fast = status(CMD_GET_BLP_DRIVERS_STATUS_FAST);
    EXPECT_EQ(fast.rfind(L"[{\"status\":[{\"driver_name\":\"qxdorn.sys\"", 0), 0u) << fast;
    EXPECT_NE(fast.find(L"\"stop_code\":1"), std::wstring::npos) << fast;
    // The full form: the drivers by name.
    const std::wstring full = status(CMD_GET_BLP_DRIVERS_STATUS);
    EXPECT_EQ(full.rfind(L"{\"driver\":{\"qxdorn.sys\":{\"status\":", 0), 0u) << full;
    EXPECT_EQ(status(CMD_GET_BLP_DRIVERS_STATUS_FAST), fast);
    EXPECT_TRUE(Failed(Call(CMD_GET_BLP_DRIVERS_STATUS_FAST, nullptr, nullptr)));
}

// The system hook's shut-down through the dispatcher: the flow ends for good.
TEST_F(EntryReachTest, ShutdownSystemHookEndsTheFlow)
{
    Ready();
    ASSERT_TRUE(QxStandin_IsFlowStarted());
    const DemoEvent open{L"notepad.exe", 5100, L"open", L"C:\\Users\\ana\\notes.txt", true, L"allowed"};
    const QxStandinEvent event = MakeDemoEvent(open);
    const uint64_t before = QxStandin_InjectEvent(&event);
    ASSERT_NE(before, 0u);
    QxStandinOutcome outcome{};
    ASSERT_TRUE(QxStandin_WaitEvent(before, QXSTANDIN_WAIT_ANSWERED | QXSTANDIN_WAIT_RELEASED, 10000, &outcome));

    Call(NOTIFY_ID_SHUTDOWN_SYSTEM_HOOK);
    EXPECT_FALSE(QxStandin_IsFlowStarted());
    EXPECT_EQ(QxStandin_InjectEvent(&event), 0u);  // the driver has no one to send it to
}

}  // namespace
