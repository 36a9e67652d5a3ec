// Decisions that cross the plug-in's parts, through its exports against the
// stand-in driver: the deny list another plug-in keeps, the driver commands it
// passes on with real records, the engine's answer to the driver's questions,
// the exclusion the platform's watch-dog and its children hold, and the lines
// that these roads write.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "AskEvent.h"
#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "LogCapture.h"
#include "PassThroughRecords.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr uint32_t kDenyCheckOperation = 20;  // the file operation the deny list answers for
constexpr uint32_t kDenyCheckIndex = 324;     // its registration index
constexpr uint32_t kOpenOperation = 1;
constexpr uint32_t kProcessCreate = 8;
constexpr uint32_t kWaitMs = 10000;

std::wstring Hex(uint32_t value)
{
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"0x%x", value);
    return text;
}

class WiredDecisions : public testing::Test {
protected:
    void Start(const std::function<void()>& prepareHost = {})
    {
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin, prepareHost);
        ASSERT_TRUE(failure.empty()) << Narrow(failure);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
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
    // A blocking report of the driver, answered and released.
    QxStandinOutcome Send(const QxStandinEvent& event)
    {
        QxStandinOutcome outcome{};
        EXPECT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome));
        EXPECT_EQ(outcome.uiAnswerCount, 1u);
        return outcome;
    }
    QxStandinOutcome SendFileEvent(uint32_t operation, const wchar_t* path)
    {
        QxStandinEvent event = MakeDemoEvent({L"tool.exe", 5120, L"write", path, true, L""});
        event.report.file.ulAccessType = operation;
        return Send(event);
    }
    // The event manager's delivery of a platform event without data.
    void Deliver(uint32_t eventId)
    {
        EventNotifyRecord record{};
        record.uiEventId = eventId;
        VESK_Msg_CreateDataHandle(0, &record.hEvent);
        Call(NOTIFY_ID_DISPATCH_EVENT, &record);
        VESK_Msg_DestroyDataHandle(&record.hEvent);
    }

    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

// Another plug-in keeps paths on the deny list; a file event of the deny
// check that names one exactly is denied before any scanner sees it. The
// rows run in order: each request changes the list the next rows meet.
TEST_F(WiredDecisions, TheDenyListDeniesExactlyTheFileChecksItNames)
{
    Start();
    ASSERT_EQ(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_FILEIO, kDenyCheckIndex), VESK_OK);
    const wchar_t* const kSecret = L"C:\\Data\\Secret.doc";
    const wchar_t* const kOther = L"C:\\Data\\Other.doc";
    struct Row {
        const char* name;
        uint32_t request;  // 0: none
        DenyListRequest record;
        uint32_t operation;
        const wchar_t* path;
        bool denied;
        uint32_t driverEntries;  // the driver's own list afterwards
    } const rows[] = {
        {"added and kept: denied",
         NOTIFY_ID_ADD_DENY_LIST_ENTRY,
         {1, 1, kSecret},
         kDenyCheckOperation,
         kSecret,
         true,
         1},
        {"the same path in other letter case", 0, {}, kDenyCheckOperation, L"c:\\data\\secret.doc", false, 1},
        {"a longer path", 0, {}, kDenyCheckOperation, L"C:\\Data\\Secret.doc.bak", false, 1},
        {"another operation on the path", 0, {}, kOpenOperation, kSecret, false, 1},
        {"removed: allowed again",
         NOTIFY_ID_REMOVE_DENY_LIST_ENTRY,
         {1, 1, kSecret},
         kDenyCheckOperation,
         kSecret,
         false,
         0},
        {"sent to the driver only",
         NOTIFY_ID_ADD_DENY_LIST_ENTRY,
         {1, 0, kOther},
         kDenyCheckOperation,
         kOther,
         false,
         1},
        {"kept only", NOTIFY_ID_ADD_DENY_LIST_ENTRY, {0, 1, kSecret}, kDenyCheckOperation, kSecret, true, 1},
        {"kept again, and the other kept too",
         NOTIFY_ID_ADD_DENY_LIST_ENTRY,
         {1, 1, kOther},
         kDenyCheckOperation,
         kOther,
         true,
         1},
        {"cleared: the first path goes",
         NOTIFY_ID_CLEAR_DENY_LIST_ENTRIES,
         {1, 1, nullptr},
         kDenyCheckOperation,
         kSecret,
         false,
         0},
        {"cleared: the second path goes", 0, {}, kDenyCheckOperation, kOther, false, 0},
    };
    const LogCapture log(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.request)
            ASSERT_EQ(Call(row.request, const_cast<DenyListRequest*>(&row.record)), VESK_OK);
        const uint32_t seenBefore = DemoScannerCallsFor(row.path);
        const size_t deniedBefore = log.Count(L"Deny event, asStatus = VESK_BRASK_PEM_DENY");
        const QxStandinOutcome outcome = SendFileEvent(row.operation, row.path);
        EXPECT_EQ(outcome.uiAnswer != 0, row.denied);
        EXPECT_EQ(DemoScannerCallsFor(row.path) - seenBefore, row.denied ? 0u : 1u) << "delivered to the scanner";
        EXPECT_EQ(log.Count(L"Deny event, asStatus = VESK_BRASK_PEM_DENY") - deniedBefore, row.denied ? 1u : 0u);
        EXPECT_EQ(QxStandin_DenyListSize(), row.driverEntries);
    }
    EXPECT_TRUE(log.Contains(std::wstring(L"Hit deny list: ") + kSecret));
}

// The driver commands that other plug-ins send through the plug-in, each with
// a real record: each reaches the library's own export with that record.
TEST_F(WiredDecisions, DriverCommandsWithRealRecordsReachTheLibrary)
{
    Start();
    QxStandin_SetBackup(100, 0);
    BackupReadFileInParam backup{{100, 5120, 5124, 1}, 10, 20, 32};
    uint8_t buffer[32] = {};
    BackupReadFileOutParam backupOut{buffer, 0};
    ASSERT_EQ(Call(NOTIFY_ID_BACKUP_READ_FILE, &backup, &backupOut), VESK_OK);
    EXPECT_EQ(backupOut.ulBytesRead, 20u);
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(10 * 7));
    uint32_t offset = 0, toRead = 0, destination = 0;
    ASSERT_TRUE(QxStandin_GetBackupCall(0, &offset, &toRead, &destination));
    EXPECT_EQ(offset, 10u);
    EXPECT_EQ(toRead, 20u);
    EXPECT_EQ(destination, toRead) << "a piece has the room it reads";

    uint8_t forensicIn[16] = {1};
    uint8_t forensicOut[16] = {};
    EXPECT_EQ(Call(NOTIFY_ID_GET_PROCESS_FORENSIC_DATA, forensicIn, forensicOut), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("GetProcessForensicData"), 1u);

    for (const uint32_t id : {CMD_COPY_RCM_DATA, CMD_COPY_RCM_DATA_ALT}) {
        RCM_API_TABLE table{RCM_TABLE_VERSION, RCM_TABLE_MINOR_VERSION};
        EXPECT_EQ(Call(id, nullptr, &table), VESK_OK) << id;
        EXPECT_NE(table.pfRcmOpen, nullptr) << id;
        EXPECT_NE(table.pfCreateFile, nullptr) << id;
    }

    const uint32_t before = QxStandin_DeviceConfigCount();
    uint8_t driverData[24] = {7};
    EXPECT_EQ(Call(NOTIFY_ID_SET_DRIVER_DATA_ACC4, driverData), VESK_OK);
    QxStandinDeviceConfig config{};
    ASSERT_EQ(QxStandin_DeviceConfigCount(), before + 1);
    ASSERT_TRUE(QxStandin_GetDeviceConfig(before, &config));
    EXPECT_EQ(config.uiId, DRIVER_CONFIG_DRIVER_DATA);
    EXPECT_TRUE(config.bHasData);
}

// The engine answers the driver's second-class questions in the envelope's
// mark, which it finds as the callback set it: a word left non-zero denies.
struct Engine {
    int64_t llWord;  // the word it writes; -1: it writes nothing
    uint32_t uiSeenMark = 0;
};

VESKSTATUS EngineCall(void* context, uint32_t functionId, void* in, void* out)
{
    auto* engine = static_cast<Engine*>(context);
    if (functionId != STANDIN_ENGINE_HANDLE_ASK_EVENT || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    engine->uiSeenMark = static_cast<const AskEvent*>(in)->uiAdmissionMark;
    if (engine->llWord >= 0)
        *static_cast<uint32_t*>(out) = static_cast<uint32_t>(engine->llWord);
    return VESK_OK;
}

TEST_F(WiredDecisions, TheEnginesWordDecidesTheDriversQuestion)
{
    Start();
    const uint64_t key = MakeInterfaceKey(ID_INTERFACE_BRASK_ENGINE);
    struct Row {
        const char* name;
        bool bEngine;
        int64_t llWord;
        bool denied;
    } const rows[] = {
        {"word 0 allows", true, 0, false},
        {"word 1 denies", true, 1, true},
        {"a word left as it came denies", true, -1, true},
        {"without the engine the question is allowed", false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Engine engine{row.llWord};
        HostStandin_AddPlugin(key, EngineCall, &engine);
        HostStandin_SetAvailable(key, row.bEngine ? 1 : 0);
        QxStandinEvent question = MakeDemoEvent({L"tool.exe", 5120, L"open", L"C:\\Data\\asked.txt", true, L""});
        question.uiClass = QXSYSEVT_CLASS_ASK;
        const QxStandinOutcome outcome = Send(question);
        EXPECT_EQ(outcome.uiAnswer != 0, row.denied);
        if (row.bEngine)
            EXPECT_EQ(engine.uiSeenMark, ASK_EVENT_SUBTYPE_CLASS2) << "the envelope as the callback left it";
        HostStandin_SetAvailable(key, 1);
        HostStandin_AddPlugin(key, nullptr, nullptr);
    }
}

// A suspended copy of this program under another name, a child of this process.
class ChildProcess {
public:
    explicit ChildProcess(const wchar_t* name)
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"wired-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_image = m_folder + L"\\" + name;
        if (!CopyFileW(self, m_image.c_str(), FALSE))
            return;
        std::wstring command = L"\"" + m_image + L"\" --gtest_list_tests";
        STARTUPINFOW startup{sizeof startup};
        CreateProcessW(m_image.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                       &startup, &m_process);
    }
    ~ChildProcess()
    {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 0);
            WaitForSingleObject(m_process.hProcess, 5000);
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
        DeleteFileW(m_image.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    uint32_t Pid() const { return m_process.dwProcessId; }
    const std::wstring& Image() const { return m_image; }

private:
    std::wstring m_folder;
    std::wstring m_image;
    PROCESS_INFORMATION m_process{};
};

// The platform's watch-dog is the host's child of that image. It is found once
// and logged; its children inherit its exclusion, and its own is never taken
// from it. Its brother of another name is an ordinary process.
TEST_F(WiredDecisions, TheWatchDogAndItsChildrenStayExcluded)
{
    const ChildProcess watchDog(L"Tallowick.exe");
    const ChildProcess bystander(L"Bystander.exe");
    ASSERT_NE(watchDog.Pid(), 0u);
    ASSERT_NE(bystander.Pid(), 0u);
    static constexpr uint64_t kExceptionList = MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION);
    const LogCapture log(2);
    // Without the exception list the table's own rules and the parents decide.
    // The system information names the two (Windows cannot, while they are suspended).
    Start([&] {
        HostStandin_SetAvailable(kExceptionList, 0);
        for (const ChildProcess* child : {&watchDog, &bystander})
            HostStandin_SetProcess(child->Pid(), GetCurrentProcessId(), child->Image().c_str());
    });
    EXPECT_EQ(log.Count(L"WatchDogPid = " + Hex(watchDog.Pid())), 1u);
    EXPECT_TRUE(QxStandin_IsExcludedPid(watchDog.Pid()));
    EXPECT_FALSE(QxStandin_IsExcludedPid(bystander.Pid()));

    constexpr uint32_t kChild = 0x3FFF0010;  // no live process has an id this large
    constexpr uint32_t kBystandersChild = 0x3FFF0020;
    const std::pair<uint32_t, uint32_t> starts[] = {{watchDog.Pid(), kChild}, {bystander.Pid(), kBystandersChild}};
    for (const auto& [parent, child] : starts) {
        QxStandinEvent start = MakeDemoEvent({L"tool.exe", parent, L"start", L"C:\\Tools\\helper.exe", true, L""});
        start.report.process.ObjectProcId = child;
        start.report.process.ulOperation = kProcessCreate;
        Send(start);
    }
    EXPECT_TRUE(QxStandin_IsExcludedPid(kChild)) << "the watch-dog's child inherits";
    EXPECT_FALSE(QxStandin_IsExcludedPid(kBystandersChild));

    // The exception list comes and excludes nobody: every exclusion is taken
    // back but the watch-dog's (and this host's).
    HostStandin_SetAvailable(kExceptionList, 1);
    Deliver(VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED);
    EXPECT_FALSE(QxStandin_IsExcludedPid(kChild));
    EXPECT_TRUE(QxStandin_IsExcludedPid(watchDog.Pid()));
    EXPECT_TRUE(
        log.Contains(L"It is not allowed to remove Marrowind.exe or Tallowick.exe out of exclusion list! PID = " +
                     Hex(watchDog.Pid())));
}

// Lines whose text the platform's log readers match, read back as written.
TEST_F(WiredDecisions, FixedLinesReadBackAsWritten)
{
    CConfigRepositoryStandin repository;
    const LogCapture log(2);
    Start([&repository] {
        repository.Install();
        for (const ConfigId id : {0x02820008u, 0x02820009u, 0x0282000Au})  // the three process lists
            repository.Set(id, std::wstring(L""));
        repository.Set(0x05710003, true);  // bypass process notifications from remote
    });
    QxStandinEvent keystroke = MakeDemoEvent({L"tool.exe", 5120, L"open", L"C:\\Data\\k.txt", true, L""});
    keystroke.report.ulEventType = VESK_EVENT_ID_DUMMY;
    keystroke.report.subtyped.ulSubType = 3;
    Send(keystroke);
    QxStandinEvent unmapped = keystroke;
    unmapped.report.subtyped.ulSubType = 4;
    Send(unmapped);

    auto written = [&log](const std::wstring& text) {
        for (const CapturedLine& line : log.Lines())
            if (line.text == text)
                return true;
        return false;
    };
    EXPECT_TRUE(written(L"CAdapterEventWorkerThreadPoolImpl::SetBypassProcessNotificationFromRemote, value=1"));
    EXPECT_TRUE(written(L"<== CAdapterEventWorkerThreadPoolImpl::SetupProcessInfoTable, bRet = 1"));
    EXPECT_TRUE(written(L"==> CNormalThreadPoolImpl::DispatchRansomwareKeystrokeEvent"));
    EXPECT_TRUE(written(L"<== CNormalThreadPoolImpl::DispatchRansomwareKeystrokeEvent"));
    EXPECT_TRUE(written(L"Invalid event id = " + Hex(336)));
}

}  // namespace
