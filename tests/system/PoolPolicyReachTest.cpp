// The pool's policies as the settings and the other plug-ins switch them,
// through the exports against the stand-in driver: the process protection of
// the configured images, the processes whose protection ended the platform's
// way, and the WSL processes that start without an image.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "AskEvent.h"
#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "EventRegistration.h"
#include "EventReply.h"
#include "HostRecords.h"
#include "HostStandin.h"
#include "LogCapture.h"
#include "SoakSupport.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsg.h"
#include "VeskMsgItems.h"
#include "VeskStatus.h"

namespace {

constexpr uint32_t kWaitMs = 10000;
constexpr ConfigId kProtectionByConfig = 0x05710006;
constexpr ConfigId kProtectedProcessList = 0x05720005;
constexpr ConfigId kDropWslEvent = 0x0021000F;
constexpr ConfigId kDisabledIntegrationEvents = 0x00220002;
constexpr ConfigId kDumpExploitProcess = 0x05710002;
constexpr ConfigId kRansomwareKeystrokeEvent = 0x00210003;

class PoolPolicyReach : public testing::Test {
protected:
    void Start(const std::function<void()>& prepareHost = {})
    {
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
            repository.Install();
            // The configuration is applied only with the three process lists present.
            for (const ConfigId id : {0x02820008u, 0x02820009u, 0x0282000Au})
                repository.Set(id, std::wstring(L""));
            if (prepareHost)
                prepareHost();
        });
        ASSERT_TRUE(failure.empty()) << Narrow(failure);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
    }
    void Stop()
    {
        StopDemoPlugin(plugin);
        plugin = {};
        object = nullptr;
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
    }
    void TearDown() override
    {
        if (plugin.hModule)
            Stop();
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
    // The driver's process exclusions that the plug-in counts, as the command reports them.
    int32_t KernelExclusionCount()
    {
        CommandRecord record{};
        EXPECT_EQ(Call(CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT, nullptr, &record), VESK_OK);
        int32_t count = -1;
        EXPECT_EQ(VESK_Msg_GetInt32At(record.hReply, MSG_ITEM_KERNEL_PROCESS_EXCLUSION_COUNT, 0, &count), VESK_OK);
        VESK_Msg_DestroyDataHandle(&record.hReply);
        return count;
    }
    // A start or an end of process `pid` with `image`, reported by its parent.
    QxStandinOutcome SendProcess(const wchar_t* operation, uint32_t pid, const wchar_t* image)
    {
        QxStandinEvent event = MakeDemoEvent({L"tool.exe", 5120, operation, image, true, L""});
        event.report.process.ObjectProcId = pid;
        return Send(event);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

// One item of a protected-item request.
ProtectedItem ImageItem(const wchar_t* path)
{
    ProtectedItem item{};
    item.Type = PROTECTED_ITEM_IMAGE_PATH;
    item.pwszPath = path;
    item.PathLength = static_cast<uint32_t>(wcslen(path));
    item.Flags = 1;
    return item;
}

// The configured patterns ("*" any run, "?" one character, letters of either
// case) decide which started processes the driver protects; an end takes the
// protection back. The rows run in order: a request to protect or to release
// an image changes the patterns that the later rows meet.
TEST_F(PoolPolicyReach, TheProtectedImagesDecideWhichProcessesTheDriverProtects)
{
    Start([&] {
        repository.Set(kProtectionByConfig, true);
        repository.Set(kProtectedProcessList, std::wstring(L"C:\\Guard\\*.exe;C:\\Tools\\keep?.exe"));
        // The system information names the two whose end names only the image's file.
        HostStandin_SetProcess(7004, 5120, L"C:\\Tools\\keep1.exe");
        HostStandin_SetProcess(7011, 5120, L"C:\\Guard\\other.exe");
    });
    constexpr const wchar_t* kLate = L"C:\\Other\\late.exe";
    struct Row {
        const char* name;
        uint32_t request;  // 0: none; otherwise the protected-item request with kLate
        const wchar_t* operation;
        uint32_t pid;
        const wchar_t* image;
        bool protectedAfter;
    } const rows[] = {
        {"a start under the star", 0, L"start", 7001, L"C:\\Guard\\agent.exe", true},
        {"the same image in other letter case", 0, L"start", 7002, L"c:\\GUARD\\AGENT.EXE", true},
        {"another extension under the star", 0, L"start", 7003, L"C:\\Guard\\agent.dll", false},
        {"one character for the question mark", 0, L"start", 7004, L"C:\\Tools\\keep1.exe", true},
        {"none for the question mark", 0, L"start", 7005, L"C:\\Tools\\keep.exe", false},
        {"two for the question mark", 0, L"start", 7006, L"C:\\Tools\\keep12.exe", false},
        {"an image no pattern names", 0, L"start", 7007, kLate, false},
        {"the end of a protected process", 0, L"end", 7001, L"C:\\Guard\\agent.exe", false},
        {"an unlisted image", 0, L"start", 7008, L"C:\\Unlisted\\x.exe", false},
        {"an image protected by request", NOTIFY_ID_ADD_PROTECTED_ITEMS, L"start", 7009, kLate, true},
        {"released by request", NOTIFY_ID_REMOVE_PROTECTED_ITEMS, L"start", 7010, kLate, false},
        {"the configured patterns still hold", 0, L"start", 7011, L"C:\\Guard\\other.exe", true},
        {"an end naming its image bare", 0, L"end", 7004, L"keep1.exe", false},
        {"a bare name in other letter case is not its image", 0, L"end", 7011, L"Other.exe", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.request) {
            const ProtectedItem item = ImageItem(kLate);
            ProtectedItemList list{1, 0, {item}};
            EXPECT_EQ(Call(row.request, &list), VESK_OK);
        }
        SendProcess(row.operation, row.pid, row.image);
        EXPECT_EQ(QxStandin_IsProtectedPid(row.pid) != 0, row.protectedAfter);
    }
    // A release takes every process out and protects again those that still match.
    EXPECT_FALSE(QxStandin_IsProtectedPid(7009)) << "released with its pattern";
    EXPECT_TRUE(QxStandin_IsProtectedPid(7002));
}

// Without the switch the patterns protect nothing; switched off they are kept
// but no start is protected.
TEST_F(PoolPolicyReach, TheProtectionSwitchOffProtectsNothing)
{
    Start([&] {
        repository.Set(kProtectionByConfig, false);
        repository.Set(kProtectedProcessList, std::wstring(L"C:\\Guard\\*.exe"));
    });
    SendProcess(L"start", 7101, L"C:\\Guard\\agent.exe");
    EXPECT_FALSE(QxStandin_IsProtectedPid(7101));
}

// The platform tells the plug-in that it ended a process's protection: every
// later event of that process is denied without a scanner seeing it, while
// the events of other processes go on as before.
TEST_F(PoolPolicyReach, EventsOfAProcessThePlatformEndedAreDenied)
{
    Start();
    const LogCapture log(2);
    uint32_t ended = 6100;
    ASSERT_EQ(Call(NOTIFY_ID_PEM_PROCESS_TERMINATED, &ended), VESK_OK);
    ASSERT_EQ(Call(NOTIFY_ID_PEM_PROCESS_TERMINATED, &ended), VESK_OK) << "told twice";
    // The rows run in order: the process's own end closes the record, and a
    // later process of the same id is inspected as any other.
    struct Row {
        const char* name;
        uint32_t pid;
        const wchar_t* operation;
        const wchar_t* target;
        bool denied;
    } const rows[] = {
        {"an event of the ended process", 6100, L"open", L"C:\\Data\\ended.txt", true},
        {"an event of another process", 6200, L"open", L"C:\\Data\\living.txt", false},
        {"the ended process's own end", 6100, L"end", L"C:\\Tools\\ended.exe", true},
        {"a later process of that id", 6100, L"open", L"C:\\Data\\later.txt", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QxStandinEvent event = MakeDemoEvent({L"tool.exe", row.pid, row.operation, row.target, true, L""});
        if (event.report.ulEventType == VESK_EVENT_ID_PROCESS)
            event.report.process.ObjectProcId = row.pid;  // a process's own end
        const QxStandinOutcome outcome = Send(event);
        EXPECT_EQ(outcome.uiAnswer != 0, row.denied);
        if (event.report.ulEventType == VESK_EVENT_ID_FILEIO)
            EXPECT_EQ(DemoScannerCallsFor(row.target), row.denied ? 0u : 1u) << "delivered";
    }
    EXPECT_EQ(log.Count(L"Add PEM Terminated Queue successfully pid=0x17d4"), 1u);
}

// A WSL process that starts without an image is never inspected; with the
// setting that drops WSL events the driver stops reporting it altogether.
TEST_F(PoolPolicyReach, AnImagelessWslStartIsExcludedOnlyWhileWslEventsAreDropped)
{
    struct Row {
        bool drop;
        bool excluded;
    } const rows[] = {{true, true}, {false, false}};
    constexpr uint32_t kWslPid = 7201;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.drop);
        Start([&] { repository.Set(kDropWslEvent, row.drop); });
        QxStandinEvent start = MakeDemoEvent({L"init", 5120, L"start", L"", true, L""});
        start.report.process.ObjectProcId = kWslPid;
        start.report.process.IsWSL = 1;
        const int32_t before = KernelExclusionCount();
        Send(start);
        EXPECT_EQ(QxStandin_IsExcludedPid(kWslPid) != 0, row.excluded);
        EXPECT_EQ(KernelExclusionCount() - before, row.excluded ? 1 : 0) << "counted with the others";
        EXPECT_EQ(DemoScannerCallsFor(L""), 0u) << "not delivered";
        Stop();
    }
}

// The integration events that the setting disables are never switched on at
// the driver, however many plug-ins register for them. A list with one entry
// the plug-in cannot read, or an event beyond the last, disables nothing.
TEST_F(PoolPolicyReach, TheDisabledIntegrationEventsAreNotSwitchedOnAtTheDriver)
{
    const std::set<uint32_t> kAll = {1, 19, 35};
    struct Row {
        const wchar_t* setting;
        std::set<uint32_t> sent;
    } const rows[] = {
        {L"19:0", {1, 35}}, {L"35:0,1:0", {19}}, {L"36:0", kAll}, {L"19:0,36:0", kAll},
        {L"19:1", kAll},    {L"19", kAll},       {L"19:x", kAll},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.setting));
        Start([&] { repository.Set(kDisabledIntegrationEvents, std::wstring(row.setting)); });
        std::vector<uint8_t> array;
        for (const uint32_t id : kAll) {
            QXENG_EVENT_SEND_CONFIG2 record{};
            record.uiSize = sizeof record;
            record.uiInfoSize = sizeof record.info;
            record.info.uiId = id;
            record.info.ullGeneralFilter = 1;
            record.uiEvtPriority = 1;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            array.insert(array.end(), bytes, bytes + sizeof record);
        }
        const uint32_t before = QxStandin_SendConfig2Count();
        ASSERT_EQ(SoakRawRegistration(plugin, object, NOTIFY_ID_REGISTER_RAW_EVENTS, NOTIFY_ID_EVENT_INTEGRATION,
                                      RAW_EVENT_FORMAT_RECORDS, DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE, array),
                  VESK_OK);
        std::set<uint32_t> sent;
        VESK_SysEventInfoEx config{};
        for (uint32_t i = before; QxStandin_GetSendConfig2(i, &config, nullptr); ++i)
            if (config.ullGeneralFilter != 0)
                sent.insert(config.uiId);
        EXPECT_EQ(sent, row.sent);
        Stop();
    }
}

// A scanner of suspicious behaviour, its answer set per process; it counts its calls.
struct SuspicionScanner {
    VESKSTATUS answer = VESK_OK;
    uint32_t uiCalls = 0;

    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void* out)
    {
        auto* scanner = static_cast<SuspicionScanner*>(context);
        if (functionId != NOTIFY_ID_DISPATCH_EVENT || !in || !out)
            return VESK_E_NOT_SUPPORTED;
        ++scanner->uiCalls;
        *static_cast<uint32_t*>(out) = scanner->answer;
        return VESK_OK;
    }
};

// A scanner that no longer wants a process's suspicious events is left out of
// the later ones; once every scanner said so, the driver is told to stop
// reporting them for that process (and the record starts afresh). A process's
// end forgets what its scanners said.
TEST_F(PoolPolicyReach, ScannersThatDisableSuspiciousEventsAreLeftOutUntilAllHave)
{
    Start();
    constexpr uint32_t kModule = 30200;
    constexpr uint32_t kSuspiciousId = 117;  // the suspicious id whose scanners all must agree
    SuspicionScanner first;
    SuspicionScanner second;
    HostStandin_AddPlugin(MakeInterfaceKey(kModule, 1), SuspicionScanner::Call, &first);
    HostStandin_AddPlugin(MakeInterfaceKey(kModule, 2), SuspicionScanner::Call, &second);
    for (const uint32_t iface : {1u, 2u}) {
        std::vector<uint8_t> array(sizeof kSuspiciousId);
        std::memcpy(array.data(), &kSuspiciousId, sizeof kSuspiciousId);
        ASSERT_EQ(SoakRawRegistration(plugin, object, NOTIFY_ID_REGISTER_RAW_EVENTS, NOTIFY_ID_EVENT_SUSPICIOUS,
                                      RAW_EVENT_FORMAT_IDS, kModule, iface, array),
                  VESK_OK);
    }
    constexpr VESKSTATUS kDisable = VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS;
    constexpr VESKSTATUS kBlockDisable = VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS;
    struct Row {
        const char* name;
        uint32_t pid;
        bool endFirst;  // the process's end is reported before the event
        VESKSTATUS firstSays, secondSays;
        bool firstAsked, secondAsked;
        bool denied, disabled;  // the answer to the driver
    } const rows[] = {
        {"the first disables", 9001, false, kDisable, VESK_OK, true, true, false, false},
        {"the first is left out", 9001, false, VESK_OK, VESK_OK, false, true, false, false},
        {"the second disables too: stop reporting", 9001, false, VESK_OK, kDisable, false, true, false, true},
        {"the record starts afresh", 9001, false, VESK_OK, VESK_OK, true, true, false, false},
        {"another process: both at once, one blocking", 9002, false, kBlockDisable, kDisable, true, true, true, true},
        {"a block with the disable, the other allows", 9003, false, kBlockDisable, VESK_OK, true, true, true, false},
        {"the blocking one is left out", 9003, false, VESK_OK, VESK_OK, false, true, false, false},
        {"the end forgets it", 9003, true, VESK_OK, VESK_OK, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.endFirst)
            SendProcess(L"end", row.pid, L"C:\\Tools\\suspect.exe");
        first = {row.firstSays};
        second = {row.secondSays};
        QxStandinEvent event = MakeDemoEvent({L"suspect.exe", row.pid, L"open", L"C:\\Data\\s.txt", true, L""});
        event.report.ulEventType = VESK_EVENT_ID_SUSPICIOUS;
        event.report.file = {};
        event.report.subtyped.ulSubType = kSuspiciousId;
        const QxStandinOutcome outcome = Send(event);
        EXPECT_EQ(first.uiCalls, row.firstAsked ? 1u : 0u);
        EXPECT_EQ(second.uiCalls, row.secondAsked ? 1u : 0u);
        EXPECT_EQ(outcome.uiAnswer != 0, row.denied);
        EXPECT_EQ(outcome.bHasReplyRecord && outcome.reply.uiVerdict == REPLY_VERDICT_DISABLE, row.disabled);
    }
    HostStandin_AddPlugin(MakeInterfaceKey(kModule, 1), nullptr, nullptr);
    HostStandin_AddPlugin(MakeInterfaceKey(kModule, 2), nullptr, nullptr);
}

// With the setting on, an exploit report has the driver dump the reporting
// process (its id in full, high half too) before any scanner sees the event.
TEST_F(PoolPolicyReach, AnExploitReportDumpsTheProcessOnlyWithTheSettingOn)
{
    constexpr uint32_t kExploitIndex = 104;  // the first exploit sub-type's id
    struct Row {
        bool on;
        uint32_t dumps;
    } const rows[] = {{true, 1}, {false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.on);
        Start([&] { repository.Set(kDumpExploitProcess, row.on); });
        ASSERT_EQ(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_EXPLOIT, kExploitIndex), VESK_OK);
        const uint32_t before = QxStandin_CallCount("ExecuteCommand:2");
        QxStandinEvent exploit = MakeDemoEvent({L"victim.exe", 6400, L"open", L"C:\\Data\\x.txt", true, L""});
        exploit.report.ulEventType = VESK_EVENT_ID_EXPLOIT;
        exploit.report.file = {};
        exploit.report.subtyped.ulSubType = 0;
        exploit.report.ulProcessIdHigh = 1;
        Send(exploit);
        EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:2") - before, row.dumps);
        if (row.dumps) {
            uint32_t command = 0;
            uint64_t size = 0;
            uint64_t process = 0;
            QxStandin_GetLastCommand(&command, &size, reinterpret_cast<uint8_t*>(&process), sizeof process);
            EXPECT_EQ(command, 2u);
            EXPECT_EQ(process, (uint64_t{1} << 32) | 6400);
        }
        Stop();
    }
}

// A scanner that, on its worker thread, states a slow task and reads back
// what the pool keeps of three threads: its own, one that is no worker, and 0.
struct ContextProbe {
    const HostStandinPlugin* plugin = nullptr;
    uint32_t uiTid = 0;
    uint32_t uiStartTime = 0;
    uint32_t read[3][3] = {};  // TID, State, StartTime as the pool answered each

    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void* out)
    {
        if (functionId != NOTIFY_ID_DISPATCH_EVENT || !out)
            return VESK_E_NOT_SUPPORTED;
        auto* probe = static_cast<ContextProbe*>(context);
        ICommonPluginInterface* object = probe->plugin->pfQueryInterface(SARVOCK_INTERFACE_ID);
        probe->uiTid = GetCurrentThreadId();
        probe->uiStartTime = GetTickCount();
        uint32_t update[3] = {probe->uiTid, 2, probe->uiStartTime};  // TID, State (slow task), StartTime
        probe->plugin->pfCallFunc(object, NOTIFY_ID_UPDATE_THREAD_CONTEXT, update, nullptr);
        const uint32_t tids[3] = {probe->uiTid, 0x7FFFFFF0, 0};
        for (int i = 0; i < 3; ++i) {
            uint32_t tid = tids[i];
            std::fill(std::begin(probe->read[i]), std::end(probe->read[i]), 0xEEEEEEEE);
            probe->plugin->pfCallFunc(object, NOTIFY_ID_GET_THREAD_CONTEXT, &tid, probe->read[i]);
        }
        *static_cast<uint32_t*>(out) = VESK_OK;
        return VESK_OK;
    }
};

// The thread context a plug-in states from a worker is what the pool answers
// for that thread; for any other thread the answer's record is left alone.
TEST_F(PoolPolicyReach, AWorkersStatedContextIsReadBackForThatThreadOnly)
{
    Start();
    ContextProbe probe;
    probe.plugin = &plugin;
    HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE), ContextProbe::Call, &probe);
    Send(MakeDemoEvent({L"tool.exe", 5120, L"open", L"C:\\Data\\probe.txt", true, L""}));
    ASSERT_NE(probe.uiTid, 0u);
    const uint32_t untouched[3] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
    struct Row {
        const char* name;
        uint32_t expected[3];
    } const rows[] = {
        {"the worker itself", {probe.uiTid, 2, probe.uiStartTime}},
        {"a thread that is no worker", {untouched[0], untouched[1], untouched[2]}},
        {"thread id 0", {untouched[0], untouched[1], untouched[2]}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        for (int field = 0; field < 3; ++field)
            EXPECT_EQ(probe.read[i][field], rows[i].expected[field]) << field;
    }
}

// The driver's keystroke report of a ransomware's note is passed on to the
// platform's event manager as its own event, only with the setting on.
TEST_F(PoolPolicyReach, AKeystrokeReportIsPostedOnlyWithTheSettingOn)
{
    constexpr uint32_t kKeystrokeEvent = 0x1000200F;
    constexpr uint32_t kTextItem = 0x20B41;
    constexpr uint32_t kKeystrokeSubType = 3;
    auto postedKeystrokes = [] {
        std::vector<uint32_t> ids(HostStandin_PostedEvents(nullptr, 0));
        HostStandin_PostedEvents(ids.data(), static_cast<uint32_t>(ids.size()));
        std::vector<uint32_t> indexes;
        for (uint32_t i = 0; i < ids.size(); ++i)
            if (ids[i] == kKeystrokeEvent)
                indexes.push_back(i);
        return indexes;
    };
    struct Row {
        bool on;
        size_t posted;
    } const rows[] = {{true, 1}, {false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.on);
        Start([&] { repository.Set(kRansomwareKeystrokeEvent, row.on); });
        QxStandinEvent keystroke = MakeDemoEvent({L"tool.exe", 5120, L"open", L"C:\\Data\\k.txt", true, L""});
        keystroke.report.ulEventType = VESK_EVENT_ID_DUMMY;
        keystroke.report.file = {};
        keystroke.report.subtyped.ulSubType = kKeystrokeSubType;
        const QxStandinOutcome outcome = Send(keystroke);
        EXPECT_EQ(outcome.uiAnswer, 0u);
        const std::vector<uint32_t> posted = postedKeystrokes();
        ASSERT_EQ(posted.size(), row.posted);
        if (!posted.empty()) {
            VESK_DataHandle data{};
            ASSERT_TRUE(HostStandin_PostedEventData(posted[0], &data));
            wchar_t text[32] = {};
            EXPECT_EQ(VESK_Msg_GetWStringAt(data, kTextItem, 0, text, 32, nullptr), VESK_OK);
            EXPECT_EQ(std::wstring(text), L"Ransomware");
            VESK_Msg_DestroyDataHandle(&data);
        }
        Stop();
    }
}

// With the description log on, each event a worker takes is described as the
// driver reported it: a script scan's names by their stated byte lengths, and a
// registry path's zero characters shown rather than cutting the line short.
TEST_F(PoolPolicyReach, TheDescriptionLogShowsEachEventAsReported)
{
    Start();
    constexpr uint32_t kAmsiIndex = 321;
    constexpr uint32_t kSetValueIndex = 8;
    ASSERT_EQ(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_AMSI, kAmsiIndex), VESK_OK);
    ASSERT_EQ(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_REGISTRY, kSetValueIndex), VESK_OK);
    ASSERT_EQ(Call(NOTIFY_ID_ENABLE_EVENT_DESCRIPTION_LOG, nullptr), VESK_OK);
    static const wchar_t kApp[] = L"PowerShellHost";  // stated as 10 characters
    static const wchar_t kContent[] = L"run.ps1";
    static const wchar_t kKey[] = L"\\REGISTRY\\MACHINE\\A\0B";
    auto amsi = [](uint32_t subType) {
        QxStandinEvent event = MakeDemoEvent({L"tool.exe", 5120, L"open", L"C:\\Data\\a.txt", true, L""});
        event.report.ulEventType = VESK_EVENT_ID_AMSI;
        event.report.file = {};
        event.report.amsi.payload.AMSISubType = subType;
        if (subType == 0) {
            event.report.amsi.payload.named.pwsAppName = kApp;
            event.report.amsi.payload.named.ullAppNameLength = 10 * sizeof(wchar_t);
            event.report.amsi.payload.named.pwsContentName = kContent;
            event.report.amsi.payload.named.ullContentNameLength = 7 * sizeof(wchar_t);
        }
        return event;
    };
    QxStandinEvent registry = MakeDemoEvent({L"tool.exe", 5120, L"set value", kKey, true, L""});
    registry.report.registry.ulKeyPathLength = static_cast<uint32_t>(std::size(kKey) - 1);
    struct Row {
        const char* name;
        QxStandinEvent event;
        const wchar_t* shown;  // a part of the description
        bool invalid;          // the line of an unknown script-scan kind
    } const rows[] = {
        {"a named script scan", amsi(0), L"pwsAppName = PowerShell, pwsContentName = run.ps1, ", false},
        {"a session's scan", amsi(1), L"pwsAppName = , pwsContentName = , ", false},
        {"an unknown kind", amsi(2), L"pwsAppName = , pwsContentName = , ", true},
        {"a registry path with a zero", registry, L"keypath=\\REGISTRY\\MACHINE\\A\\x00B, ", false},
    };
    LogCapture log(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        Send(row.event);
        EXPECT_TRUE(log.Contains(row.shown));
        EXPECT_EQ(log.Count(L"rAMSIevent.SubType invalid") != 0, row.invalid);
    }
}

}  // namespace
