// Driver requests of other plug-ins with real records, through the exports to
// the stand-in library: the words and commands it passes on and the statuses
// it answers with, the removal of protected items that start-up made default,
// and the file-operation switch with the open function other plug-ins call.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "PassThroughRecords.h"
#include "PrivateHklm.h"
#include "QxSysEvt.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kSelfProtection = 0x0FF10003;
constexpr ConfigId kRcmFunction = 0x0021000C;

constexpr QXCESTATUS kLibraryFailure = 0xE0000002;  // translates to 0xE0030020
constexpr VESKSTATUS kTranslatedFailure = 0xE0030020;
constexpr QXCESTATUS kLibraryNotice = 0x60000001;  // no failure: the call took effect

std::string DornStatus(const char* version, int failCount)
{
    return std::string("{\"status\":[{\"driver_name\":\"Dorn.SYS\",\"driver_version\":\"") + version +
           "\",\"fail_count\":" + std::to_string(failCount) +
           ",\"driver_service_status\":\"RUNNING\",\"stop_code\":0}]}";
}

class DriverReach : public testing::Test {
protected:
    void Start(const std::map<ConfigId, ConfigStandinValue>& settings = {})
    {
        HostStandin_Reset();
        QxStandin_Reset();
        repository.Install();
        for (const ConfigId id : {kTrustedList, kSkippedList, kMsiSkipExtList})
            repository.Set(id, std::wstring(L""));
        for (const auto& [id, value] : settings)
            repository.Set(id, value);
        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
        plugin.pfPostInitialize();
        ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    }
    void TearDown() override
    {
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
    }

    VESKSTATUS Call(uint32_t functionId, void* in, void* out = nullptr)
    {
        return plugin.pfCallFunc(object, functionId, in, out);
    }
    // The event manager's delivery of a configuration-change event.
    VESKSTATUS Change(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        EventNotifyRecord record{};
        record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
        record.hEvent = message.Handle();
        return Call(NOTIFY_ID_DISPATCH_EVENT, &record);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

// Each request reaches its library export with the caller's values, and the
// library's status comes back as the plug-in's: a failure translated, a
// notice that is no failure as success.
TEST_F(DriverReach, RequestsPassTheirRecordsAndAnswerTheLibrarysStatus)
{
    Start();
    FuncInterfaceQuery query{0x1122334455667788ull, 0x99AABBCCull};
    ExtInclusionRequest extension{7, 0, 0xABCDEF0123ull, 0x55, 0};
    PidInclusionRequest pidInclusion{1, 4242};
    struct Row {
        const char* name;
        uint32_t id;
        void* in;
        const char* exportName;
        QXCESTATUS library;  // 0: the call succeeds
        VESKSTATUS expected;
    } const rows[] = {
        {"interface query", NOTIFY_ID_QUERY_FUNC_INTERFACE, &query, "QueryFuncInterface", 0, VESK_OK},
        {"interface query refused", NOTIFY_ID_QUERY_FUNC_INTERFACE, &query, "QueryFuncInterface", kLibraryFailure,
         VESK_E_HELPER_CALL_FAILED},
        {"extension inclusion", NOTIFY_ID_ADC_SET_EXT_INCLUSION, &extension, "ADCSetExtInclusion", 0, VESK_OK},
        {"extension inclusion refused", NOTIFY_ID_ADC_SET_EXT_INCLUSION, &extension, "ADCSetExtInclusion",
         kLibraryFailure, kTranslatedFailure},
        {"extension inclusion noticed", NOTIFY_ID_ADC_SET_EXT_INCLUSION, &extension, "ADCSetExtInclusion",
         kLibraryNotice, VESK_OK},
        {"pid inclusion", NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION, &pidInclusion, "FileCSISetPidInclusion", 0, VESK_OK},
        {"pid inclusion refused", NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION, &pidInclusion, "FileCSISetPidInclusion",
         kLibraryFailure, kTranslatedFailure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QxStandin_SetFailure(row.exportName, row.library, 1);
        const uint32_t before = QxStandin_CallCount(row.exportName);
        EXPECT_EQ(Call(row.id, row.in), row.expected);
        EXPECT_EQ(QxStandin_CallCount(row.exportName), before + 1);
        QxStandin_SetFailure(row.exportName, 0, 0);
    }
    uint64_t first = 0;
    uint64_t second = 0;
    QxStandin_GetLastQueryFuncInterface(&first, &second);
    EXPECT_EQ(first, query.ullFirst);
    EXPECT_EQ(second, query.ullSecond);
}

// A numbered command goes to the library as the caller built it; the caller
// gets the library's own status besides the translated one.
TEST_F(DriverReach, ADriverCommandRunsAsBuiltAndReportsTheLibrarysStatus)
{
    Start();
    struct Row {
        const char* name;
        uint32_t threshold;
        QXCESTATUS library;
        VESKSTATUS expected;
        uint32_t driverStatus;
        uint32_t thresholdAfter;  // the library's, as the commands that ran set it
    } const rows[] = {
        {"runs", 5, 0, VESK_OK, QXCE_OK, 5},
        {"runs with a notice", 6, kLibraryNotice, VESK_OK, kLibraryNotice, 6},
        {"refused", 7, kLibraryFailure, kTranslatedFailure, kLibraryFailure, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string failureName = "ExecuteCommand:" + std::to_string(SYS_CMD_BLP_SET_THRESHOLD);
        QxStandin_SetFailure(failureName.c_str(), row.library, 1);
        const BlpRequest request{1, row.threshold};
        SysEvtCommand command{};
        command.Command = SYS_CMD_BLP_SET_THRESHOLD;
        command.pInput = &request;
        command.InputSize = sizeof request;
        uint32_t driverStatus = 0xFFFFFFFF;
        EXPECT_EQ(Call(CMD_EXECUTE_DRIVER_COMMAND, &command, &driverStatus), row.expected);
        EXPECT_EQ(driverStatus, row.driverStatus);
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        EXPECT_EQ(blp.uiThreshold, row.thresholdAfter);
        QxStandin_SetFailure(failureName.c_str(), 0, 0);
    }
}

// With self-protection on, start-up's items are the defaults: a removal that
// names one, by pid or by a path that a default starts, in any letter case,
// is refused whole; one that names only an item another plug-in added goes.
TEST_F(DriverReach, ARemovalMayNotTouchTheDefaultProtectedItems)
{
    Start({{kSelfProtection, true}});
    const uint32_t ownPid = GetCurrentProcessId();
    ASSERT_TRUE(QxStandin_IsProtectedPid(ownPid)) << "start-up protects the plug-in's own process";

    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    std::wstring driverFile = std::wstring(windows) + L"\\System32\\Drivers\\QXDORN.SYS";
    std::transform(driverFile.begin(), driverFile.end(), driverFile.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    const std::wstring added = L"C:\\Work\\Notes\\plan.txt";
    auto pathItem = [](const std::wstring& path) {
        ProtectedItem item{};
        item.Type = PROTECTED_ITEM_FILE_PATH;
        item.pwszPath = path.c_str();
        item.PathLength = static_cast<uint32_t>(path.size());
        item.Flags = 1;
        return item;
    };
    auto pidItem = [](uint32_t pid) {
        ProtectedItem item{};
        item.Type = PROTECTED_ITEM_PID;
        item.Pid = pid;
        return item;
    };
    auto send = [&](uint32_t id, const std::vector<ProtectedItem>& items) {
        std::vector<uint64_t> storage((ProtectedItemListSize(static_cast<uint32_t>(items.size())) + 7) / 8, 0);
        auto* list = reinterpret_cast<ProtectedItemList*>(storage.data());
        list->Count = static_cast<uint32_t>(items.size());
        std::copy(items.begin(), items.end(), list->Items);
        return Call(id, list);
    };
    ASSERT_EQ(send(NOTIFY_ID_ADD_PROTECTED_ITEMS, {pathItem(added)}), VESK_OK);
    ASSERT_TRUE(QxStandin_IsProtectedPath(PROTECTED_ITEM_FILE_PATH, added.c_str()));

    struct Row {
        const char* name;
        std::vector<ProtectedItem> items;
        VESKSTATUS expected;
        bool addedStillProtected;
    } const rows[] = {
        {"the own process with the added path",
         {pathItem(added), pidItem(ownPid)},
         VESK_E_PROTECTED_ITEM_IS_DEFAULT,
         1},
        {"the driver's file, upper case", {pathItem(added), pathItem(driverFile)}, VESK_E_PROTECTED_ITEM_IS_DEFAULT, 1},
        {"the added path alone", {pathItem(added)}, VESK_OK, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(send(NOTIFY_ID_REMOVE_PROTECTED_ITEMS, row.items), row.expected);
        EXPECT_EQ(QxStandin_IsProtectedPath(PROTECTED_ITEM_FILE_PATH, added.c_str()) != 0, row.addedStillProtected);
        EXPECT_TRUE(QxStandin_IsProtectedPid(ownPid));
    }
}

// The file-operation function is a setting: off at the load, the table is
// refused; switched on by a change, other plug-ins get it, and its open goes
// to the file-operation side unless the path is a volume or that side cannot
// serve the request.
TEST_F(DriverReach, TheFileOperationSwitchAndTheOpenOtherPluginsCall)
{
    Start({{kRcmFunction, false}});
    RCM_API_TABLE table{};
    table.uiVersion = RCM_TABLE_VERSION;  // the caller states the table it expects
    table.uiMinorVersion = RCM_TABLE_MINOR_VERSION;
    EXPECT_EQ(Call(CMD_COPY_RCM_DATA, nullptr, &table), VESK_E_RCM_DISABLED);
    EXPECT_EQ(table.pfCreateFile, nullptr);
    Change({{kRcmFunction, true}});
    ASSERT_EQ(Call(CMD_COPY_RCM_DATA, nullptr, &table), VESK_OK);
    ASSERT_NE(table.pfCreateFile, nullptr);

    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring file = std::wstring(temp) + L"driver_reach_open.txt";
    struct Row {
        const char* name;
        std::wstring path;
        DWORD access;
        uint32_t rcmOpenError;  // 0: the file-operation open serves it
        uint32_t ordinal;       // of the last open
        DWORD lastAccess;
        DWORD lastShare;
        int opened;  // -1: the real open of a volume is the machine's affair
    } const rows[] = {
        {"a file", file, GENERIC_WRITE, 0, QXTAPI_ORDINAL_RCM_OPEN, GENERIC_WRITE, FILE_SHARE_WRITE, 1},
        {"the read-only request", file, 0xFFFFFFFF, 0, QXTAPI_ORDINAL_RCM_OPEN, GENERIC_READ, FILE_SHARE_READ, 1},
        {"a volume", L"\\\\.\\C:", 0, 0, QXTAPI_ORDINAL_PLAIN_OPEN, 0, FILE_SHARE_WRITE, -1},
        {"a volume with a folder", L"\\\\.\\C:\\", 0, ERROR_ACCESS_DENIED, QXTAPI_ORDINAL_RCM_OPEN, 0, FILE_SHARE_WRITE,
         0},
        {"not supported there", file, GENERIC_WRITE, ERROR_NOT_SUPPORTED, QXTAPI_ORDINAL_PLAIN_OPEN, GENERIC_WRITE,
         FILE_SHARE_WRITE, 1},
        {"no oplock granted there", file, GENERIC_WRITE, ERROR_OPLOCK_NOT_GRANTED, QXTAPI_ORDINAL_PLAIN_OPEN,
         GENERIC_WRITE, FILE_SHARE_WRITE, 1},
        {"denied there", file, GENERIC_WRITE, ERROR_ACCESS_DENIED, QXTAPI_ORDINAL_RCM_OPEN, GENERIC_WRITE,
         FILE_SHARE_WRITE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QxStandin_SetFailure("RcmOpen", row.rcmOpenError, 1);
        HANDLE handle = table.pfCreateFile(row.path.c_str(), row.access, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool opened = handle != INVALID_HANDLE_VALUE && handle != nullptr;
        if (opened)
            CloseHandle(handle);
        if (row.opened >= 0)
            EXPECT_EQ(opened, row.opened != 0);
        QxStandinOpenCall last{};
        ASSERT_TRUE(QxStandin_GetLastOpen(&last));
        EXPECT_EQ(last.uiOrdinal, row.ordinal);
        EXPECT_EQ(last.uiDesiredAccess, row.lastAccess);
        EXPECT_EQ(last.uiShareMode, row.lastShare);
        QxStandin_SetFailure("RcmOpen", 0, 0);
    }
    DeleteFileW(file.c_str());
}

// An open the file-operation side refuses because the oplock cannot be broken
// falls back to the plain open unless the machine's setting says 0; the
// setting is read once for the plug-in's life, so each row loads it afresh.
TEST_F(DriverReach, TheOplockSettingDecidesTheFallBackOfAnOpenThatCannotBreakTheOplock)
{
    constexpr uint32_t kCannotBreakOplock = 802;
    struct Row {
        const char* name;
        bool written;
        DWORD value;
        uint32_t ordinal;  // of the last open
    } const rows[] = {
        {"no setting", false, 0, QXTAPI_ORDINAL_PLAIN_OPEN},
        {"set to 1", true, 1, QXTAPI_ORDINAL_PLAIN_OPEN},
        {"set to 2", true, 2, QXTAPI_ORDINAL_PLAIN_OPEN},
        {"set to 0", true, 0, QXTAPI_ORDINAL_RCM_OPEN},
    };
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring file = std::wstring(temp) + L"driver_reach_oplock.txt";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            const PrivateHklm machine;
            ASSERT_TRUE(machine.Ready());
            if (row.written)
                machine.WriteRaw(L"SOFTWARE\\Orlith\\VESK", L"RetryOpenLockFileIfErrorCannotBreakOplock", REG_DWORD,
                                 &row.value, sizeof row.value);
            Start();
            RCM_API_TABLE table{};
            table.uiVersion = RCM_TABLE_VERSION;
            table.uiMinorVersion = RCM_TABLE_MINOR_VERSION;
            ASSERT_EQ(Call(CMD_COPY_RCM_DATA, nullptr, &table), VESK_OK);
            QxStandin_SetFailure("RcmOpen", kCannotBreakOplock, 1);
            HANDLE handle = table.pfCreateFile(file.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
            const bool opened = handle != INVALID_HANDLE_VALUE && handle != nullptr;
            if (opened)
                CloseHandle(handle);
            EXPECT_EQ(opened, row.ordinal == QXTAPI_ORDINAL_PLAIN_OPEN);
            QxStandinOpenCall last{};
            ASSERT_TRUE(QxStandin_GetLastOpen(&last));
            EXPECT_EQ(last.uiOrdinal, row.ordinal);
            QxStandin_SetFailure("RcmOpen", 0, 0);
            StopDemoPlugin(plugin);
        }
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
    }
    DeleteFileW(file.c_str());
}

// The dump of an exploited process is a setting: on, an exploit report makes
// the driver dump the reporting process into the debug folder; off, it does not.
TEST_F(DriverReach, TheDumpSettingDecidesWhetherAnExploitedProcessIsDumped)
{
    constexpr ConfigId kDumpExploitProcess = 0x05710002;
    constexpr uint32_t kExploitedPid = 7300;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Start({{kDumpExploitProcess, on}});
        ASSERT_EQ(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_EXPLOIT, 104), VESK_OK);
        QxStandinEvent event{};
        event.uiClass = QXSYSEVT_CLASS_REPORT;
        event.report.ulSize = event.report.ulDataOffset = sizeof(EVENT_REPORT);
        event.report.ulEventType = VESK_EVENT_ID_EXPLOIT;
        event.report.ulProcessId = kExploitedPid;
        event.report.ulThreadId = kExploitedPid + 1;
        event.report.subtyped.ulSubType = 0;
        ASSERT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, 10000, nullptr));
        uint32_t command = 0;
        uint64_t inputSize = 0;
        ExploitDumpRequest request{};
        QxStandin_GetLastCommand(&command, &inputSize, reinterpret_cast<uint8_t*>(&request), sizeof request);
        EXPECT_EQ(command == SYS_CMD_DUMP_EXPLOIT_PROCESS, on);
        if (on) {
            EXPECT_EQ(inputSize, sizeof request);
            EXPECT_EQ(request.ProcessId, kExploitedPid);
        }
        StopDemoPlugin(plugin);
    }
}

// The crash-loop prevention's automatic reset is a setting: with the
// prevention on and a period set, the load schedules the reset with the host's
// task manager, and when it falls due the driver's failure counts are reset.
TEST_F(DriverReach, TheAutoResetSettingSchedulesTheResetOfTheFailureCounts)
{
    constexpr ConfigId kBlpEnable = 0x05710008;
    constexpr ConfigId kBlpAutoResetSeconds = 0x0577000A;
    struct Row {
        const char* name;
        uint32_t enable;
        uint32_t seconds;
        bool scheduled;
    } const rows[] = {
        {"on, every 30 s", 1, 30, true},
        {"on, every second", 1, 1, true},
        {"on, no period", 1, 0, false},
        {"off, every 30 s", 0, 30, false},
    };
    auto resets = [] {
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        return blp.uiFailureCountResets;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start({{kBlpEnable, row.enable}, {kBlpAutoResetSeconds, row.seconds}});
        StandinTask tasks[16] = {};
        const uint32_t count = HostStandin_PendingTasks(tasks, 16);
        const StandinTask* reset = nullptr;
        for (uint32_t i = 0; i < count && i < 16; ++i)
            if (tasks[i].uiTaskId == NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT)
                reset = &tasks[i];
        ASSERT_EQ(reset != nullptr, row.scheduled);
        if (reset) {
            EXPECT_EQ(reset->ullDueAtMs - HostStandin_TaskClock(), uint64_t{row.seconds} * 1000);
            // The reset is for the modules whose driver runs.
            QxStandin_SetDriverStatusDocument(DornStatus("1.0", 2).c_str());
            const uint32_t before = resets();
            HostStandin_AdvanceTaskClock(row.seconds * 1000 - 1);
            EXPECT_EQ(resets(), before) << "not yet due";
            HostStandin_AdvanceTaskClock(1);
            EXPECT_EQ(resets(), before + 1);
        }
        StopDemoPlugin(plugin);
    }
}

// The drivers' status another plug-in asks for: the full request compares it
// with the last one and resets the failure counts when a failing driver's
// version changed; the fast request reports the driver's own documents.
TEST_F(DriverReach, TheDriversStatusResetsFailuresWhenAFailingDriversVersionChanges)
{
    Start();
    auto resets = [] {
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        return blp.uiFailureCountResets;
    };
    auto ask = [&](uint32_t id) {
        CommandRecord record{};
        EXPECT_EQ(Call(id, nullptr, &record), VESK_OK);
        VESK_DataHandleWrapper reply(&record.hReply);
        VESK_Msg_DestroyDataHandle(&record.hReply);
        std::wstring document;
        EXPECT_EQ(reply.GetWStringAt(MSG_ITEM_BLP_DRIVERS_STATUS, document), VESK_OK);
        return document;
    };
    // The first document only sets the one to compare with (the machine may hold an older one).
    QxStandin_SetDriverStatusDocument(DornStatus("1.0", 2).c_str());
    ask(CMD_GET_BLP_DRIVERS_STATUS);
    struct Row {
        const char* name;
        const char* version;
        int failCount;
        uint32_t resets;  // of the failure counts, by the full request
    } const rows[] = {
        {"the same document", "1.0", 2, 0},          {"a new version, still failing", "1.1", 2, 1},
        {"a new version, no failures", "1.2", 0, 0}, {"the same version, failing again", "1.2", 3, 0},
        {"a new version, failing", "1.3", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QxStandin_SetDriverStatusDocument(DornStatus(row.version, row.failCount).c_str());
        const uint32_t before = resets();
        const std::wstring full = ask(CMD_GET_BLP_DRIVERS_STATUS);
        EXPECT_EQ(resets() - before, row.resets);
        EXPECT_NE(full.find(L"{\"driver\":{\"Dorn.SYS\":{\"status\":"), std::wstring::npos) << Narrow(full);
        const std::wstring fast = ask(CMD_GET_BLP_DRIVERS_STATUS_FAST);
        const std::wstring version = L"\"driver_version\":\"" + std::wstring(row.version, row.version + 3) + L"\"";
        EXPECT_EQ(fast.front(), L'[') << Narrow(fast);
        EXPECT_NE(fast.find(version), std::wstring::npos) << Narrow(fast);
        EXPECT_EQ(resets() - before, row.resets) << "the fast request resets nothing";
    }
}

}  // namespace
