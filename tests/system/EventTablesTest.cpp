// The tables that decide an event's road, through the shipped library: the
// queue each kind of event is put on, the internal id each report is
// delivered with, and the workers' weights that the thread-pool setting gives.
// A recording scanner notes which worker thread it is called on; the pool's
// shut-down names each worker's queue type in its log.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AskEvent.h"
#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "LogCapture.h"
#include "PrivateHklm.h"
#include "SystemFixture.h"
#include "UniqueHandle.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsg.h"
#include "VeskMsgItems.h"

namespace {

constexpr uint32_t kRecorderModule = 30200;  // in no metrics slot
constexpr uint32_t kRecorderInterface = 302001;
constexpr uint32_t kEventIdCount = 373;
constexpr uint32_t kNoEventId = 336;
constexpr ConfigId kThreadPool = 0x0282000C;
constexpr ConfigId kQueueSize = 0x02870010;
constexpr ConfigId kCleanTimeoutBlock = 0x05710007;
constexpr ConfigId kFileCopyMonitor = 0x02A10004;
constexpr ConfigId kBypassRemoteProcess = 0x05710003;
constexpr ConfigId kCopyHitCounts = 0x02A70009;
constexpr ConfigId kCopyHitDuration = 0x02A7000A;
constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr uint32_t kReadAccess = 0x120089;
constexpr wchar_t kVeskKey[] = L"SOFTWARE\\Orlith\\VESK";

// What the recording scanner or the engine saw of one report, by its subject
// thread id, which each row of a table makes its own.
struct Seen {
    uint32_t uiThreadId;
    uint32_t uiEventId;  // the internal id of the delivery; kNoEventId from the engine
};

class Recorder {
public:
    void Note(uint32_t tag, Seen seen)
    {
        std::lock_guard guard(m_lock);
        m_seen[tag].push_back(seen);
    }
    std::vector<Seen> Of(uint32_t tag) const
    {
        std::lock_guard guard(m_lock);
        const auto it = m_seen.find(tag);
        return it == m_seen.end() ? std::vector<Seen>{} : it->second;
    }

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, std::vector<Seen>> m_seen;
};

VESKSTATUS RecordDelivery(void* context, uint32_t functionId, void* in, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    const auto* envelope = static_cast<const AskEvent*>(in);
    const uint32_t eventId = envelope->pSysEvent ? envelope->pSysEvent->uiFinalEventId : kNoEventId;
    static_cast<Recorder*>(context)->Note(envelope->pEventReport->ulThreadId, {GetCurrentThreadId(), eventId});
    *static_cast<uint32_t*>(out) = VESK_OK;
    return VESK_OK;
}

VESKSTATUS RecordAsk(void* context, uint32_t functionId, void* in, void* out)
{
    if (functionId != STANDIN_ENGINE_HANDLE_ASK_EVENT || !in)
        return VESK_E_NOT_SUPPORTED;
    const auto* envelope = static_cast<const AskEvent*>(in);
    static_cast<Recorder*>(context)->Note(envelope->pEventReport->ulThreadId, {GetCurrentThreadId(), kNoEventId});
    return VESK_OK;
}

// Registers the recording scanner for every internal event id, as another plug-in would.
VESKSTATUS RegisterForEveryId(const HostStandinPlugin& plugin)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < kEventIdCount; ++id)
        if (id != kNoEventId)
            ids.push_back(id);
    struct Message {
        const void* pTable;
        VESK_DataHandle handle;
    } message{nullptr, {}};
    VESK_Msg_CreateDataHandle(0, &message.handle);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_EVENT_ID, NOTIFY_ID_EVENT_SYSTEM_ALL);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_REGISTRATION_FORMAT, RAW_EVENT_FORMAT_IDS);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_MODULE_ID, kRecorderModule);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_INTERFACE_ID, kRecorderInterface);
    VESK_Msg_PutBinary(message.handle, MSG_ITEM_REGISTRATION_ARRAY, ids.data(),
                       static_cast<uint32_t>(ids.size() * sizeof(uint32_t)));
    const VESKSTATUS status = plugin.pfCallFunc(plugin.pfQueryInterface(SARVOCK_INTERFACE_ID),
                                                NOTIFY_ID_REGISTER_RAW_EVENTS, &message, nullptr);
    VESK_Msg_DestroyDataHandle(&message.handle);
    return status;
}

// The queue type of each worker thread, from the lines the pool's shut-down
// logs (numbers as the log writes them: 0, or hexadecimal with "0x").
std::map<uint32_t, uint32_t> WorkerQueueTypes(const LogCapture& log)
{
    std::map<uint32_t, uint32_t> types;
    for (const CapturedLine& line : log.Lines()) {
        int thread = 0, type = 0;
        if (swscanf(line.text.c_str(), L"Thread end = %i, queue type = %i", &thread, &type) == 2 ||
            swscanf(line.text.c_str(), L"Thread not end = %i, queue type = %i", &thread, &type) == 2)
            types[static_cast<uint32_t>(thread)] = static_cast<uint32_t>(type);
    }
    return types;
}

std::map<uint32_t, uint32_t> CountPerType(const std::map<uint32_t, uint32_t>& workers)
{
    std::map<uint32_t, uint32_t> counts;
    for (const auto& [thread, type] : workers)
        ++counts[type];
    return counts;
}

QxStandinEvent FileOpen(uint32_t pid, bool blocking)
{
    QxStandinEvent event{};
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    event.report.ulSize = event.report.ulDataOffset = sizeof(EVENT_REPORT);
    event.report.ulEventType = VESK_EVENT_ID_FILEIO;
    event.report.ulEventFlags = blocking ? EVENT_FLAG_BLOCKING : 0;
    event.report.ulProcessId = pid;
    event.report.ulThreadId = pid + 1;
    event.report.file.path = L"C:\\Users\\ana\\table.txt";
    event.report.file.ulAccessType = FILE_ACCESS_PRE_CREATE;
    event.report.file.ulDesiredAccess = kReadAccess;
    event.report.file.DevType = FILE_DEV_TYPE_DISK_FILE_SYSTEM;
    return event;
}

QxStandinEvent OfClass(uint32_t type, uint32_t pid, bool blocking)
{
    QxStandinEvent event = FileOpen(pid, blocking);
    event.report.ulEventType = type;
    event.report.file = {};
    if (type == VESK_EVENT_ID_PROCESS) {
        event.report.process.ulOperation = 8;
        event.report.process.ObjectProcId = pid + 100;
        event.report.process.image = L"C:\\Windows\\System32\\notepad.exe";
    } else if (type == VESK_EVENT_ID_REGISTRY) {
        event.report.registry.ulAccessType = 15;
        event.report.registry.pwcKeyPath = L"\\REGISTRY\\MACHINE\\SOFTWARE\\Contoso";
        event.report.registry.ulKeyPathLength = 34;
    } else if (type == VESK_EVENT_ID_VOLUME_EVENT) {
        event.report.subtyped.ulSubType = 1;
    }
    return event;
}

bool SendAndWait(const QxStandinEvent& event)
{
    QxStandinOutcome outcome{};
    const uint64_t id = QxStandin_InjectEvent(&event);
    return id != 0 && QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome) &&
           outcome.uiState == QXSTANDIN_EVENT_RELEASED;
}

class EventTablesTest : public testing::Test {
protected:
    void Start(const std::function<void()>& prepareHost = {})
    {
        ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin, prepareHost).empty());
        HostStandin_AddPlugin(MakeInterfaceKey(kRecorderModule, kRecorderInterface), RecordDelivery, &recorder);
        HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_BRASK_ENGINE), RecordAsk, &recorder);
        ASSERT_EQ(RegisterForEveryId(plugin), VESK_OK);
    }
    void TearDown() override
    {
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u)
            << std::string(QxStandinDescribeViolations().begin(), QxStandinDescribeViolations().end());
    }

    LogCapture log{2};
    Recorder recorder;
    HostStandinPlugin plugin{};
};

// Admission's queue choice. The service process is one that the pool saw
// start from a service image.
TEST_F(EventTablesTest, EachKindOfEventGoesToItsQueue)
{
    Start();
    constexpr uint32_t kServicePid = 7700;
    QxStandinEvent service = OfClass(VESK_EVENT_ID_PROCESS, 7600, true);
    service.report.process.ObjectProcId = kServicePid;
    service.report.process.image = L"C:\\Windows\\System32\\svchost.exe";
    ASSERT_TRUE(SendAndWait(service));

    auto ask = [](uint32_t pid, bool blocking) {
        QxStandinEvent event = FileOpen(pid, blocking);
        event.uiClass = QXSYSEVT_CLASS_ASK;
        return event;
    };
    struct Row {
        const char* name;
        QxStandinEvent event;
        uint32_t queue;
    };
    std::vector<Row> rows = {
        {"blocking process", OfClass(VESK_EVENT_ID_PROCESS, 8001, true), 0},
        {"blocking file", FileOpen(8002, true), 1},
        {"blocking registry", OfClass(VESK_EVENT_ID_REGISTRY, 8003, true), 2},
        {"blocking volume", OfClass(VESK_EVENT_ID_VOLUME_EVENT, 8004, true), 3},
        {"non-blocking file", FileOpen(8005, false), 4},
        {"non-blocking process", OfClass(VESK_EVENT_ID_PROCESS, 8006, false), 4},
        {"non-blocking registry", OfClass(VESK_EVENT_ID_REGISTRY, 8007, false), 4},
        {"blocking ask", ask(8008, true), 5},
        {"non-blocking ask", ask(8009, false), 5},
        {"blocking file of a service", FileOpen(kServicePid, true), 6},
        {"blocking registry of a service", OfClass(VESK_EVENT_ID_REGISTRY, kServicePid, true), 6},
        {"blocking process of a service", OfClass(VESK_EVENT_ID_PROCESS, kServicePid, true), 6},
        {"non-blocking file of a service", FileOpen(kServicePid, false), 4},
        {"ask of a service", ask(kServicePid, true), 5},
    };
    uint32_t tag = 9000;
    for (Row& row : rows) {
        row.event.report.ulThreadId = ++tag;
        ASSERT_TRUE(SendAndWait(row.event)) << row.name;
    }
    StopDemoPlugin(plugin);

    const std::map<uint32_t, uint32_t> workers = WorkerQueueTypes(log);
    ASSERT_EQ(workers.size(), 26u);
    for (const Row& row : rows) {
        const std::vector<Seen> seen = recorder.Of(row.event.report.ulThreadId);
        ASSERT_EQ(seen.size(), 1u) << row.name;
        const auto worker = workers.find(seen[0].uiThreadId);
        ASSERT_NE(worker, workers.end()) << row.name;
        EXPECT_EQ(worker->second, row.queue) << row.name;
    }
}

// The internal id of each report, every row of the mapping and the values on
// both sides of each class's rows, which map to no id and reach no handler.
TEST_F(EventTablesTest, EachReportIsDeliveredWithItsInternalId)
{
    Start();
    struct Row {
        uint32_t type;
        uint32_t key;    // operation, access type, sub-type or API number
        uint32_t phase;  // API events only
        uint32_t id;
    };
    std::vector<Row> rows;
    const uint32_t process[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32,
                                35, 36, 37, 38, 33, 34, 39, 40, 41, 50, 51, 52, 53, 54};
    for (uint32_t op = 0; op < std::size(process); ++op)
        rows.push_back({VESK_EVENT_ID_PROCESS, op, 0, process[op]});
    rows.push_back({VESK_EVENT_ID_PROCESS, 28, 0, kNoEventId});
    const std::pair<uint32_t, uint32_t> registry[] = {{10, 4},  {11, 5},  {12, 6},  {13, 7},  {15, 8},
                                                      {16, 9},  {17, 10}, {18, 11}, {19, 12}, {20, 13},
                                                      {21, 42}, {22, 43}, {23, 44}, {24, 45}, {31, 332}};
    for (const auto& [op, id] : registry)
        rows.push_back({VESK_EVENT_ID_REGISTRY, op, 0, id});
    for (const uint32_t op : {9u, 14u, 25u, 30u, 32u})
        rows.push_back({VESK_EVENT_ID_REGISTRY, op, 0, kNoEventId});
    const uint32_t file[] = {0,   1,   2,   3,   46,  47,  48,  49,  56,  114, 112,
                             113, 115, 116, 288, 315, 316, 317, 318, 324, 325};
    for (uint32_t access = 1; access <= std::size(file); ++access)
        rows.push_back({VESK_EVENT_ID_FILEIO, access, 0, file[access - 1]});
    rows.push_back({VESK_EVENT_ID_FILEIO, 0, 0, kNoEventId});
    rows.push_back({VESK_EVENT_ID_FILEIO, 22, 0, kNoEventId});
    rows.push_back({VESK_EVENT_ID_VOLUME_EVENT, 1, 0, 14});
    rows.push_back({VESK_EVENT_ID_VOLUME_EVENT, 2, 0, 15});
    rows.push_back({VESK_EVENT_ID_VOLUME_EVENT, 0, 0, kNoEventId});
    rows.push_back({VESK_EVENT_ID_VOLUME_EVENT, 3, 0, kNoEventId});
    const uint32_t exploit[] = {104, 105, 106, 106, 106, 107, 108, 109, 110, 111, 147, 148, 149, 150, 285, 286};
    for (uint32_t type = 0; type < std::size(exploit); ++type)
        rows.push_back({VESK_EVENT_ID_EXPLOIT, type, 0, exploit[type]});
    rows.push_back({VESK_EVENT_ID_EXPLOIT, 16, 0, kNoEventId});
    rows.push_back({VESK_EVENT_ID_SUSPICIOUS, 160, 0, 160});
    rows.push_back({VESK_EVENT_ID_AMSI, 0, 0, 321});
    rows.push_back({VESK_EVENT_ID_AMSI, 1, 0, 321});
    rows.push_back({VESK_EVENT_ID_AMSI, 2, 0, kNoEventId});
    rows.push_back({VESK_EVENT_ID_DUMMY, 1, 0, kNoEventId});
    for (const uint32_t type : {0x2u, 0x10u, 0x20u, 0x80u, 0x200u, 0x2000u, 0x10000u})  // classes without a mapping
        rows.push_back({type, 1, 0, kNoEventId});

    // API numbers: the PreApi id p of each range; the PostApi id is p + 1.
    struct ApiRange {
        uint32_t first, last;
        int32_t factor, offset;  // p = factor * api + offset
    };
    const ApiRange api[] = {{1, 13, 2, 55},   {14, 14, 0, 97},  {15, 15, 0, 83},   {16, 16, 0, 85},  {17, 17, 0, 87},
                            {18, 20, 2, 55},  {21, 21, 0, 89},  {23, 23, 0, 99},   {24, 24, 0, 101}, {25, 50, 2, 102},
                            {51, 52, 0, 204}, {53, 81, 2, 102}, {82, 82, 0, 268},  {83, 83, 0, 266}, {84, 84, 0, 270},
                            {86, 98, 2, 117}, {99, 99, 0, 319}, {100, 100, 0, 322}};
    for (const ApiRange& range : api)
        for (uint32_t number = range.first; number <= range.last; ++number)
            for (uint32_t phase = 0; phase < 2; ++phase)
                rows.push_back(
                    {VESK_EVENT_ID_API, number, phase,
                     static_cast<uint32_t>(range.factor * static_cast<int32_t>(number) + range.offset) + phase});
    rows.push_back({VESK_EVENT_ID_API, 22, 0, 41});
    rows.push_back({VESK_EVENT_ID_API, 22, 1, kNoEventId});
    rows.push_back({VESK_EVENT_ID_API, 85, 0, 287});
    rows.push_back({VESK_EVENT_ID_API, 85, 1, 287});
    for (const uint32_t number : {0u, 101u})
        for (uint32_t phase = 0; phase < 2; ++phase)
            rows.push_back({VESK_EVENT_ID_API, number, phase, kNoEventId});
    rows.push_back({VESK_EVENT_ID_API, 1, 2, kNoEventId});

    uint32_t tag = 20000;
    std::vector<uint64_t> injected;
    for (const Row& row : rows) {
        QxStandinEvent event = FileOpen(6000, false);
        event.report.ulEventType = row.type;
        event.report.ulThreadId = ++tag;
        event.report.file = {};
        switch (row.type) {
            case VESK_EVENT_ID_PROCESS:
                event.report.process.ulOperation = row.key;
                event.report.process.ObjectProcId = 6100;
                event.report.process.image = L"C:\\Windows\\System32\\notepad.exe";
                break;
            case VESK_EVENT_ID_REGISTRY:
                event.report.registry.ulAccessType = row.key;
                break;
            case VESK_EVENT_ID_FILEIO:
                event.report.file.ulAccessType = row.key;
                event.report.file.ulDesiredAccess = kReadAccess;
                event.report.file.path = L"C:\\Users\\ana\\table.txt";
                event.report.file.DevType = FILE_DEV_TYPE_DISK_FILE_SYSTEM;
                break;
            case VESK_EVENT_ID_API:
                event.report.api.ulOperation = row.phase;
                event.report.api.ulApiNumber = row.key;
                event.report.api.pszApiName = "Api";
                break;
            default:
                event.report.subtyped.ulSubType = row.key;
                break;
        }
        injected.push_back(QxStandin_InjectEvent(&event));
        ASSERT_NE(injected.back(), 0u);
    }
    for (const uint64_t id : injected)
        ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 30000, nullptr));
    tag = 20000;
    for (const Row& row : rows) {
        const std::vector<Seen> seen = recorder.Of(++tag);
        const std::string name = "class " + std::to_string(row.type) + " key " + std::to_string(row.key) + " phase " +
                                 std::to_string(row.phase);
        if (row.id == kNoEventId) {
            EXPECT_TRUE(seen.empty()) << name << " reached a handler with " << seen[0].uiEventId;
        } else {
            ASSERT_EQ(seen.size(), 1u) << name;
            EXPECT_EQ(seen[0].uiEventId, row.id) << name;
        }
    }
}

// The thread-pool setting at load: each weight must be above 0 and below half
// the 26 workers, the seven must add up to 26, and a refused weight keeps the
// type's current one. Counted from the workers' queue types at shut-down.
TEST_F(EventTablesTest, TheThreadPoolSettingGivesTheWorkersTheirQueues)
{
    using Counts = std::map<uint32_t, uint32_t>;
    const Counts defaults = {{0, 4}, {1, 6}, {2, 4}, {3, 2}, {4, 3}, {5, 1}, {6, 6}};
    struct Row {
        const wchar_t* setting;
        Counts workers;
    };
    const Row rows[] = {
        {L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6",
         {{0, 4}, {1, 6}, {2, 3}, {3, 3}, {4, 3}, {5, 1}, {6, 6}}},
        {L"Process=2;File=12;Reg=2;Oth=2;Async=3;Ask=1;Service=4",
         {{0, 2}, {1, 12}, {2, 2}, {3, 2}, {4, 3}, {5, 1}, {6, 4}}},
        // 13 is half the workers: refused, File keeps 6 and the sum is short.
        {L"Process=1;File=13;Reg=2;Oth=2;Async=3;Ask=1;Service=4", defaults},
        // 0 and a negative weight keep the type's current weight.
        {L"Process=0;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6",
         {{0, 4}, {1, 6}, {2, 3}, {3, 3}, {4, 3}, {5, 1}, {6, 6}}},
        {L"Process=-2;File=6;Reg=5;Oth=1;Async=3;Ask=1;Service=6",
         {{0, 4}, {1, 6}, {2, 5}, {3, 1}, {4, 3}, {5, 1}, {6, 6}}},
        {L"Process=5;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6", defaults},  // 27 workers
        {L"Process=3;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6", defaults},  // 25 workers
        {L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1", defaults},            // six items
        {L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6;",
         {{0, 4}, {1, 6}, {2, 3}, {3, 3}, {4, 3}, {5, 1}, {6, 6}}},
        {L"Proc=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6", defaults},  // a name missing
    };
    for (const Row& row : rows) {
        CConfigRepositoryStandin repository;
        Start([&] {
            repository.Install();
            repository.Set(kThreadPool, std::wstring(row.setting));
        });
        log.Clear();
        StopDemoPlugin(plugin);
        EXPECT_EQ(CountPerType(WorkerQueueTypes(log)), row.workers) << std::wstring(row.setting);
    }
}

// A number as the log writes it.
std::wstring Logged(uint32_t value)
{
    wchar_t text[16];
    swprintf(text, 16, L"0x%x", value);
    return value == 0 ? L"0" : text;
}

void WriteDword(const PrivateHklm& machine, const wchar_t* name, DWORD value)
{
    machine.WriteRaw(kVeskKey, name, REG_DWORD, &value, sizeof value);
}

// The monitor's two limits from the machine's settings, read when the pool is
// built: the hang limit kept within 2000..20000 ms, the slow-task limit within
// 8000..120000 ms.
TEST_F(EventTablesTest, TheMonitorLimitsAreKeptWithinTheirBounds)
{
    struct Row {
        DWORD hang, slowTask;
        uint32_t hangUsed, slowTaskUsed;
    };
    const Row rows[] = {
        {0, 0, 2000, 8000},
        {1999, 7999, 2000, 8000},
        {2000, 8000, 2000, 8000},
        {2001, 8001, 2001, 8001},
        {19999, 119999, 19999, 119999},
        {20000, 120000, 20000, 120000},
        {20001, 120001, 20000, 120000},
        {0xFFFFFFFF, 0xFFFFFFFF, 20000, 120000},
    };
    for (const Row& row : rows) {
        const PrivateHklm machine;
        ASSERT_TRUE(machine.Ready());
        WriteDword(machine, L"MaxThreadHangInterval", row.hang);
        WriteDword(machine, L"MaxThreadSlowTaskInterval", row.slowTask);
        log.Clear();
        Start();
        StopDemoPlugin(plugin);
        EXPECT_TRUE(log.Contains(L"MAX_THREAD_HANG_INTERVAL = " + Logged(row.hangUsed))) << row.hang;
        EXPECT_TRUE(log.Contains(L"MAX_THREAD_SLOW_TASK_INTERVAL = " + Logged(row.slowTaskUsed))) << row.slowTask;
    }
}

// A scanner that tells the pool its work is a slow task, then waits.
struct SlowScanner {
    const HostStandinPlugin* plugin = nullptr;
    unique_event hEntered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unique_event hRelease{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<uint32_t> uiStartTick{0};
};

VESKSTATUS RunSlowTask(void* context, uint32_t functionId, void* in, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !out)
        return VESK_E_NOT_SUPPORTED;
    auto* scanner = static_cast<SlowScanner*>(context);
    uint32_t update[3] = {GetCurrentThreadId(), 2, GetTickCount()};  // TID, State (slow task), StartTime
    scanner->uiStartTick = update[2];
    scanner->plugin->pfCallFunc(scanner->plugin->pfQueryInterface(SARVOCK_INTERFACE_ID),
                                NOTIFY_ID_UPDATE_THREAD_CONTEXT, update, nullptr);
    SetEvent(scanner->hEntered.get());
    WaitForSingleObject(scanner->hRelease.get(), INFINITE);
    *static_cast<uint32_t*>(out) = VESK_OK;
    return VESK_OK;
}

// A slow task past its limit is answered by the monitor: with the clean-timeout
// block on, the answer blocks; with it off, it lets go. The limit is the lowest
// the bounds allow, so the answer comes no sooner than 8000 ms.
TEST_F(EventTablesTest, ASlowTaskPastItsLimitIsBlockedOnlyWithTheCleanTimeoutBlock)
{
    const PrivateHklm machine;
    ASSERT_TRUE(machine.Ready());
    WriteDword(machine, L"MaxThreadSlowTaskInterval", 1);
    for (const bool block : {true, false}) {
        CConfigRepositoryStandin repository;
        Start([&] {
            repository.Install();
            // The load applies the pool's switches only with the three process lists answered.
            for (const ConfigId list : {kTrustedList, kSkippedList, kMsiSkipExtList})
                repository.Set(list, std::wstring(L""));
            repository.Set(kCleanTimeoutBlock, block);
        });
        SlowScanner scanner;
        scanner.plugin = &plugin;
        HostStandin_AddPlugin(MakeInterfaceKey(kRecorderModule, kRecorderInterface), RunSlowTask, &scanner);

        const QxStandinEvent event = FileOpen(8100, true);
        const uint64_t id = QxStandin_InjectEvent(&event);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(WaitForSingleObject(scanner.hEntered.get(), 10000), WAIT_OBJECT_0);
        QxStandinOutcome outcome{};
        ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_ANSWERED, 60000, &outcome)) << block;
        const uint32_t waited = GetTickCount() - scanner.uiStartTick.load();
        EXPECT_EQ(outcome.uiAnswerCount, 1u) << block;
        EXPECT_EQ(outcome.uiAnswer, block ? 1u : 0u) << block;
        EXPECT_EQ(outcome.uiReleaseCount, 0u) << block;  // the scanner still holds it
        EXPECT_GE(waited, 7000u) << block;               // not the 1 ms of the setting
        SetEvent(scanner.hRelease.get());
        ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
        EXPECT_EQ(outcome.uiAnswerCount, 1u) << block;
        StopDemoPlugin(plugin);
    }
}

// A scanner (and engine) that holds every event until it is let go.
struct Gate {
    unique_event hOpen{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<uint32_t> uiHeld{0};

    bool WaitHeld(uint32_t count) const
    {
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (uiHeld.load() < count && GetTickCount64() < deadline)
            Sleep(1);
        return uiHeld.load() >= count;
    }
};

VESKSTATUS HoldAtGate(void* context, uint32_t functionId, void*, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT && functionId != STANDIN_ENGINE_HANDLE_ASK_EVENT)
        return VESK_E_NOT_SUPPORTED;
    auto* gate = static_cast<Gate*>(context);
    ++gate->uiHeld;
    WaitForSingleObject(gate->hOpen.get(), INFINITE);
    if (out && functionId == NOTIFY_ID_DISPATCH_EVENT)
        *static_cast<uint32_t*>(out) = VESK_OK;
    return VESK_OK;
}

// What a queue holds while all its workers are held: a queue of capacity n
// takes n - 1 events and refuses the next. The ask queue has room for 50
// whatever the setting; the others take the queue-size setting, at most 2500,
// and a size below 2 leaves them as they are.
TEST_F(EventTablesTest, AQueueTakesEventsUpToItsCapacity)
{
    struct Row {
        const char* name;
        std::optional<uint32_t> size;  // the queue-size setting
        bool ask;                      // the ask queue (one worker), else the non-blocking one (three)
        uint32_t holds;
    };
    const Row rows[] = {
        {"ask queue", std::nullopt, true, 49},
        {"ask queue, size 5", 5u, true, 49},
        {"non-blocking queue, size 5", 5u, false, 4},
        {"non-blocking queue, size 2", 2u, false, 1},
        {"non-blocking queue, size 1", 1u, false, 2499},
        {"non-blocking queue, size 2500", 2500u, false, 2499},
        {"non-blocking queue, size 2501", 2501u, false, 2499},
    };
    for (const Row& row : rows) {
        CConfigRepositoryStandin repository;
        Start([&] {
            repository.Install();
            for (const ConfigId list : {kTrustedList, kSkippedList, kMsiSkipExtList})
                repository.Set(list, std::wstring(L""));
            if (row.size)
                repository.Set(kQueueSize, *row.size);
        });
        Gate gate;
        HostStandin_AddPlugin(MakeInterfaceKey(kRecorderModule, kRecorderInterface), HoldAtGate, &gate);
        HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_BRASK_ENGINE), HoldAtGate, &gate);
        QxStandinEvent event = FileOpen(8200, false);
        event.uiClass = row.ask ? QXSYSEVT_CLASS_ASK : QXSYSEVT_CLASS_REPORT;
        const uint32_t workers = row.ask ? 1 : 3;
        for (uint32_t i = 1; i <= workers; ++i) {  // one at a time: the smallest queue holds one
            ASSERT_NE(QxStandin_InjectEvent(&event), 0u);
            ASSERT_TRUE(gate.WaitHeld(i)) << row.name;
        }

        std::vector<uint64_t> queued;
        for (uint32_t i = 0; i <= row.holds; ++i)
            queued.push_back(QxStandin_InjectEvent(&event));
        // The driver's delivery threads may hand them over in any order: the
        // counts are what the capacity decides.
        uint32_t accepted = 0, refused = 0;
        for (const uint64_t id : queued) {
            QxStandinOutcome outcome{};
            EXPECT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_CALLBACK, 10000, &outcome)) << row.name;
            accepted += outcome.uiState == QXSTANDIN_EVENT_ACCEPTED ? 1 : 0;
            refused += outcome.uiState == QXSTANDIN_EVENT_REFUSED ? 1 : 0;
        }
        EXPECT_EQ(accepted, row.holds) << row.name;
        EXPECT_EQ(refused, 1u) << row.name;
        SetEvent(gate.hOpen.get());
        for (const uint64_t id : queued) {
            QxStandinOutcome outcome{};
            QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 30000, &outcome);
            EXPECT_NE(outcome.uiState, QXSTANDIN_EVENT_ACCEPTED) << row.name;  // released, or refused
        }
        StopDemoPlugin(plugin);
    }
}

// What a file scanner saw of each path: whether the driver had its answer
// already, and the admission's decision flags.
struct AnswerRecorder {
    std::mutex lock;
    std::map<std::wstring, std::pair<uint32_t, uint32_t>> seen;  // answered count, decision flags
};

VESKSTATUS RecordAnswered(void* context, uint32_t functionId, void* in, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    const auto* envelope = static_cast<const AskEvent*>(in);
    auto* recorder = static_cast<AnswerRecorder*>(context);
    if (envelope->pSysEvent && envelope->pEventReport->file.path) {
        std::lock_guard guard(recorder->lock);
        recorder->seen[envelope->pEventReport->file.path] = {envelope->pSysEvent->uiAnsweredCount,
                                                             envelope->pSysEvent->uiDecisionFlags};
    }
    *static_cast<uint32_t*>(out) = VESK_OK;
    return VESK_OK;
}

// Inside a copy burst, admission answers a thread's PreCreate at once unless
// its desired access decodes to execute (then it is no copy at all) or asks
// for any right that changes the file or its security (then it is a copy
// inspected before the answer). Each right alone, the generic and specific
// forms, and a mask with neither, which means all access.
TEST_F(EventTablesTest, TheAccessMaskDecidesWhetherACopyIsAnsweredAtOnce)
{
    CConfigRepositoryStandin repository;
    Start([&] {
        repository.Install();
        for (const ConfigId list : {kTrustedList, kSkippedList, kMsiSkipExtList})
            repository.Set(list, std::wstring(L""));
        repository.Set(kFileCopyMonitor, true);
        repository.Set(kCopyHitCounts, 1u);
        repository.Set(kCopyHitDuration, 600000u);
    });
    AnswerRecorder recorder;
    HostStandin_AddPlugin(MakeInterfaceKey(kRecorderModule, kRecorderInterface), RecordAnswered, &recorder);

    // One copy hint starts the thread's burst.
    constexpr uint32_t kCopier = 8300;
    QxStandinEvent hint = FileOpen(kCopier, true);
    hint.report.file.path = L"C:\\Copy\\first.bin";
    hint.report.file.ulFileOptionFlags = FILE_OPTION_COPY_HINT;
    ASSERT_TRUE(SendAndWait(hint));

    enum Road { AT_ONCE, INSPECTED_FIRST, NO_COPY };
    struct Row {
        uint32_t access;
        uint32_t accessType;
        Road road;
    };
    const Row rows[] = {
        {0x00000001, FILE_ACCESS_PRE_CREATE, AT_ONCE},          // FILE_READ_DATA
        {0x00000002, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // FILE_WRITE_DATA
        {0x00000020, FILE_ACCESS_PRE_CREATE, NO_COPY},          // FILE_EXECUTE
        {0x00000022, FILE_ACCESS_PRE_CREATE, NO_COPY},          // write and execute: execute first
        {0x00000004, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // FILE_APPEND_DATA
        {0x00000008, FILE_ACCESS_PRE_CREATE, AT_ONCE},          // FILE_READ_EA
        {0x00000010, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // FILE_WRITE_EA
        {0x00000040, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // FILE_DELETE_CHILD
        {0x00000080, FILE_ACCESS_PRE_CREATE, AT_ONCE},          // FILE_READ_ATTRIBUTES
        {0x00000100, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // FILE_WRITE_ATTRIBUTES
        {0x00010000, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // DELETE, bit 16: a specific right
        {0x00020000, FILE_ACCESS_PRE_CREATE, NO_COPY},          // bit 17 alone: no specific right, so all
        {0x00040000, FILE_ACCESS_PRE_CREATE, NO_COPY},          // WRITE_DAC alone: the same
        {0x00080000, FILE_ACCESS_PRE_CREATE, NO_COPY},          // WRITE_OWNER alone: the same
        {0x00020001, FILE_ACCESS_PRE_CREATE, AT_ONCE},          // READ_CONTROL with FILE_READ_DATA
        {0x00040001, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // WRITE_DAC with FILE_READ_DATA
        {0x00080001, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // WRITE_OWNER with FILE_READ_DATA
        {0x00120089, FILE_ACCESS_PRE_CREATE, AT_ONCE},          // FILE_GENERIC_READ
        {0x00120116, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // FILE_GENERIC_WRITE
        {0x001200A0, FILE_ACCESS_PRE_CREATE, NO_COPY},          // FILE_GENERIC_EXECUTE
        {0x80000000, FILE_ACCESS_PRE_CREATE, AT_ONCE},          // GENERIC_READ
        {0x40000000, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // GENERIC_WRITE
        {0x20000000, FILE_ACCESS_PRE_CREATE, NO_COPY},          // GENERIC_EXECUTE
        {0x10000000, FILE_ACCESS_PRE_CREATE, NO_COPY},          // GENERIC_ALL
        {0x80000004, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // generic read with FILE_APPEND_DATA
        {0x80000002, FILE_ACCESS_PRE_CREATE, INSPECTED_FIRST},  // generic read with FILE_WRITE_DATA
        {0x80000020, FILE_ACCESS_PRE_CREATE, NO_COPY},          // generic read with FILE_EXECUTE
        {0x00000022, 2, AT_ONCE},                               // any access on another operation
    };
    std::vector<std::wstring> paths;
    for (const Row& row : rows) {
        paths.push_back(L"C:\\Copy\\" + std::to_wstring(paths.size()) + L".bin");
        QxStandinEvent event = FileOpen(kCopier, true);
        event.report.file.path = paths.back().c_str();
        event.report.file.ulDesiredAccess = row.access;
        event.report.file.ulAccessType = row.accessType;
        event.report.file.DevType = 0;  // not a disk: no PreCreate of access 0 is skipped
        event.report.file.ulFileOptionFlags = row.accessType == FILE_ACCESS_PRE_CREATE ? 0 : FILE_OPTION_COPY_HINT;
        ASSERT_TRUE(SendAndWait(event)) << std::hex << row.access;
    }
    std::lock_guard guard(recorder.lock);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto it = recorder.seen.find(paths[i]);
        ASSERT_NE(it, recorder.seen.end()) << std::hex << rows[i].access;
        EXPECT_EQ(it->second.first, rows[i].road == AT_ONCE ? 1u : 0u) << std::hex << rows[i].access;
        EXPECT_EQ((it->second.second & SYSEVENT_COPY_BURST) != 0, rows[i].road != NO_COPY)
            << std::hex << rows[i].access;
    }
}

// A trusted process's file event is answered at admission only while the
// file queue holds fewer events than half its capacity; from then on it is
// inspected before the answer. With a queue of 5, the limit is 2.
TEST_F(EventTablesTest, ATrustedProcessTurnsSynchronousAtHalfTheQueue)
{
    CConfigRepositoryStandin repository;
    Start([&] {
        repository.Install();
        repository.Set(kTrustedList, std::wstring(L"C:\\Tools\\backup.exe"));
        repository.Set(kSkippedList, std::wstring(L""));
        repository.Set(kMsiSkipExtList, std::wstring(L""));
        repository.Set(kQueueSize, 5u);
    });
    QxStandinEvent start = OfClass(VESK_EVENT_ID_PROCESS, 2300, true);
    start.report.process.image = L"C:\\Tools\\backup.exe";
    start.report.process.ObjectProcId = 2400;
    ASSERT_TRUE(SendAndWait(start));

    Gate gate;
    HostStandin_AddPlugin(MakeInterfaceKey(kRecorderModule, kRecorderInterface), HoldAtGate, &gate);
    std::vector<std::wstring> paths;
    std::vector<uint64_t> ids;
    auto send = [&](uint32_t pid) {
        paths.push_back(L"C:\\Data\\" + std::to_wstring(paths.size()) + L".txt");  // no two share a file
        QxStandinEvent event = FileOpen(pid, true);
        event.report.file.path = paths.back().c_str();
        ids.push_back(QxStandin_InjectEvent(&event));
        QxStandinOutcome outcome{};
        EXPECT_TRUE(QxStandin_WaitEvent(ids.back(), QXSTANDIN_WAIT_CALLBACK, 10000, &outcome));
        return outcome;
    };
    constexpr uint32_t kFileWorkers = 6;
    for (uint32_t i = 1; i <= kFileWorkers; ++i) {
        send(8400);
        ASSERT_TRUE(gate.WaitHeld(i));
    }
    EXPECT_EQ(send(8400).uiAnswerCount, 0u);  // one waits in the queue
    EXPECT_EQ(send(2400).uiAnswerCount, 1u);  // 1 below the limit: answered at admission
    EXPECT_EQ(send(2400).uiAnswerCount, 0u);  // 2 at the limit: inspected first
    SetEvent(gate.hOpen.get());
    for (const uint64_t id : ids) {
        QxStandinOutcome outcome{};
        EXPECT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
        EXPECT_EQ(outcome.uiAnswerCount, 1u);
    }
}

// With the remote-process setting on, a process start from a network path is
// answered at admission and still inspected; with it off, or for a local
// image, or for another process operation, the answer waits for the scanner.
TEST_F(EventTablesTest, TheRemoteProcessSettingAnswersNetworkStartsAtOnce)
{
    struct Row {
        bool on;
        const wchar_t* image;
        uint32_t operation;
        bool atOnce;
    };
    const Row rows[] = {
        {true, L"\\\\fileserver\\tools\\setup.exe", 8, true},
        {true, L"C:\\Tools\\setup.exe", 8, false},
        {true, L"\\\\fileserver\\tools\\setup.exe", 9, false},
        {false, L"\\\\fileserver\\tools\\setup.exe", 8, false},
    };
    for (const Row& row : rows) {
        CConfigRepositoryStandin repository;
        Start([&] {
            repository.Install();
            for (const ConfigId list : {kTrustedList, kSkippedList, kMsiSkipExtList})
                repository.Set(list, std::wstring(L""));
            repository.Set(kBypassRemoteProcess, row.on);
        });
        Gate gate;
        HostStandin_AddPlugin(MakeInterfaceKey(kRecorderModule, kRecorderInterface), HoldAtGate, &gate);
        QxStandinEvent event = OfClass(VESK_EVENT_ID_PROCESS, 8500, true);
        event.report.process.image = row.image;
        event.report.process.ulOperation = row.operation;
        const uint64_t id = QxStandin_InjectEvent(&event);
        ASSERT_TRUE(gate.WaitHeld(1));  // inspected either way
        QxStandinOutcome outcome{};
        ASSERT_TRUE(QxStandin_GetOutcome(id, &outcome));
        EXPECT_EQ(outcome.uiAnswerCount, row.atOnce ? 1u : 0u) << row.on << " " << row.operation;
        SetEvent(gate.hOpen.get());
        ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
        EXPECT_EQ(outcome.uiAnswerCount, 1u);
        StopDemoPlugin(plugin);
    }
}

}  // namespace
