/*
 * Tests the tables that add up how often and how long events ran, by event type, event,
 * integration and module. A measurement is started, a manual clock is moved, and the Add call ends
 * the measurement and books the time passed; the results are read back from dump lines in the log
 * or from items exported into a reply. The fixture gives its tests tables of their own, while one
 * test goes through the static operations and the process's tables. The last test checks the name
 * lists that the dump lines draw on.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "DataHandleWrapper.h"
#include "LiveHandleCheck.h"
#include "LogCapture.h"
#include "MetricsExport.h"
#include "MetricsStandin.h"
#include "QxMetricsSarvock.h"

namespace {

// A fresh set of tables and the stand-in's clock in the test's hands.
class Metrics : public LiveHandleCheck {
protected:
    void SetUp() override
    {
        LiveHandleCheck::SetUp();
        // These switches are free functions whose state outlives a test, so all three are set here
        // and put back in TearDown.
        MetricsStandin_SetEnabled(1);
        MetricsStandin_UseManualClock(1);
        MetricsStandin_FailEnds(0);
    }
    void TearDown() override
    {
        MetricsStandin_SetEnabled(0);
        MetricsStandin_UseManualClock(0);
        MetricsStandin_FailEnds(0);
        LiveHandleCheck::TearDown();
    }

    // A measurement that lasted the given units.
    static QX_PERF_MEASUREMENT Measured(uint64_t units)
    {
        QX_PERF_MEASUREMENT m{};
        // The measurement is returned still running. The Add call ends it, so any further advance
        // of the clock before that call counts as well.
        QXStartPerformanceTuning(&m);
        MetricsStandin_Advance(units);
        return m;
    }

    // Built together with the fixture object, which GoogleTest makes anew for each test, so counts
    // do not carry over.
    std::unique_ptr<CAdapterMetrics> m_tables = std::make_unique<CAdapterMetrics>();
};

TEST_F(Metrics, AnEntryAddsItsMeasurementsAndTheDumpShowsTheAverage)
{
    // The total is 10 + 20 + 31 = 61 over 3 entries, and the average of 20.33 is shown as 20.
    for (uint64_t units : {10, 20, 31}) {
        QX_PERF_MEASUREMENT m = Measured(units);
        m_tables->AddEventTypeMetrics(&m, 3);
    }
    QX_PERF_MEASUREMENT m = Measured(7);
    // The index comes first and the module second: 16 and 5 are dumped as Module[5] Event
    // Metrics[16].
    m_tables->AddModuleEventMetrics(&m, 16, 5);
    m = Measured(4);
    m_tables->AddModuleIntegrationMetrics(&m, 19, 19);

    LogCapture log(2);
    // The call dumps the module tables too, not just the event types. Entries without a count give
    // no line, which leaves three.
    m_tables->DumpEventTypeMetrics();
    const std::vector<CapturedLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, L"[S] System Adapter Event Type Metrics[3] Type:FileIOEventType, C=3, T=61, AT=20\n");
    EXPECT_EQ(lines[0].level, 2u);
    EXPECT_EQ(lines[1].text,
              L"[S] System Adapter Module[5] Event Metrics[16] Type:QX_METRICS_API_PRE, C=1, T=7, AT=7\n");
    EXPECT_EQ(
        lines[2].text,
        L"[S] System Adapter Module[19] Event Metrics[19] Type:QX_METRICS_INTEGRATION_ENCRYPTFILE, C=1, T=4, AT=4\n");
}

TEST_F(Metrics, OutOfRangeIndexesChangeNothingAndEndNoMeasurement)
{
    // The number of end calls must stay the same, which shows that an index is checked before the
    // measurement is ended.
    const uint64_t endsBefore = MetricsStandin_EndCalls();
    QX_PERF_MEASUREMENT m = Measured(5);
    // Each call goes one past a limit: 18 event types, 326 events, 20 integrations and 20 modules.
    // The module calls try a bad module and a bad index in turn.
    m_tables->AddEventTypeMetrics(&m, 18);
    m_tables->AddEventMetrics(&m, 326);
    m_tables->AddIntegrationMetrics(&m, 20);
    m_tables->AddModuleEventMetrics(&m, 0, 20);
    m_tables->AddModuleEventMetrics(&m, 326, 1);
    m_tables->AddModuleIntegrationMetrics(&m, 0, 20);
    m_tables->AddModuleIntegrationMetrics(&m, 20, 1);
    EXPECT_EQ(MetricsStandin_EndCalls(), endsBefore);

    VESK_DataHandleWrapper reply;
    VESKSTATUS status = 0;
    m_tables->DumpAdapterMetrics(reply, &status);
    EXPECT_EQ(ReadExport(reply).size(), 18u);  // the event types only, all empty
}

TEST_F(Metrics, AFailedEndAddsNothing)
{
    QX_PERF_MEASUREMENT m = Measured(5);
    // The measurement was started properly and only its end fails. Without a valid time the count
    // must not go up either, or the average would be wrong.
    MetricsStandin_FailEnds(1);
    m_tables->AddEventTypeMetrics(&m, 0);
    m_tables->AddEventMetrics(&m, 0);
    MetricsStandin_FailEnds(0);

    LogCapture log(1);
    m_tables->DumpEventTypeMetrics();
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Metrics, WithTuningOffNothingIsCountedDumpedOrExported)
{
    MetricsStandin_SetEnabled(0);
    const uint64_t endsBefore = MetricsStandin_EndCalls();
    QX_PERF_MEASUREMENT m = Measured(5);
    m_tables->AddEventTypeMetrics(&m, 1);
    m_tables->AddEventMetrics(&m, 1);
    EXPECT_EQ(MetricsStandin_EndCalls(), endsBefore);

    LogCapture log(1);
    m_tables->DumpEventTypeMetrics();
    VESK_DataHandleWrapper reply;
    // Starts as VESK_OK, so the error expected below must have been written by the call.
    VESKSTATUS status = VESK_OK;
    m_tables->DumpAdapterMetrics(reply, &status);
    EXPECT_EQ(status, VESK_E_INTERFACE_NOT_AVAILABLE);
    EXPECT_TRUE(ReadExport(reply).empty());
    uint32_t count = 0;
    // The count field may be missing or be there with size 0; either way nothing was exported.
    EXPECT_TRUE(Failed(VESK_Msg_GetSizeOf(reply.Handle(), MSG_ITEM_METRICS_ITEM_COUNT, &count)) || count == 0);
    EXPECT_TRUE(log.Lines().empty());

    // Switched on again, the earlier events were never counted.
    MetricsStandin_SetEnabled(1);
    VESK_DataHandleWrapper later;
    m_tables->DumpAdapterMetrics(later, &status);
    for (const ExportedItem& item : ReadExport(later))
        EXPECT_EQ(item.llCount, 0);
}

TEST_F(Metrics, AFreshExportHoldsTheEighteenEventTypes)
{
    VESK_DataHandleWrapper reply;
    VESKSTATUS status = 0;
    LogCapture log(2);
    m_tables->DumpAdapterMetrics(reply, &status);
    EXPECT_EQ(status, VESK_OK);

    const std::vector<ExportedItem> items = ReadExport(reply);
    ASSERT_EQ(items.size(), 18u);
    for (uint32_t i = 0; i < items.size(); ++i) {
        // Event types form table 2, so their ids run from 0x200000 to 0x200011.
        EXPECT_EQ(items[i].uiItemId, 0x200000u + i);
        EXPECT_EQ(items[i].llCount, 0);
    }
    int32_t count = 0;
    // The count is also sent as a field of its own and must agree with the number of items.
    VESK_Msg_GetInt32At(reply.Handle(), MSG_ITEM_METRICS_ITEM_COUNT, 0, &count);
    EXPECT_EQ(count, 18);
    EXPECT_TRUE(log.Contains(L"Event metrics item count: 0x12"));
    // 2097153 is 0x200001, which the line splits into table 2, module 0 and index 1.
    EXPECT_TRUE(log.Contains(L"[S] System Adapter Metrics ID[2097153]T[2]M[0]C[1]: C=0, T=0\n"));
}

TEST_F(Metrics, ExportAfterKnownTrafficCarriesTheCountsInTableOrder)
{
    enum Op { Type, Event, Integration, ModuleEvent, ModuleIntegration };
    // The slot is the module and matters in the module rows alone. The row for module 3 is added
    // last, yet it is exported before those of module 5.
    const struct {
        Op op;
        uint32_t index;
        uint32_t slot;
        uint64_t units;
    } traffic[] = {
        {Type, 0, 0, 3},
        {Type, 0, 0, 4},
        {Event, 26, 0, 10},
        {ModuleEvent, 16, 5, 2},
        {ModuleIntegration, 2, 5, 6},
        {Integration, 1, 0, 1},
        {ModuleEvent, 0, 3, 8},
    };
    for (const auto& t : traffic) {
        QX_PERF_MEASUREMENT m = Measured(t.units);
        switch (t.op) {
            case Type:
                m_tables->AddEventTypeMetrics(&m, t.index);
                break;
            case Event:
                m_tables->AddEventMetrics(&m, t.index);
                break;
            case Integration:
                m_tables->AddIntegrationMetrics(&m, t.index);
                break;
            case ModuleEvent:
                m_tables->AddModuleEventMetrics(&m, t.index, t.slot);
                break;
            case ModuleIntegration:
                m_tables->AddModuleIntegrationMetrics(&m, t.index, t.slot);
                break;
        }
    }

    VESK_DataHandleWrapper reply;
    VESKSTATUS status = 0;
    m_tables->DumpAdapterMetrics(reply, &status);
    const std::vector<ExportedItem> items = ReadExport(reply);
    // All 18 event types are exported, even the empty ones, but from the other tables just the
    // entries with a count. The first two rows share one entry (3 + 4 = 7), and the other five
    // rows make one each.
    ASSERT_EQ(items.size(), 18u + 5u);
    EXPECT_EQ(items[0].llCount, 2);
    EXPECT_EQ(items[0].llTotalTime, 7);
    // An id is the table times 0x100000 plus the module times 0x1000 plus the index: table 3,
    // module 5 and index 16 give 0x305010. Entries without a module have 0 there.
    const std::vector<std::pair<uint32_t, int64_t>> rest = {
        {0x30001A, 10}, {0x400001, 1}, {0x303000, 8}, {0x305010, 2}, {0x405002, 6}};
    for (size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(items[18 + i].uiItemId, rest[i].first) << i;
        EXPECT_EQ(items[18 + i].llTotalTime, rest[i].second) << i;
        EXPECT_EQ(items[18 + i].llCount, 1) << i;
    }
    EXPECT_EQ(MakeMetricsItemId(MetricsTable::Event, 5, 16), 0x305010u);
}

TEST_F(Metrics, AMeasurementEndedTwiceCountsInBothTables)
{
    QX_PERF_MEASUREMENT m = Measured(9);
    m_tables->AddEventMetrics(&m, 0);
    // Ending a measurement leaves its start in place, so the second end measures from the same
    // point: 9 for the event, then 9 + 1 = 10 for the event type.
    MetricsStandin_Advance(1);
    m_tables->AddEventTypeMetrics(&m, 3);

    VESK_DataHandleWrapper reply;
    VESKSTATUS status = 0;
    m_tables->DumpAdapterMetrics(reply, &status);
    const std::vector<ExportedItem> items = ReadExport(reply);
    ASSERT_EQ(items.size(), 19u);
    EXPECT_EQ(items[3].llTotalTime, 10);
    EXPECT_EQ(items[18].uiItemId, 0x300000u);
    EXPECT_EQ(items[18].llTotalTime, 9);
}

TEST_F(Metrics, TheProcessTablesLiveBehindTheStaticOperations)
{
    QX_PERF_MEASUREMENT m = Measured(3);
    QxMetricsSarvock::AddEventMetrics(&m, 325);
    LogCapture log(2);
    QxMetricsSarvock::DumpEventTypeMetrics();
    // The text stops at "C=" because the process's tables outlive this test and may already hold
    // counts. Index 325 is the last valid event.
    EXPECT_TRUE(log.Contains(L"Event Metrics[325] Type:QX_METRICS_FILE_POST_SETREPARSEPOINT, C="));
}

TEST(MetricsNames, KnownNamesKeepTheirIndexesAndEveryAreaItsShare)
{
    const std::map<uint32_t, std::string> known = {
        {0, "QX_METRICS_FILE_PRE_CREATE"},
        {1, "QX_METRICS_FILE_POST_CREATE"},
        {2, "QX_METRICS_FILE_PRE_CLOSE"},
        {3, "QX_METRICS_FILE_POST_CLOSE"},
        {4, "QX_METRICS_REGISTRY_PRE_CREATEKEY"},
        {14, "QX_METRICS_VOLUME_PRE_MOUNT"},
        {16, "QX_METRICS_API_PRE"},
        {17, "QX_METRICS_API_POST"},
        {18, "QX_METRICS_PROCESS_PRE_CREATEPROCESS"},
        {103, "QX_METRICS_EXPLOIT"},
        {104, "QX_METRICS_EXPLOIT_DEP"},
        {321, "QX_METRICS_AMSI_SCRIPT"},
        {325, "QX_METRICS_FILE_POST_SETREPARSEPOINT"},
    };
    for (const auto& [index, name] : known)
        EXPECT_EQ(kEventMetricsNames[index], name) << index;

    std::map<std::string, int> areas;
    std::set<std::string> unique;
    for (const char* name : kEventMetricsNames) {
        const std::string text(name);
        ASSERT_EQ(text.rfind("QX_METRICS_", 0), 0u) << text;
        // 11 is the length of "QX_METRICS_". The assertion above comes first because substr throws
        // if the text is shorter than that.
        const std::string rest = text.substr(11);
        // A name with nothing after its area has no further underscore; find then gives npos and
        // the whole rest is taken, so QX_METRICS_EXPLOIT counts under EXPLOIT.
        ++areas[rest.substr(0, rest.find('_'))];
        EXPECT_TRUE(unique.insert(text).second) << "twice: " << text;
    }
    // The shares add up to 326, the number of event indexes, so a name added, lost or moved to
    // another area shows here.
    const std::map<std::string, int> expected = {{"API", 199},  {"SUSPICIOUS", 38}, {"PROCESS", 32},
                                                 {"FILE", 21},  {"EXPLOIT", 18},    {"REGISTRY", 14},
                                                 {"VOLUME", 2}, {"WMI", 1},         {"AMSI", 1}};
    EXPECT_EQ(areas, expected);
    EXPECT_STREQ(kEventTypeMetricsNames[17], "UnknownEventType");
    EXPECT_STREQ(kIntegrationMetricsNames[0], "QX_METRICS_INTEGRATION_WMISubScription");
}

}  // namespace
