// What the pool promises the plug-ins and the driver, read through the shipped
// library: the bytes of the event record a scanner receives, the admission of
// skipped processes, the name-and-pid key of a file, and the forced stop of a
// worker stuck in its handler.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AskEvent.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "SoakSupport.h"
#include "SystemFixture.h"
#include "UniqueHandle.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr uint32_t kRecordModule = 30300;  // in no metrics slot
constexpr uint32_t kRecordInterface = 303001;
constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;

// The record as the scanner got it, byte for byte, and the report's own
// strings at that moment; by the report's subject thread id.
struct Received {
    uint8_t bytes[680];
    const wchar_t* pwszReportPath;
};

class RecordKeeper {
public:
    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void* out)
    {
        if (functionId != NOTIFY_ID_DISPATCH_EVENT || !in || !out)
            return VESK_E_NOT_SUPPORTED;
        const auto* envelope = static_cast<const AskEvent*>(in);
        *static_cast<uint32_t*>(out) = VESK_OK;
        if (!envelope->pSysEvent)
            return VESK_OK;
        const EVENT_REPORT& report = *envelope->pEventReport;
        Received received{};
        std::memcpy(received.bytes, envelope->pSysEvent, sizeof received.bytes);
        received.pwszReportPath = report.ulEventType == VESK_EVENT_ID_PROCESS ? report.process.image : report.file.path;
        auto* keeper = static_cast<RecordKeeper*>(context);
        std::lock_guard guard(keeper->m_lock);
        keeper->m_received.emplace(report.ulThreadId, received);  // the first delivery of each
        return VESK_OK;
    }
    bool Of(uint32_t tag, Received& received) const
    {
        std::lock_guard guard(m_lock);
        const auto it = m_received.find(tag);
        if (it == m_received.end())
            return false;
        received = it->second;
        return true;
    }

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, Received> m_received;
};

uint64_t ReadAt(const Received& received, size_t offset, size_t width)
{
    uint64_t value = 0;
    std::memcpy(&value, received.bytes + offset, width);
    return value;
}

std::wstring NameAt100(const Received& received)
{
    const auto* name = reinterpret_cast<const wchar_t*>(received.bytes + 100);
    return std::wstring(name, wcsnlen(name, 260));
}

QxStandinEvent FileEvent(uint32_t pid, uint32_t tag, const wchar_t* path)
{
    QxStandinEvent event{};
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    event.report.ulSize = event.report.ulDataOffset = sizeof(EVENT_REPORT);
    event.report.ulEventType = VESK_EVENT_ID_FILEIO;
    event.report.ulEventFlags = EVENT_FLAG_BLOCKING;
    event.report.ulProcessId = pid;
    event.report.ulThreadId = tag;
    event.report.file.path = path;
    event.report.file.ulAccessType = FILE_ACCESS_PRE_CREATE;
    event.report.file.ulDesiredAccess = 0x120089;
    event.report.file.DevType = FILE_DEV_TYPE_DISK_FILE_SYSTEM;
    return event;
}

QxStandinEvent ProcessStart(uint32_t parent, uint32_t child, uint32_t tag, const wchar_t* image)
{
    QxStandinEvent event = FileEvent(parent, tag, nullptr);
    event.report.ulEventType = VESK_EVENT_ID_PROCESS;
    event.report.file = {};
    event.report.process.ObjectProcId = child;
    event.report.process.image = image;
    event.report.process.ulOperation = 8;
    return event;
}

QxStandinOutcome SendAndWait(const QxStandinEvent& event)
{
    QxStandinOutcome outcome{};
    const uint64_t id = QxStandin_InjectEvent(&event);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
    EXPECT_EQ(outcome.uiState, QXSTANDIN_EVENT_RELEASED);
    return outcome;
}

// A scanner that does not return from its first event.
struct StuckScanner {
    static VESKSTATUS Call(void* context, uint32_t functionId, void*, void* out)
    {
        if (functionId != NOTIFY_ID_DISPATCH_EVENT || !out)
            return VESK_E_NOT_SUPPORTED;
        auto* scanner = static_cast<StuckScanner*>(context);
        scanner->tid = GetCurrentThreadId();
        SetEvent(scanner->hEntered.get());
        WaitForSingleObject(scanner->hRelease.get(), INFINITE);
        *static_cast<uint32_t*>(out) = VESK_OK;
        return VESK_OK;
    }
    unique_event hEntered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unique_event hRelease{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<DWORD> tid{0};
};

bool WaitForFlag(const std::atomic<bool>& flag, DWORD ms)
{
    for (DWORD waited = 0; !flag.load() && waited < ms; waited += 10)
        Sleep(10);
    return flag.load();
}

class PoolContractTest : public testing::Test {
protected:
    void Start(const std::function<void(CConfigRepositoryStandin&)>& configure = {})
    {
        ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
                        repository.Install();
                        for (const ConfigId list : {kTrustedList, kSkippedList, kMsiSkipExtList})
                            repository.Set(list, std::wstring(L""));
                        if (configure)
                            configure(repository);
                    }).empty());
        HostStandin_AddPlugin(MakeInterfaceKey(kRecordModule, kRecordInterface), RecordKeeper::Call, &keeper);
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id < 373; ++id)
            if (id != 336)
                ids.push_back(id);
        const std::vector<uint8_t> array(reinterpret_cast<const uint8_t*>(ids.data()),
                                         reinterpret_cast<const uint8_t*>(ids.data() + ids.size()));
        ASSERT_EQ(SoakRawRegistration(plugin, plugin.pfQueryInterface(SARVOCK_INTERFACE_ID),
                                      NOTIFY_ID_REGISTER_RAW_EVENTS, NOTIFY_ID_EVENT_SYSTEM_ALL, RAW_EVENT_FORMAT_IDS,
                                      kRecordModule, kRecordInterface, array),
                  VESK_OK);
    }
    void TearDown() override
    {
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u)
            << std::string(QxStandinDescribeViolations().begin(), QxStandinDescribeViolations().end());
    }

    CConfigRepositoryStandin repository;
    RecordKeeper keeper;
    HostStandinPlugin plugin{};
};

// Every field a scanner reads, at its byte offset, from reports whose fields
// each carry a value of their own: a blocking file event buffered at boot
// with an option value, a plain non-blocking file event, and a process start.
TEST_F(PoolContractTest, TheEventRecordCarriesEachFieldAtItsOffset)
{
    Start();
    constexpr uint32_t kFile = 0x5101, kQuiet = 0x5102, kStart = 0x5103;
    QxStandinEvent file = FileEvent(4660, kFile, L"C:\\Data\\report.docx");
    file.report.ulEventFlags = EVENT_FLAG_BLOCKING | EVENT_FLAG_BUFFERED;
    file.report.ulThreadIdHigh = 0x7A;
    file.report.ulProcessIdHigh = 0x6B;
    file.report.file.ulAccessInfo = 0xA172;
    file.report.file.ulDesiredAccess = 0x00100081;
    file.report.file.FileAttributes = 0x00000A20;
    file.report.file.ShareAccess = 0x00000005;
    file.report.file.ulAccessType = 4;
    file.report.file.DevType = 0x00000008;
    file.report.file.ulFileOptionFlags = FILE_OPTION_MODIFIED | FILE_OPTION_VALUE_PRESENT;
    file.report.file.ullOptionValue = 0x1122334455667788;
    file.report.file.ulExtra248[0] = 0xB248;
    file.report.file.ulExtra248[1] = 0xC24C;
    file.report.file.ulExtra256 = 0xD256;
    file.report.file.ulRealFileAttributes = 0x00000E92;
    QxStandinEvent quiet = FileEvent(4661, kQuiet, L"C:\\Data\\quiet.txt");
    quiet.report.ulEventFlags = 0;
    quiet.report.file.ulAccessType = 2;
    quiet.report.file.ulFileOptionFlags = FILE_OPTION_MODIFIED;
    QxStandinEvent start = ProcessStart(4662, 4700, kStart, L"C:\\Tools\\tool.exe");
    start.report.process.ulExtra192 = 0xF192;
    start.report.ulProcessIdHigh = 0x5C;
    for (const QxStandinEvent* event : {&file, &quiet, &start})
        SendAndWait(*event);

    const struct {
        uint32_t tag;
        size_t offset, width;
        uint64_t value;
    } rows[] = {
        {kFile, 0, 8, 0},
        {kFile, 8, 4, 0},  // the driver still waits
        {kFile, 16, 8, 0x0000007A00005101},
        {kFile, 24, 8, 0x0000006B00001234},
        {kFile, 40, 4, 0xA172},
        {kFile, 48, 4, 0x00100081},
        {kFile, 52, 4, 0x00000A20},
        {kFile, 56, 4, 0x00000005},
        {kFile, 60, 4, 4},
        {kFile, 64, 4, 8},
        {kFile, 68, 1, 1},
        {kFile, 69, 1, 1},
        {kFile, 72, 8, 0x1122334455667788},
        {kFile, 81, 1, 1},
        {kFile, 96, 4, 0},
        {kFile, 620, 4, 16},
        {kFile, 648, 4, 0},
        {kFile, 652, 1, 1},  // buffered at boot
        {kFile, 656, 8, 0x0000C24C0000B248},
        {kFile, 664, 4, 0xD256},
        {kFile, 668, 4, 0x00000E92},
        {kFile, 672, 4, 3},
        {kQuiet, 8, 4, 1},
        {kQuiet, 24, 8, 4661},
        {kQuiet, 60, 4, 2},
        {kQuiet, 68, 1, 1},
        {kQuiet, 69, 1, 0},
        {kQuiet, 81, 1, 0},
        {kQuiet, 96, 4, 1},
        {kQuiet, 652, 1, 0},
        {kQuiet, 672, 4, 1},
        {kStart, 16, 8, 0x5103},
        {kStart, 24, 8, 0x0000005C00001236},
        {kStart, 40, 4, 17},  // the image's length
        {kStart, 44, 4, 8},
        {kStart, 64, 4, 0xF192},
        {kStart, 81, 1, 1},
        {kStart, 672, 4, 0},
    };
    for (const auto& row : rows) {
        Received received{};
        ASSERT_TRUE(keeper.Of(row.tag, received)) << std::hex << row.tag;
        EXPECT_EQ(ReadAt(received, row.offset, row.width), row.value)
            << std::hex << row.tag << " @" << std::dec << row.offset;
    }
    for (const uint32_t tag : {kFile, kQuiet, kStart}) {
        Received received{};
        ASSERT_TRUE(keeper.Of(tag, received));
        EXPECT_EQ(ReadAt(received, 32, 8), reinterpret_cast<uintptr_t>(received.pwszReportPath)) << std::hex << tag;
    }
    Received received{};
    ASSERT_TRUE(keeper.Of(kFile, received));
    EXPECT_EQ(NameAt100(received), L"report.docx_4660");
}

// The file name keeps all of 228 characters before "_" and the pid; from 229
// on only the first 227 stay.
TEST_F(PoolContractTest, TheNameKeyKeeps228CharactersBeforeThePid)
{
    Start();
    const struct {
        size_t length, kept;
    } rows[] = {{227, 227}, {228, 228}, {229, 227}, {259, 227}};
    std::vector<std::wstring> paths;
    for (const auto& row : rows)
        paths.push_back(L"C:\\Long\\" + std::wstring(row.length, static_cast<wchar_t>(L'a' + paths.size())));
    for (size_t i = 0; i < std::size(rows); ++i)
        SendAndWait(FileEvent(4660, 0x5200 + static_cast<uint32_t>(i), paths[i].c_str()));
    for (size_t i = 0; i < std::size(rows); ++i) {
        Received received{};
        ASSERT_TRUE(keeper.Of(0x5200 + static_cast<uint32_t>(i), received)) << rows[i].length;
        const std::wstring expected = std::wstring(rows[i].kept, static_cast<wchar_t>(L'a' + i)) + L"_4660";
        EXPECT_EQ(NameAt100(received), expected) << rows[i].length;
        EXPECT_EQ(ReadAt(received, 620, 4), rows[i].kept + 5) << rows[i].length;
    }
}

// A skipped process's blocking file event is not answered at admission and
// reaches the scanner with flag bit 2; a process in both the skipped and the
// trusted table is skipped, not trusted: no early answer, no flag 1, no 652.
TEST_F(PoolContractTest, ASkippedProcessIsMarkedAndNotAnsweredEarly)
{
    Start([](CConfigRepositoryStandin& repository) {
        repository.Set(kSkippedList, std::wstring(L"C:\\Tools\\skipped.exe;C:\\Tools\\both.exe"));
        repository.Set(kTrustedList, std::wstring(L"C:\\Tools\\trusted.exe;C:\\Tools\\both.exe"));
    });
    SendAndWait(ProcessStart(5000, 5100, 0x5300, L"C:\\Tools\\skipped.exe"));
    SendAndWait(ProcessStart(5000, 5200, 0x5301, L"C:\\Tools\\both.exe"));
    SendAndWait(ProcessStart(5000, 5300, 0x5302, L"C:\\Tools\\trusted.exe"));

    const struct {
        const char* name;
        uint32_t pid;
        uint32_t answeredAtDelivery, flags, async;
    } rows[] = {
        {"skipped", 5100, 0, 2, 0},
        {"skipped and trusted", 5200, 0, 2, 0},
        {"trusted", 5300, 1, 1, 1},  // the contrast: answered at admission
    };
    uint32_t tag = 0x5310;
    for (const auto& row : rows) {
        const QxStandinOutcome outcome = SendAndWait(FileEvent(row.pid, ++tag, L"C:\\Data\\plan.txt"));
        EXPECT_EQ(outcome.uiAnswerCount, 1u) << row.name;
        Received received{};
        ASSERT_TRUE(keeper.Of(tag, received)) << row.name;
        EXPECT_EQ(ReadAt(received, 8, 4), row.answeredAtDelivery) << row.name;
        EXPECT_EQ(ReadAt(received, 648, 4), row.flags) << row.name;
        EXPECT_EQ(ReadAt(received, 652, 1), row.async) << row.name;
    }
}

// The system hook's shut-down stops by force: after the gentle end has
// answered the stuck event, the worker still in its handler is killed, the
// flow ends and the command returns.
TEST_F(PoolContractTest, TheHookShutdownKillsAWorkerStuckInItsHandlerAndReturns)
{
    Start();
    StuckScanner scanner;
    HostStandin_AddPlugin(MakeInterfaceKey(kRecordModule, kRecordInterface), StuckScanner::Call, &scanner);
    const QxStandinEvent event = FileEvent(7100, 7101, L"C:\\Users\\ana\\stuck.txt");
    const uint64_t id = QxStandin_InjectEvent(&event);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(scanner.hEntered.get(), 10000), WAIT_OBJECT_0);
    unique_kernel_handle worker{OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, scanner.tid.load())};
    ASSERT_TRUE(worker);

    // Left running if the stop waits for the handler, so that the failure is reported, not a hang.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    const auto callFunc = plugin.pfCallFunc;
    const auto object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    std::thread([callFunc, object, returned] {
        callFunc(object, NOTIFY_ID_SHUTDOWN_SYSTEM_HOOK, nullptr, nullptr);
        returned->store(true);
    }).detach();
    const bool stopped = WaitForFlag(*returned, 30000);
    if (!stopped) {
        SetEvent(scanner.hRelease.get());
        WaitForFlag(*returned, 60000);
    }
    ASSERT_TRUE(stopped) << "the shut-down waited for a handler that does not return";
    ASSERT_EQ(WaitForSingleObject(worker.get(), 0), WAIT_OBJECT_0) << "the stuck worker still runs";
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker.get(), &code));
    EXPECT_EQ(code, 0xFFFFFFFFu);
    EXPECT_FALSE(QxStandin_IsFlowStarted());
    QxStandinOutcome outcome{};
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_ANSWERED, 1000, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiAnswer, 0u);  // let go: the program does not wait on the stuck scanner
    EXPECT_EQ(outcome.uiReleaseCount, 0u) << "the report died with its worker";
    QxStandin_Excuse(id, QXSTANDIN_EXCUSE_FORCED_STOP);
}

}  // namespace
