// The allocation-failure sweep, through the exports of the counting build: a
// scene runs once for N = 1, 2, 3, ... with the Nth allocation of the plug-in
// failing, until a run makes no allocation fail. After every N the driver's
// ledger balances (each accepted report released once, answered once when
// owed), the plug-in still answers an event of every queue, and nothing
// crashed or hung. A failing N names itself.
//
// The program runs beside the counting build (bin/counted), so the plug-in and
// the test share one stand-in driver and one host. CI runs the event scene;
// SARVOCK_SWEEP=all adds registration, configuration and start-up scenes.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "DllAllocationCounter.h"
#include "EventRegistration.h"
#include "HostRecords.h"
#include "IntegrationEvent_generated.h"
#include "SoakSupport.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

namespace fb = Sarvock::Integration;

constexpr uint32_t kWaitMs = 12000;  // past a worker's own 8 s look at its queue; a lost report waits forever
constexpr uint32_t kFileOpenIndex = 0;
constexpr uint32_t kProcessStartIndex = 26;
constexpr uint32_t kProcessEndIndex = 27;
constexpr uint32_t kRegistrySetValueIndex = 8;
constexpr uint32_t kIntegrationConfig = 19;
constexpr ConfigId kThreadPool = 0x0282000C;
constexpr ConfigId kTrustedList = 0x02820008;

std::vector<uint16_t> Utf16(const wchar_t* text)
{
    return {text, text + wcslen(text)};
}

// An integration payload the plug-in reads: a file target of a registered id.
const std::vector<uint8_t>& IntegrationPayload()
{
    static const std::vector<uint8_t> payload = [] {
        flatbuffers::FlatBufferBuilder builder;
        const auto target =
            fb::CreateFileEventTable(builder, builder.CreateVector(Utf16(L"C:\\Temp\\hidden.exe"))).Union();
        fb::IntegrationEventTableBuilder table(builder);
        table.add_config_id(kIntegrationConfig);
        table.add_target_type(fb::TargetEvent_FileEventTable);
        table.add_target(target);
        builder.Finish(table.Finish());
        return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    }();
    return payload;
}

QxStandinEvent Demo(const wchar_t* process, uint32_t pid, const wchar_t* operation, const wchar_t* target,
                    bool blocking)
{
    return MakeDemoEvent({process, pid, operation, target, blocking, L""});
}

QxStandinEvent Ask()
{
    QxStandinEvent event = Demo(L"winword.exe", 4100, L"open", L"C:\\Users\\ana\\asked.docx", true);
    event.uiClass = QXSYSEVT_CLASS_ASK;
    return event;
}

QxStandinEvent Other(bool blocking)
{
    QxStandinEvent event = Demo(L"winword.exe", 4100, L"open", L"C:\\x", blocking);
    event.report.ulEventType = VESK_EVENT_ID_LOAD_IMAGE;
    event.report.subtyped.ulSubType = 1;
    return event;
}

QxStandinEvent Integration()
{
    QxStandinEvent event{};
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    EVENT_REPORT& report = event.report;
    report.ulSize = sizeof(EVENT_REPORT);
    report.ulDataOffset = sizeof(EVENT_REPORT);
    report.ulEventType = VESK_EVENT_ID_INTEGRATION;
    report.ulEventFlags = EVENT_FLAG_BLOCKING;
    report.ulProcessId = 4100;
    report.integration.ulCategory = kIntegrationConfig;
    event.uiExtraSize = static_cast<uint32_t>(IntegrationPayload().size());
    event.pExtra = IntegrationPayload().data();
    return event;
}

// One event of each kind, each with a registered handler where one exists.
// Every round brings processes the plug-in has not seen yet, so the cold
// paths (a new process's entry, its end) are swept as well as the warm ones.
std::vector<QxStandinEvent> SceneEvents(uint32_t round = 0)
{
    const uint32_t fresh = 20000 + 8 * round;
    return {
        Demo(L"winword.exe", 4100, L"open", L"C:\\Users\\ana\\report.docx", true),
        Demo(L"powershell.exe", fresh, L"write", L"C:\\Temp\\evil.exe", true),
        Demo(L"notepad.exe", fresh + 4, L"open", L"C:\\Windows\\win.ini", false),
        Demo(L"explorer.exe", fresh, L"start", L"C:\\Users\\ana\\Downloads\\dropper.exe", true),
        Demo(L"explorer.exe", fresh, L"end", L"C:\\Users\\ana\\Downloads\\dropper.exe", false),
        Demo(L"svchost.exe", 880, L"set value", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Contoso", true),
        Other(true),
        Ask(),
        Integration(),
    };
}

// A blocking event for the process, file, registry, other and ask queues, and
// one that waits for no answer for the asynchronous queue.
std::vector<QxStandinEvent> QueueProbes()
{
    return {
        Demo(L"explorer.exe", 2304, L"start", L"C:\\Windows\\System32\\calc.exe", true),
        Demo(L"winword.exe", 4104, L"open", L"C:\\Users\\ana\\probe.docx", true),
        Demo(L"svchost.exe", 884, L"set value", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Probe", true),
        Other(true),
        Ask(),
        Demo(L"notepad.exe", 6404, L"open", L"C:\\Windows\\probe.ini", false),
    };
}

// The counting build's switch, bound from the loaded plug-in.
struct FailureSwitch {
    PFN_SarvockBench_FailAllocationAfter pfArm = nullptr;
    PFN_SarvockBench_FailedAllocations pfFailed = nullptr;

    bool Bind(HMODULE module)
    {
        pfArm = reinterpret_cast<PFN_SarvockBench_FailAllocationAfter>(
            reinterpret_cast<void*>(GetProcAddress(module, "SarvockBench_FailAllocationAfter")));
        pfFailed = reinterpret_cast<PFN_SarvockBench_FailedAllocations>(
            reinterpret_cast<void*>(GetProcAddress(module, "SarvockBench_FailedAllocations")));
        return pfArm && pfFailed;
    }
};

// Sends the events at once and waits for each to come back; the text names
// the first that was not released, or not answered while the driver waited.
std::string SendAndWait(const std::vector<QxStandinEvent>& events)
{
    std::vector<uint64_t> ids;
    for (const QxStandinEvent& event : events)
        ids.push_back(QxStandin_InjectEvent(&event));
    std::string failure;
    for (size_t i = 0; i < ids.size(); ++i) {
        QxStandinOutcome outcome{};
        if (ids[i] == 0) {
            failure += "event " + std::to_string(i) + " not taken (no flow); ";
            continue;
        }
        if (!QxStandin_WaitEvent(ids[i], QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome)) {
            failure += "event " + std::to_string(i) + " not released; ";
            continue;
        }
        if (outcome.uiState == QXSTANDIN_EVENT_RELEASED && outcome.bBlocking && outcome.uiAnswerCount != 1)
            failure += "event " + std::to_string(i) + " answered " + std::to_string(outcome.uiAnswerCount) + " times; ";
    }
    return failure;
}

std::string LedgerFailure()
{
    const uint32_t violations = QxStandin_CheckLedger();
    if (violations == 0)
        return {};
    return "ledger: " + std::to_string(violations) + " violations: " + Narrow(QxStandinDescribeViolations());
}

VESKSTATUS AllowEverything(void*, uint32_t functionId, void*, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !out)
        return VESK_E_NOT_SUPPORTED;
    *static_cast<uint32_t*>(out) = VESK_OK;
    return VESK_OK;
}

// SARVOCK_SWEEP_FROM=N starts a sweep at N, to replay a failing one.
uint64_t FirstN()
{
    return SoakEnvironmentNumber("SARVOCK_SWEEP_FROM", 1);
}

bool WholeSweep()
{
    char value[8] = {};
    return GetEnvironmentVariableA("SARVOCK_SWEEP", value, sizeof value) && std::string(value) == "all";
}

class AllocationSweep : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start().empty());
        ASSERT_TRUE(m_switch.Bind(m_plugin.hModule)) << "not the counting build: " << Narrow(PluginBesideThisProgram());
    }
    void TearDown() override
    {
        if (m_switch.pfArm)
            m_switch.pfArm(0);
        StopDemoPlugin(m_plugin);
    }

    std::wstring Start()
    {
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), m_plugin);
        if (!failure.empty())
            return failure;
        m_object = m_plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        QxStandin_SetGuardPages(0);
        m_repository.Install();
        return Register() ? std::wstring() : L"registrations";
    }

    // The demo scanner for every kind of the scene; the demo start gave it file opens and process starts.
    bool Register()
    {
        const auto ids = [this](uint32_t eventId, std::vector<uint32_t> indexes) {
            std::vector<uint8_t> array(indexes.size() * sizeof(uint32_t));
            std::memcpy(array.data(), indexes.data(), array.size());
            return Succeeded(SoakRawRegistration(m_plugin, m_object, NOTIFY_ID_REGISTER_RAW_EVENTS, eventId,
                                                 RAW_EVENT_FORMAT_IDS, DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE,
                                                 array));
        };
        QXENG_EVENT_SEND_CONFIG2 record{};
        record.uiSize = sizeof record;
        record.uiInfoSize = sizeof record.info;
        record.info.uiId = kIntegrationConfig;
        record.uiEvtPriority = 1;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        return ids(NOTIFY_ID_EVENT_PROCESS, {kProcessStartIndex, kProcessEndIndex}) &&
               ids(NOTIFY_ID_EVENT_REGISTRY, {kRegistrySetValueIndex}) &&
               ids(NOTIFY_ID_EVENT_FILEIO, {kFileOpenIndex}) &&
               Succeeded(SoakRawRegistration(m_plugin, m_object, NOTIFY_ID_REGISTER_RAW_EVENTS,
                                             NOTIFY_ID_EVENT_INTEGRATION, RAW_EVENT_FORMAT_RECORDS, DEMO_SCANNER_MODULE,
                                             DEMO_SCANNER_INTERFACE,
                                             std::vector<uint8_t>(bytes, bytes + sizeof record)));
    }

    VESKSTATUS ChangeConfiguration(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        for (const auto& [id, value] : changes)
            m_repository.Set(id, value);
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        EventNotifyRecord record{};
        record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
        record.hEvent = message.Handle();
        return m_plugin.pfCallFunc(m_object, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
    }

    // Runs `scene` with the Nth allocation failing for N = 1, 2, ... until no
    // allocation failed.
    void Sweep(const char* name, const std::function<std::string()>& scene)
    {
        const auto begin = std::chrono::steady_clock::now();
        uint64_t n = FirstN();
        uint32_t failures = 0;
        for (;; ++n) {
            m_switch.pfArm(n);
            std::string failure = scene();
            const uint64_t failed = m_switch.pfFailed();
            m_switch.pfArm(0);
            failure += SendAndWait(QueueProbes());
            failure += LedgerFailure();
            QxStandin_ForgetFinished();
            if (!failure.empty()) {
                ADD_FAILURE() << name << ": N=" << n << ": " << failure;
                if (++failures == 5)
                    break;
            }
            if (failed == 0)
                break;
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        std::printf("allocation sweep %s: N = 1..%llu in %lld ms\n", name, static_cast<unsigned long long>(n),
                    static_cast<long long>(ms));
    }

    HostStandinPlugin m_plugin{};
    ICommonPluginInterface* m_object = nullptr;
    CConfigRepositoryStandin m_repository;
    FailureSwitch m_switch;
};

// The scene itself, with no allocation failing, holds what every N is held to.
TEST_F(AllocationSweep, TheScenesPassWithoutFailures)
{
    EXPECT_EQ(SendAndWait(SceneEvents()), "");
    EXPECT_EQ(SendAndWait(QueueProbes()), "");
    EXPECT_EQ(LedgerFailure(), "");
    QxStandinTotals totals{};
    QxStandin_GetTotals(&totals);
    EXPECT_EQ(totals.ullAccepted, SceneEvents().size() + QueueProbes().size());
    EXPECT_GT(DemoScannerCalls(), 0u);
}

TEST_F(AllocationSweep, EventsOfEveryKind)
{
    uint32_t round = 0;
    Sweep("events", [&round] { return SendAndWait(SceneEvents(++round)); });
}

TEST_F(AllocationSweep, RegistrationAndWithdrawal)
{
    if (!WholeSweep())
        GTEST_SKIP() << "SARVOCK_SWEEP=all runs it";
    constexpr uint32_t kOtherInterface = DEMO_SCANNER_INTERFACE + 1;
    HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, kOtherInterface), AllowEverything, nullptr);
    Sweep("registration", [this] {
        const std::vector<uint8_t> index{kFileOpenIndex, 0, 0, 0};
        SoakRawRegistration(m_plugin, m_object, NOTIFY_ID_REGISTER_RAW_EVENTS, NOTIFY_ID_EVENT_FILEIO,
                            RAW_EVENT_FORMAT_IDS, DEMO_SCANNER_MODULE, kOtherInterface, index);
        std::string failure = SendAndWait({Demo(L"winword.exe", 4100, L"open", L"C:\\r.docx", true)});
        SoakRawRegistration(m_plugin, m_object, NOTIFY_ID_UNREGISTER_RAW_EVENTS, NOTIFY_ID_EVENT_FILEIO,
                            RAW_EVENT_FORMAT_IDS, DEMO_SCANNER_MODULE, kOtherInterface, index);
        return failure;
    });
}

TEST_F(AllocationSweep, ConfigurationLoadAndChange)
{
    if (!WholeSweep())
        GTEST_SKIP() << "SARVOCK_SWEEP=all runs it";
    Sweep("configuration", [this] {
        m_plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr);
        ChangeConfiguration({{kThreadPool, std::wstring(L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6")},
                             {kTrustedList, std::wstring(L"c:\\apps\\trusted.exe")}});
        ChangeConfiguration({{kThreadPool, std::wstring(L"Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6")},
                             {kTrustedList, std::wstring(L"")}});
        return std::string();
    });
}

// The plug-in's life with the failure armed over its start or over its
// shut-down. The switch lives in the DLL, so it is armed after each load and
// read before each unload. A start that fails leaves the driver's library
// de-initialised; a start that succeeds answers every queue; a shut-down ends
// with the library de-initialised; the ledger balances either way.
class AllocationSweepLife : public testing::Test {
protected:
    static constexpr uint64_t kLivesPerProcess = 200;

    void SweepLife(const char* name, bool armStart)
    {
        const auto begin = std::chrono::steady_clock::now();
        const uint64_t first = FirstN();
        uint64_t n = first;
        uint32_t failures = 0;
        for (;; ++n) {
            std::string failure;
            HostStandinPlugin plugin{};
            HostStandin_Reset();
            QxStandin_Reset();
            HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
            FailureSwitch failureSwitch;
            if (!HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin) ||
                !failureSwitch.Bind(plugin.hModule)) {
                ADD_FAILURE() << name << ": the counting build does not load";
                return;
            }
            if (armStart)
                failureSwitch.pfArm(n);
            const Life life = StartLoaded(plugin);
            if (armStart) {
                if (life == Life::NotStarted && QxStandin_IsInitialized())
                    failure += "a failed start left the library initialised; ";
                if (life == Life::Running)
                    failure += Probe();
            } else {
                if (life != Life::Running)
                    failure += "the start failed with nothing failing; ";
                failure += Probe();
                failureSwitch.pfArm(n);
            }
            plugin.pfOnNotify(NOTIFY_ID_SHUTDOWN, nullptr, nullptr);
            plugin.pfPreUninitialize();
            plugin.pfUninitialize();
            const uint64_t failed = failureSwitch.pfFailed();
            failureSwitch.pfArm(0);
            if (QxStandin_IsInitialized())
                failure += "the library is initialised after the shut-down; ";
            QxStandin_WaitIdle(kWaitMs);
            failure += LedgerFailure();
            HostStandin_UnloadPlugin(&plugin);
            if (!failure.empty()) {
                ADD_FAILURE() << name << ": N=" << n << ": " << failure;
                if (++failures == 5)
                    break;
            }
            if (failed == 0)
                break;
            if (n + 1 - first == kLivesPerProcess) {
                ContinueInFreshProcess(name, n + 1);
                return;
            }
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        std::printf("allocation sweep %s: N = %llu..%llu in %lld ms\n", name, static_cast<unsigned long long>(first),
                    static_cast<unsigned long long>(n), static_cast<long long>(ms));
    }

    // Some hundreds of loads of the DLL into one process end it under Wine,
    // failures or not; the sweep goes on from `from` in a fresh copy of this
    // program, whose result is this test's.
    static void ContinueInFreshProcess(const char* name, uint64_t from)
    {
        std::printf("allocation sweep %s: continues from N = %llu in a fresh process\n", name,
                    static_cast<unsigned long long>(from));
        std::fflush(stdout);
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
        SetEnvironmentVariableA("SARVOCK_SWEEP_FROM", std::to_string(from).c_str());
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring command =
            L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + std::wstring(filter.begin(), filter.end());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(
            CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process));
        WaitForSingleObject(process.hProcess, INFINITE);
        SetEnvironmentVariableA("SARVOCK_SWEEP_FROM", nullptr);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(code, 0u) << name << ": the sweep from N = " << from << " failed";
    }

    // A start that fails, a ready notification that fails (and says so), or a plug-in at work.
    enum class Life { NotStarted, NotReady, Running };

    static Life StartLoaded(const HostStandinPlugin& plugin)
    {
        if (Failed(plugin.pfInitialize(HostStandin_Table())))
            return Life::NotStarted;
        ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        if (!object)
            return Life::NotStarted;
        plugin.pfPostInitialize();
        HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE), AllowEverything, nullptr);
        const std::vector<uint8_t> index{kFileOpenIndex, 0, 0, 0};
        SoakRawRegistration(plugin, object, NOTIFY_ID_REGISTER_RAW_EVENTS, NOTIFY_ID_EVENT_FILEIO, RAW_EVENT_FORMAT_IDS,
                            DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE, index);
        const bool ready = Succeeded(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr));
        QxStandin_SetGuardPages(0);
        return ready || QxStandin_IsFlowStarted() ? Life::Running : Life::NotReady;
    }

    static std::string Probe()
    {
        if (!QxStandin_IsFlowStarted())
            return "the event flow is off after a start that succeeded; ";
        return SendAndWait(QueueProbes());
    }
};

TEST_F(AllocationSweepLife, StartUp)
{
    if (!WholeSweep())
        GTEST_SKIP() << "SARVOCK_SWEEP=all runs it";
    SweepLife("start-up", true);
}

TEST_F(AllocationSweepLife, ShutDown)
{
    if (!WholeSweep())
        GTEST_SKIP() << "SARVOCK_SWEEP=all runs it";
    SweepLife("shut-down", false);
}

}  // namespace
