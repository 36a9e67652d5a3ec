#include <gtest/gtest.h>

#include "AdapterEventWorkerThreadPoolImpl.h"
#include "EventIdMap.h"
#include "EventTranslation.h"
#include "FakeDriver.h"
#include "ThreadWeights.h"
#include "Verdict.h"

TEST(ThreadWeights, DefaultsAndProcessorSplit)
{
    EXPECT_EQ(DefaultThreadWeights(), (ThreadWeights{4, 6, 4, 2, 3, 1, 6}));
    EXPECT_EQ(AutoDetectThreadWeights(2), DefaultThreadWeights());
    EXPECT_EQ(AutoDetectThreadWeights(4), (ThreadWeights{6, 9, 6, 3, 4, 1, 9}));
    EXPECT_EQ(AutoDetectThreadWeights(16), (ThreadWeights{23, 33, 23, 13, 16, 1, 33}));
    EXPECT_EQ(TotalThreads(AutoDetectThreadWeights(16)), 142u);
}

TEST(ThreadWeights, ThreadPoolSettings)
{
    const ThreadWeights current{4, 6, 4, 2, 3, 1, 6};
    const struct {
        const wchar_t* setting;
        VESKSTATUS status;
        bool apply;
        ThreadWeights weights;
    } cases[] = {
        {L"Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6", VESK_OK, false, current},
        {L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6", VESK_OK, true, {4, 6, 3, 3, 3, 1, 6}},
        {L"Process=20;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6", VESK_OK, false, current},
        {L"Process=5;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6", VESK_E_BAD_THREAD_POOL_SETTING, false, current},
        {L"Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1", VESK_OK, false, current},
        {L"Process=4;File=6;Reg=3;Oth=3;Async=3;1;Service=6", VESK_E_BAD_THREAD_POOL_SETTING, false, current},
        {L"Process=-1;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6", VESK_OK, false, current},
    };
    for (const auto& c : cases) {
        const ThreadPoolSettingResult result = ParseThreadPoolSetting(c.setting, current, 26);
        EXPECT_EQ(result.status, c.status) << c.setting;
        EXPECT_EQ(result.bApply, c.apply) << c.setting;
        EXPECT_EQ(result.weights, c.weights) << c.setting;
    }
}

// A weight must stay below half of the thread total. At the odd total 71 half
// is 35.5: 35 is taken and 36 is not; at the even total 70, 34 and 35. A taken
// weight makes the sum right, a refused one leaves the old 10 and the sum wrong.
TEST(ThreadWeights, BelowHalfOfOddAndEvenTotals)
{
    const struct {
        uint64_t total;
        const wchar_t* setting;
        VESKSTATUS status;
        ThreadWeights weights;
    } cases[] = {
        {71, L"Process=35;File=6;Reg=6;Oth=6;Async=6;Ask=6;Service=6", VESK_OK, {35, 6, 6, 6, 6, 6, 6}},
        {71, L"Process=36;File=6;Reg=6;Oth=6;Async=6;Ask=6;Service=5", VESK_E_BAD_THREAD_POOL_SETTING, {}},
        {70, L"Process=34;File=6;Reg=6;Oth=6;Async=6;Ask=6;Service=6", VESK_OK, {34, 6, 6, 6, 6, 6, 6}},
        {70, L"Process=35;File=6;Reg=6;Oth=6;Async=6;Ask=6;Service=5", VESK_E_BAD_THREAD_POOL_SETTING, {}},
        // Each item's weight is read from just after its name.
        {71, L"Process=35; File=6; Reg=6; Oth=6; Async=6; Ask=6; Service=6", VESK_OK, {35, 6, 6, 6, 6, 6, 6}},
        // Two weights of 2^63 would add up to nothing: no doubling may wrap.
        {71,
         L"Process=-9223372036854775808;File=-9223372036854775808;Reg=11;Oth=12;Async=12;Ask=12;Service=24",
         VESK_E_BAD_THREAD_POOL_SETTING,
         {}},
    };
    const ThreadWeights current{10, 10, 10, 10, 10, 10, 11};
    for (const auto& c : cases) {
        const ThreadPoolSettingResult result = ParseThreadPoolSetting(c.setting, current, c.total);
        EXPECT_EQ(result.status, c.status) << c.setting;
        EXPECT_EQ(result.bApply, c.status == VESK_OK) << c.setting;
        EXPECT_EQ(result.weights, c.status == VESK_OK ? c.weights : current) << c.setting;
    }
}

TEST(Verdict, StatusesBitsAndAnswers)
{
    CNeutralPoolPolicies policies;
    EXPECT_EQ(ConvertBitToStatus(1 | 4, nullptr, 0, policies), VESK_S_EVENT_PENDING);
    EXPECT_EQ(ConvertBitToStatus(6, nullptr, 0, policies), VESK_S_EVENT_PENDING);
    EXPECT_EQ(ConvertBitToStatus(8, nullptr, 0, policies), VESK_E_INVALID_ARG);
    auto file = MakeReport(VESK_EVENT_ID_FILEIO, true);
    auto suspicious = MakeReport(VESK_EVENT_ID_SUSPICIOUS, true);
    const EventHandlerRecord handler{1, 2, 1, 0, {}};
    EXPECT_EQ(ConvertStatusToBit(VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS, file.get(), &handler, policies), 0u);
    EXPECT_EQ(ConvertStatusToBit(VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS, suspicious.get(), &handler, policies), 2u);
    EXPECT_EQ(ConvertStatusToBit(VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS, file.get(), &handler, policies), 1u);
    EXPECT_EQ(ConvertStatusToBit(0xE0FF0001, file.get(), &handler, policies), 1u);
    EXPECT_EQ(ConvertStatusToBit(VESK_S_EVENT_SKIPPED, file.get(), &handler, policies), 0u);

    const struct {
        VESKSTATUS status;
        bool pending;
        uint32_t block, verdict;
    } answers[] = {{VESK_OK, false, 0, 0},
                   {VESK_S_EVENT_SKIPPED, false, 0, 0},
                   {VESK_E_VERDICT_BLOCK, false, 1, 0},
                   {VESK_E_VERDICT_ALLOW_DISABLE_SUSPICIOUS, false, 0, 2},
                   {VESK_E_VERDICT_BLOCK_DISABLE_SUSPICIOUS, false, 1, 2},
                   {VESK_S_EVENT_PENDING, true, 0, 0},
                   {VESK_E_EVENT_DENIED, false, 1, 0}};
    for (const auto& a : answers) {
        const DriverAnswer answer = StatusToAnswer(a.status);
        EXPECT_EQ(answer.bPending, a.pending) << a.status;
        EXPECT_EQ(answer.uiBlock, a.block) << a.status;
        EXPECT_EQ(answer.uiVerdict, a.verdict) << a.status;
    }
}

TEST(EventIdMap, MapsReportsToInternalIds)
{
    EXPECT_EQ(GetApiEventId(0, 1), 57u);
    EXPECT_EQ(GetApiEventId(1, 1), 58u);
    EXPECT_EQ(GetApiEventId(0, 22), 41u);
    EXPECT_EQ(GetApiEventId(1, 22), EVENT_ID_NONE);
    EXPECT_EQ(GetApiEventId(0, 85), 287u);
    EXPECT_EQ(GetApiEventId(1, 85), 287u);
    EXPECT_EQ(GetApiEventId(0, 0), EVENT_ID_NONE);
    EXPECT_EQ(GetApiEventId(0, 101), EVENT_ID_NONE);
    EXPECT_EQ(GetApiEventId(2, 1), EVENT_ID_NONE);

    auto file = MakeReport(VESK_EVENT_ID_FILEIO, true);
    file->file.ulAccessType = 1;
    EXPECT_EQ(GetEventId(file.get()), 0u);
    auto process = MakeReport(VESK_EVENT_ID_PROCESS, true);
    process->process.ulOperation = 8;
    EXPECT_EQ(GetEventId(process.get()), 26u);
    auto registry = MakeReport(VESK_EVENT_ID_REGISTRY, true);
    registry->registry.ulAccessType = 14;
    EXPECT_EQ(GetEventId(registry.get()), EVENT_ID_NONE);
    auto exploit = MakeReport(VESK_EVENT_ID_EXPLOIT, true);
    exploit->subtyped.ulSubType = 3;
    EXPECT_EQ(GetEventId(exploit.get()), 106u);
    // A suspicious id is a raw event type: one beyond them never reaches the integration handlers.
    auto suspicious = MakeReport(VESK_EVENT_ID_SUSPICIOUS, true);
    const struct {
        uint32_t subType, id;
    } suspiciousIds[] = {{117, 117}, {335, 335}, {336, EVENT_ID_NONE}, {362, EVENT_ID_NONE}};
    for (const auto& c : suspiciousIds) {
        suspicious->subtyped.ulSubType = c.subType;
        EXPECT_EQ(GetEventId(suspicious.get()), c.id) << c.subType;
    }
    auto integration = MakeReport(VESK_EVENT_ID_INTEGRATION, true);
    integration->integration.ulCategory = 25;
    EXPECT_EQ(GetEventId(integration.get()), 362u);
    integration->integration.ulSubId = 1;
    EXPECT_EQ(GetEventId(integration.get()), EVENT_ID_NONE);
    EXPECT_EQ(GetEventId(nullptr), EVENT_ID_NONE);
}

TEST(MonitorDecisions, TimeoutKindsAndIntervals)
{
    const struct {
        uint32_t state, elapsed, idle;
        TimeoutKind kind;
    } cases[] = {{WORKER_PROCESSING, 7999, 0, TIMEOUT_NONE},    {WORKER_PROCESSING, 8000, 0, TIMEOUT_REPLY},
                 {WORKER_PROCESSING, 100, 8000, TIMEOUT_REPLY}, {WORKER_PROCESSING, 20000, 0, TIMEOUT_HANG},
                 {WORKER_SLOW_TASK, 24999, 9000, TIMEOUT_NONE}, {WORKER_SLOW_TASK, 25000, 0, TIMEOUT_SLOW_TASK},
                 {WORKER_IDLE, 50000, 9000, TIMEOUT_NONE}};
    for (const auto& c : cases)
        EXPECT_EQ(DecideTimeoutKind(c.state, c.elapsed, c.idle, 20000, 25000), c.kind) << c.state << " " << c.elapsed;
    EXPECT_EQ(ClampHangInterval(1000), 2000u);
    EXPECT_EQ(ClampHangInterval(50000), 20000u);
    EXPECT_EQ(ClampSlowTaskInterval(5000), 8000u);
    EXPECT_EQ(ClampSlowTaskInterval(200000), 120000u);
}

TEST(EventTranslation, FileNamesCarryThePid)
{
    const struct {
        std::wstring path;
        std::wstring name;
    } cases[] = {{L"C:\\docs\\report.docx", L"report.docx_4660"},
                 {L"C:\\docs\\", L"C:\\docs\\"},
                 {L"C:\\" + std::wstring(300, L'a'), std::wstring(227, L'a') + L"_4660"}};
    for (const auto& c : cases) {
        wchar_t out[SYSEVENT_NAME_CHARS];
        const uint32_t length = FormatScanningName(c.path.c_str(), 4660, out);
        EXPECT_EQ(std::wstring(out), c.name);
        EXPECT_EQ(length, c.name.size());
    }
}

TEST(EventTranslation, MarksAndAnswersBecomeRecordFlagsAndNoStalePathStays)
{
    CNeutralPoolPolicies policies;
    VESK_SysEvent record{};
    auto file = MakeReport(VESK_EVENT_ID_FILEIO, true, 7);
    file->file.path = L"C:\\x\\a.txt";
    AskEvent slot{};
    slot.pEventReport = file.get();
    slot.pSysEvent = &record;
    slot.uiAdmissionMark = ADMISSION_MARK_TRUSTED;
    slot.uiAnswerState = ASK_ANSWER_GIVEN;
    EXPECT_TRUE(TranslateToVeskEvent(file.get(), slot, policies));
    EXPECT_EQ(record.uiAnsweredCount, 1u);
    EXPECT_EQ(record.uiDecisionFlags, SYSEVENT_TRUSTED_ASYNC);
    EXPECT_EQ(record.bAsync, 1);
    EXPECT_EQ(file->ulEventFlags & EVENT_FLAG_BLOCKING, 0u);
    EXPECT_EQ(slot.uiAdmissionMark, ADMISSION_MARK_NONE);

    // A refused admission answer leaves the event blocking and owed.
    auto refused = MakeReport(VESK_EVENT_ID_FILEIO, true, 7);
    refused->file.path = L"C:\\x\\b.txt";
    slot.pEventReport = refused.get();
    slot.uiAdmissionMark = ADMISSION_MARK_TRUSTED;
    slot.uiAnswerState = ASK_ANSWER_OWED;
    TranslateToVeskEvent(refused.get(), slot, policies);
    EXPECT_EQ(record.uiAnsweredCount, 0u);
    EXPECT_NE(refused->ulEventFlags & EVENT_FLAG_BLOCKING, 0u);

    auto process = MakeReport(VESK_EVENT_ID_PROCESS, false, 7);
    slot.pEventReport = process.get();
    slot.uiAnswerState = ASK_ANSWER_NOT_NEEDED;
    TranslateToVeskEvent(process.get(), slot, policies);
    EXPECT_EQ(record.pwszPath, nullptr);
    EXPECT_EQ(record.bBlocking, 0);
    EXPECT_EQ(record.uiAnsweredCount, 1u);
    EXPECT_EQ(record.uiAnsweredCount2, 1u);
}
