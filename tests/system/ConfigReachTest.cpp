// The plug-in's registration as a handler of configuration commands, read back
// by the host's configuration service, and the load's gate on the driver's KEF
// data sets, and a report a handler keeps and answers later.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AskEvent.h"
#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DataHandleWrapper.h"
#include "DemoScenario.h"
#include "DriverLists.h"
#include "HostRecords.h"
#include "PassThroughRecords.h"
#include "HostStandin.h"
#include "QxSysEvtStandin.h"
#include "SystemFixture.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsg.h"
#include "VeskStatus.h"

namespace {

// One message the configuration service received, item by item.
struct Received {
    uint32_t uiFunctionId = 0;
    uint32_t uiNameId = 0xFFFFFFFF;
    std::vector<std::pair<uint32_t, int32_t>> items;  // name id, value; count 0 = absent
    std::vector<uint32_t> counts;
};

constexpr uint32_t kItemIds[] = {0x7000C, 0x70003, 0x207D1, 0x207D2};

struct ConfigService {
    std::mutex lock;
    std::vector<Received> calls;
};

VESKSTATUS RecordRegistration(void* context, uint32_t functionId, void* in, void*)
{
    Received received;
    received.uiFunctionId = functionId;
    if (in) {
        const VESK_DataHandle handle = static_cast<VESK_DataHandleWrapper*>(in)->Handle();
        VESK_Msg_GetNameID(handle, &received.uiNameId);
        for (const uint32_t id : kItemIds) {
            uint32_t count = 0;
            VESK_Msg_GetSizeOf(handle, id, &count);
            int32_t value = 0;
            VESK_Msg_GetInt32At(handle, id, 0, &value);
            received.counts.push_back(count);
            received.items.emplace_back(id, value);
        }
    }
    auto& service = *static_cast<ConfigService*>(context);
    std::lock_guard guard(service.lock);
    service.calls.push_back(received);
    return VESK_OK;
}

class ConfigHandlerReachTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin).empty()); }
    void TearDown() override { StopDemoPlugin(plugin); }

    HostStandinPlugin plugin{};
};

// Both notifications send the same message, each under its own function id.
TEST_F(ConfigHandlerReachTest, RegistrationMessageReachesTheConfigurationService)
{
    ConfigService service;
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER), RecordRegistration, &service);
    ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_REGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_OK);
    ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_UNREGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_OK);

    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {0x7000C, 0x40002000}, {0x70003, 9}, {0x207D1, 20001}, {0x207D2, 200011}};
    std::lock_guard guard(service.lock);
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0].uiFunctionId, 74097u);
    EXPECT_EQ(service.calls[1].uiFunctionId, 74098u);
    for (const Received& call : service.calls) {
        EXPECT_EQ(call.uiNameId, 0u);
        EXPECT_EQ(call.items, expected);
        EXPECT_EQ(call.counts, std::vector<uint32_t>(4, 1u));
    }
}

// Without the service the registration fails, and a failure of the service is
// the notification's answer.
TEST_F(ConfigHandlerReachTest, RegistrationAnswersWhatTheServiceGives)
{
    const uint64_t key = MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER);
    HostStandin_SetFailure(key, 74097, 0xE0FF0123);
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_REGISTER_CONFIG_HANDLER, nullptr, nullptr), 0xE0FF0123);
    HostStandin_SetFailure(key, 74097, 0);
    HostStandin_SetAvailable(key, 0);
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_REGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_E_INTERFACE_NOT_AVAILABLE);
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_UNREGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_E_INTERFACE_NOT_AVAILABLE);
    HostStandin_SetAvailable(key, 1);
    EXPECT_EQ(plugin.pfOnNotify(NOTIFY_ID_REGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_OK);
    EXPECT_EQ(HostStandin_CallCount(key, 74097), 2u);
}

constexpr ConfigId kKefpDataSet = 0x0E620004;
constexpr ConfigId kKefDataSet = 0x0E620005;
constexpr ConfigId kEnableAmsiLog = 0x0021000D;

std::string FailureOf(uint32_t configId)
{
    return "SetConfigToDevice:" + std::to_string(configId);
}

// The load stops after the KEF data sets when the last one sent failed; the
// AMSI log, switched on by a later step, shows whether the load went on.
TEST(ConfigLoadGateTest, AFailedKefDataSetStopsTheLoad)
{
    struct Row {
        const char* name;
        bool bKefp;
        bool bKef;
        uint32_t uiFailingId;  // 0: none
        bool bLoadGoesOn;
    };
    const Row rows[] = {
        {"both sound", true, true, 0, true},
        {"failing KEF", true, true, DRIVER_SET_ADD_KEF, false},
        {"failing KEFP, sound KEF", true, true, DRIVER_SET_ADD_KEFP, true},
        {"failing KEFP alone", true, false, DRIVER_SET_ADD_KEFP, false},
        {"failing KEF alone", false, true, DRIVER_SET_ADD_KEF, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CConfigRepositoryStandin repository;
        HostStandinPlugin plugin{};
        ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
                        repository.Install();
                        for (const ConfigId id : {0x02820008u, 0x02820009u, 0x0282000Au})
                            repository.Set(id, std::wstring(L""));
                        if (row.bKefp)
                            repository.Set(kKefpDataSet, std::wstring(L"C:\\Kefp"));
                        if (row.bKef)
                            repository.Set(kKefDataSet, std::wstring(L"C:\\Kef"));
                        repository.Set(kEnableAmsiLog, true);
                        if (row.uiFailingId)
                            QxStandin_SetFailure(FailureOf(row.uiFailingId).c_str(), 0xE0030002, 0xFFFFFFFF);
                    }).empty());
        if (row.uiFailingId)
            EXPECT_GT(QxStandin_CallCount(FailureOf(row.uiFailingId).c_str()), 0u);
        uint32_t enabled = 0;
        const bool amsiLogSet = QxStandin_GetAmsiLog(&enabled, nullptr, 0) != 0;
        EXPECT_EQ(amsiLogSet && enabled == 1, row.bLoadGoesOn);
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u);
    }
}

// A scanner that answers pending and keeps the report for a later answer. On
// its worker thread it asks the plug-in for that thread's context record.
struct KeepingScanner {
    const HostStandinPlugin* pPlugin = nullptr;
    ICommonPluginInterface* pObject = nullptr;
    std::atomic<EVENT_REPORT*> pReport{nullptr};
    std::atomic<uint32_t> uiCalls{0};
    uint32_t uiWorkerTid = 0;
    VESKSTATUS contextStatus = 0;
    uint32_t auiContext[3] = {};
};

VESKSTATUS AnswerPending(void* context, uint32_t functionId, void* in, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    auto& scanner = *static_cast<KeepingScanner*>(context);
    if (scanner.uiCalls.load() == 0) {
        scanner.uiWorkerTid = GetCurrentThreadId();
        scanner.auiContext[0] = scanner.auiContext[1] = scanner.auiContext[2] = 0xA5A5A5A5;
        scanner.contextStatus = scanner.pPlugin->pfCallFunc(scanner.pObject, NOTIFY_ID_GET_THREAD_CONTEXT,
                                                            &scanner.uiWorkerTid, scanner.auiContext);
    }
    ++scanner.uiCalls;
    *static_cast<uint32_t*>(out) = VESK_S_EVENT_PENDING;
    scanner.pReport.store(static_cast<const AskEvent*>(in)->pEventReport);
    return VESK_OK;
}

// The pool leaves a kept report unanswered and unreleased; the handler's later
// answer goes to the driver through the pass-through, once.
TEST(PendingReplyTest, AKeptReportIsAnsweredLaterThroughThePassThrough)
{
    HostStandinPlugin plugin{};
    ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin).empty());
    ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    ASSERT_NE(object, nullptr);
    KeepingScanner scanner;
    scanner.pPlugin = &plugin;
    scanner.pObject = object;
    HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE), AnswerPending, &scanner);

    const DemoEvent demo{L"winword.exe", 4100, L"open", L"C:\\Users\\ana\\kept.docx", true, L"allowed"};
    const QxStandinEvent event = MakeDemoEvent(demo);
    const uint64_t id = QxStandin_InjectEvent(&event);
    ASSERT_NE(id, 0u);
    QxStandinOutcome outcome{};
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_CALLBACK, 10000, &outcome));
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!scanner.pReport.load() && GetTickCount64() < deadline)
        SwitchToThread();
    ASSERT_NE(scanner.pReport.load(), nullptr);
    ASSERT_EQ(QxStandin_ReportOf(id), scanner.pReport.load());
    // The worker is done with the slot once the idle wait passes.
    ASSERT_TRUE(QxStandin_WaitIdle(10000));
    ASSERT_TRUE(QxStandin_GetOutcome(id, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 0u);
    EXPECT_EQ(outcome.uiReleaseCount, 0u);

    // The worker's own record while it processes the event; a thread that is no
    // worker leaves the caller's record as it was.
    EXPECT_EQ(scanner.contextStatus, VESK_OK);
    EXPECT_EQ(scanner.auiContext[0], scanner.uiWorkerTid);
    EXPECT_EQ(scanner.auiContext[1], 1u);  // processing
    EXPECT_NE(scanner.auiContext[2], 0u);
    EXPECT_NE(scanner.auiContext[2], 0xA5A5A5A5u);
    uint32_t self = GetCurrentThreadId();
    uint32_t untouched[3] = {7, 8, 9};
    EXPECT_EQ(plugin.pfCallFunc(object, NOTIFY_ID_GET_THREAD_CONTEXT, &self, untouched), VESK_OK);
    EXPECT_EQ(std::vector<uint32_t>(untouched, untouched + 3), (std::vector<uint32_t>{7, 8, 9}));

    EventReportReply reply{scanner.pReport.load(), 1, 0};
    uint8_t replied = 0;
    EXPECT_EQ(plugin.pfCallFunc(object, NOTIFY_ID_REPLY_EVENT_REPORT, &reply, &replied), VESK_OK);
    EXPECT_EQ(replied, 1);
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_ANSWERED, 10000, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiAnswerExport, 2u);
    EXPECT_EQ(outcome.uiAnswer, 1u);
    EXPECT_EQ(outcome.uiReleaseCount, 0u);

    // A driver that refuses the answer is reported to the handler.
    QxStandin_SetFailure("ReplyEventReport", 0xE0030002, 1);
    replied = 1;
    EXPECT_EQ(plugin.pfCallFunc(object, NOTIFY_ID_REPLY_EVENT_REPORT, &reply, &replied), 0xE0030002);
    EXPECT_EQ(replied, 0);
    EXPECT_EQ(scanner.uiCalls.load(), 1u);

    QxStandin_Excuse(id, QXSTANDIN_EXCUSE_PENDING);
    StopDemoPlugin(plugin);
    EXPECT_EQ(QxStandin_CheckLedger(), 0u);
}

}  // namespace
