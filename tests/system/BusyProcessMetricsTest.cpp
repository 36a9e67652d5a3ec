// Known traffic through the shipped library: the busiest processes and the
// event metrics count what the driver sent, in their queries and in the
// shut-down's dumps.
#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <string>

#include "CommonPluginInterface.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "LogCapture.h"
#include "MetricsExport.h"
#include "MetricsStandin.h"
#include "SystemFixture.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsgItems.h"

namespace {

// Traffic from this pid raises the metrics but must stay out of the busiest-process list, which is
// why the list below holds one process although two send events.
constexpr uint32_t kNoSuchProcess = 7100;  // no image path: counted by the metrics only
constexpr uint32_t kFilePreCreate = 0;     // internal event id of a file open
constexpr uint32_t kFileType = 3;          // event-type rows
constexpr uint32_t kRegistryType = 2;

class BusyProcessMetrics : public testing::Test {
protected:
    void SetUp() override
    {
        // Switched on before the plug-in starts and off after it has stopped, so the metrics are
        // enabled for the plug-in's whole life.
        MetricsStandin_SetEnabled(1);
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin);
        ASSERT_TRUE(failure.empty()) << std::string(failure.begin(), failure.end());
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override
    {
        // The test stops the plug-in itself, so this is then a second stop and must be harmless.
        StopDemoPlugin(plugin);
        MetricsStandin_SetEnabled(0);
    }
    void Send(uint32_t pid, const wchar_t* operation, const wchar_t* target, bool blocking)
    {
        QxStandinEvent event = MakeDemoEvent({L"", pid, operation, target, blocking, L""});
        event.report.ulProcessId = pid;
        QxStandinOutcome outcome{};
        // Waiting for the release sends the traffic one event at a time. A fatal failure here only
        // returns from Send; the test goes on.
        ASSERT_TRUE(QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, 10000, &outcome));
    }
    std::map<uint32_t, ExportedItem> ExportMetrics()
    {
        CommandRecord record{};
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(plugin.pfCallFunc(object, CMD_GET_ADAPTER_METRICS, nullptr, &record), VESK_OK);
        // Wrap the reply before destroying the record's handle: everything after this line reads
        // it through the wrapper.
        VESK_DataHandleWrapper reply(&record.hReply);
        VESK_Msg_DestroyDataHandle(&record.hReply);
        return ExportById(reply);
    }

    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

}  // namespace

TEST_F(BusyProcessMetrics, KnownTrafficIsCountedInTheTopListTheMetricsExportAndTheShutdownDumps)
{
    // The counters need not start at zero, so the metrics are judged by their growth from this
    // snapshot.
    const auto before = ExportMetrics();
    const uint32_t self = GetCurrentProcessId();
    // Three opens and one registry write make four events for this process. The two opens of the
    // other pid bring the file total to 3 + 2 = 5.
    for (int i = 0; i < 3; ++i)
        Send(self, L"open", L"C:\\Users\\ana\\report.docx", true);
    Send(self, L"set value", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Contoso", false);
    for (int i = 0; i < 2; ++i)
        Send(kNoSuchProcess, L"open", L"C:\\Users\\ana\\notes.txt", true);

    // Function 0x210000: this program, under its lower-cased path, with its four events.
    CommandRecord record{};
    ASSERT_EQ(plugin.pfCallFunc(object, CMD_GET_TOP_BUSY_PROCESSES, nullptr, &record), VESK_OK);
    EXPECT_EQ(record.uiReplyNameId, MSG_NAME_POOL_QUERY_REPLY);
    VESK_DataHandleWrapper reply(&record.hReply);
    VESK_Msg_DestroyDataHandle(&record.hReply);
    uint32_t processes = 0;
    std::wstring path;
    uint64_t events = 0;
    uint32_t size = 0;
    EXPECT_EQ(reply.GetUInt32At(MSG_ITEM_TOP_BUSY_PROCESS_COUNT, &processes), VESK_OK);
    EXPECT_EQ(processes, 1u);
    EXPECT_EQ(reply.GetWStringAt(MSG_ITEM_TOP_BUSY_PROCESS_PATH, path), VESK_OK);
    EXPECT_TRUE(path.ends_with(L"\\test_system.exe")) << std::string(path.begin(), path.end());
    for (const wchar_t c : path)
        EXPECT_FALSE(c >= L'A' && c <= L'Z') << std::string(path.begin(), path.end());
    // The status is not checked: a failed read leaves the zero in place, and the comparison with 4
    // catches it.
    VESK_Msg_GetBinaryAt(reply.Handle(), MSG_ITEM_PROTECTED_LENGTH, 0, &events, sizeof events, &size);
    EXPECT_EQ(events, 4u);
    VESK_DataHandleWrapper types;
    ASSERT_EQ(reply.ReadDataAt(MSG_ITEM_REGISTRATION_ARRAY, types), VESK_OK);
    uint32_t typeCount = 0;
    types.GetUInt32At(MSG_ITEM_METRICS_ITEM_COUNT, &typeCount);
    std::map<uint32_t, uint64_t> perType;
    for (uint32_t i = 0; i < typeCount; ++i) {
        uint32_t notifyId = 0;
        uint64_t count = 0;
        VESK_Msg_GetUInt32At(types.Handle(), MSG_ITEM_METRICS_ITEM_ID, i, &notifyId);
        VESK_Msg_GetBinaryAt(types.Handle(), MSG_ITEM_METRICS_COUNT, i, &count, sizeof count, &size);
        perType[notifyId] = count;
    }
    // Comparing whole maps also rejects an event type that was never sent. The two counts add up
    // to the process's four events.
    EXPECT_EQ(perType, (std::map<uint32_t, uint64_t>{{NOTIFY_ID_EVENT_FILEIO, 3}, {NOTIFY_ID_EVENT_REGISTRY, 1}}));

    // Function 0x21800002: every request by its type, the delivered ones by their event.
    const auto after = ExportMetrics();
    // Yields how far one counter has moved between the two exports.
    const auto grown = [&](MetricsTable table, uint32_t column) {
        return Growth(before, after, MakeMetricsItemId(table, 0, column)).first;
    };
    EXPECT_EQ(grown(MetricsTable::EventType, kFileType), 5);
    EXPECT_EQ(grown(MetricsTable::EventType, kRegistryType), 1);
    EXPECT_EQ(grown(MetricsTable::Event, kFilePreCreate), 5);

    // The shut-down writes the list before it clears it, and the metrics as they stand.
    const LogCapture log(1);
    StopDemoPlugin(plugin);
    EXPECT_TRUE(log.Contains(L"Dump Top 0x1 busy processes:"));
    EXPECT_TRUE(log.Contains(L" Name                  = " + path));
    // The dump writes its numbers in hexadecimal, unlike the metrics line below, which has a
    // decimal count.
    EXPECT_TRUE(log.Contains(L" Event count           = 0x4"));
    // The dump shows the total and not the growth, so the count comes from the last export. That
    // works because nothing is sent between the export and the stop.
    const ExportedItem files = after.at(MakeMetricsItemId(MetricsTable::EventType, 0, kFileType));
    EXPECT_TRUE(log.Contains(L"Type:FileIOEventType, C=" + std::to_wstring(files.llCount) + L","));
}
