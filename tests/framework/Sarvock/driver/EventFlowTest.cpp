// The event flow through the helper: guards, statuses and one event's road
// through the stand-in library's ledger.
#include <atomic>

#include "DriverTestSupport.h"

namespace {

class DriverEventFlow : public DriverHelperTest {};

TEST_F(DriverEventFlow, UnavailableDriverCallsNothingAndKeepsTheFlowFlag)
{
    ASSERT_EQ(Helper().StopExecute(), VESK_OK);
    Helper().m_bDriverUnavailable = true;
    EventSendConfig config{8, 1, 0};
    const VESK_SysEventInfoEx config2{};
    EVENT_REPORT report{};
    EXPECT_EQ(Helper().ReplyEventReportEx(&report, 1, nullptr), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().ReplyEventReport(&report, 0), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().ReleaseEventReport(&report), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().SetEventSendConfig(&config), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().SetEventSendConfig2(&config2), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().SetConfigToDevice(DEVICE_CONFIG_DENY_LIST_CLEAR, nullptr), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().StartExecute(), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().RegisterCallback(+[](uint32_t, EVENT_REPORT*) { return false; }), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().CheckEventValid(&report), VESK_E_HELPER_CHECK_UNAVAILABLE);
    EXPECT_TRUE(Helper().IsExecutionStopped());
    for (const char* name : {"ReplyEventReportEx", "ReplyEventReport", "ReleaseEventReport", "SetEventSendConfig",
                             "SetEventSendConfig2", "SetConfigToDevice", "RegisterCallbackFunction", "CheckEventValid"})
        EXPECT_EQ(QxStandin_CallCount(name), 0u) << name;
    EXPECT_EQ(QxStandin_CallCount("StartExecute"), 0u);
}

TEST_F(DriverEventFlow, StartAndStopSetTheFlagOnlyOnSuccess)
{
    EXPECT_EQ(Helper().StopExecute(), VESK_OK);
    EXPECT_TRUE(Helper().IsExecutionStopped());
    EXPECT_EQ(Helper().StartExecute(), VESK_OK);
    EXPECT_FALSE(Helper().IsExecutionStopped());
    EXPECT_TRUE(QxStandin_IsFlowStarted());

    QxStandin_SetFailure("StopExecute", 0xE0000001, 1);
    EXPECT_EQ(Helper().StopExecute(), VESK_E_HELPER_CALL_FAILED);
    EXPECT_FALSE(Helper().IsExecutionStopped()) << "a failed stop must not lead to a service stop";
    EXPECT_TRUE(m_log.Contains(L"m_pfBraskHelperStopExecute failed! status = 0xe0000001"));

    QxStandin_SetFailure("StartExecute", 0xE0000002, 1);
    Helper().StopExecute();
    EXPECT_EQ(Helper().StartExecute(), VESK_E_HELPER_CALL_FAILED);
    EXPECT_TRUE(Helper().IsExecutionStopped());
    EXPECT_TRUE(m_log.Contains(L"m_pfBraskHelperStartExecute failed! status = 0xe0000002"));
}

TEST_F(DriverEventFlow, ConfigurationCallsReportTheirOwnCodes)
{
    EventSendConfig config{8, 1, 0};
    EXPECT_EQ(Helper().SetEventSendConfig(&config), VESK_OK);
    uint32_t mode = 0;
    EXPECT_TRUE(QxStandin_GetSendConfig(8, &mode));
    EXPECT_EQ(mode, 1u);
    QxStandin_SetFailure("SetEventSendConfig", 0xE0000031, 1);
    EXPECT_EQ(Helper().SetEventSendConfig(&config), VESK_E_HELPER_CALL_FAILED);
    EXPECT_TRUE(m_log.Contains(L"m_pfBraskHelperSetEventSendConfig failed! status = 0xe0000031"));

    QxStandin_SetFailure("SetConfigToDevice", QXCE_E_BUFFER_TOO_SMALL, 1);
    EXPECT_EQ(Helper().SetConfigToDevice(0x12260007, nullptr), VESK_E_HELPER_BUFFER_TOO_SMALL);
    EXPECT_FALSE(m_log.Contains(L"m_pfBraskHelperSetConfigToDevice"));
    QxStandin_SetFailure("SetConfigToDevice", 0xE0000031, 1);
    EXPECT_EQ(Helper().SetConfigToDevice(0x12260007, nullptr), VESK_E_HELPER_CALL_FAILED);
    EXPECT_TRUE(m_log.Contains(
        L"m_pfBraskHelperSetConfigToDevice(ulID=0x12260007) failed! status = 0xe0000031, asStatus = 0xe0030055"));
    EXPECT_EQ(Helper().SetConfigToDevice(DEVICE_CONFIG_DENY_LIST_CLEAR, nullptr), VESK_OK);
}

// One blocking event through the library: callback on the library's thread,
// answered with a reply record, then released, all through the helper.
std::atomic<CBraskSysEvtHelper*> g_helper{nullptr};

bool AnswerAndRelease(uint32_t eventClass, EVENT_REPORT* report)
{
    CBraskSysEvtHelper* helper = g_helper.load();
    const EventReplyRecord record{EVENT_REPLY_RECORD_SIZE, EVENT_REPLY_RECORD_KIND, 2, 0, {}};
    const bool answered = helper->ReplyEventReportEx(report, 1, &record) == VESK_OK;
    helper->ReleaseEventReport(report);
    return answered;
}

TEST_F(DriverEventFlow, BlockingEventIsAnsweredOnceWithItsRecordAndReleased)
{
    g_helper = &Helper();
    ASSERT_EQ(Helper().RegisterCallback(&AnswerAndRelease), VESK_OK);
    ASSERT_EQ(Helper().StartExecute(), VESK_OK);
    QxStandinEvent event{};
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    event.report.ulEventType = 8;
    event.report.ulEventFlags = EVENT_FLAG_BLOCKING;
    event.report.file.path = L"C:\\x.exe";
    const uint64_t id = QxStandin_InjectEvent(&event);
    QxStandinOutcome outcome{};
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED | QXSTANDIN_WAIT_CALLBACK, 5000, &outcome));
    EXPECT_EQ(outcome.uiAnswerCount, 1u);
    EXPECT_EQ(outcome.uiReleaseCount, 1u);
    EXPECT_EQ(outcome.reply.uiSize, 20u);
    EXPECT_EQ(outcome.reply.uiKind, 16u);
    EXPECT_EQ(outcome.reply.uiVerdict, 2u);
    EXPECT_EQ(Helper().StopExecute(), VESK_OK);
    g_helper = nullptr;
}

TEST_F(DriverEventFlow, FailedReplyIsTranslatedAndLogged)
{
    QxStandin_SetFailure("ReplyEventReportEx", 0xE000000E, 1);
    EVENT_REPORT report{};
    EXPECT_EQ(Helper().ReplyEventReportEx(&report, 1, nullptr), VESK_E_HELPER_BUFFER_TOO_SMALL);
    EXPECT_TRUE(
        m_log.Contains(L"m_pfBraskHelperReplyEventReportEx failed! QXCESTATUS = 0xe000000e VESKSTATUS = "
                       L"0xe0030031"));
}

}  // namespace
