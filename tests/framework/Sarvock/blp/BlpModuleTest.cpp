// The module side: which documents are valid, what the parsed data holds, and
// how settings are normalised and sent.
#include "BlpJson.h"
#include "BlpTestSupport.h"

namespace {

std::wstring W(const std::string& text)
{
    return blp_json::ToWide(text);
}

TEST(BlpModuleDocuments, ValidityFollowsTheDocumentsShape)
{
    const std::pair<std::string, bool> cases[] = {
        {StatusDocument({}), true},
        {"{\"status\":null}", true},
        {StatusDocument({Entry("a.sys", "1.0", 0, "RUNNING", 0)}), true},
        {"{\"status\":[{\"driver_name\":\"a\",\"driver_version\":\"1\",\"fail_count\":true,"
         "\"driver_service_status\":\"RUNNING\"}]}",
         true},
        {"{\"status\":{}}", false},
        {"{\"other\":[]}", false},
        {"[]", false},
        {"\"status\"", false},
        {"not json", false},
        {"{\"status\":[{\"driver_name\":\"a\",\"driver_version\":\"1\",\"fail_count\":\"3\","
         "\"driver_service_status\":\"RUNNING\"}]}",
         false},
        {"{\"status\":[1]}", false},
        {"{\"status\":[{\"driver_name\":7,\"driver_version\":\"1\",\"fail_count\":0,"
         "\"driver_service_status\":\"RUNNING\"}]}",
         false},
    };
    LogCapture log(1);
    for (const auto& [document, valid] : cases)
        EXPECT_EQ(BLPModule::IsValidDriverStatusJson(W(document)), valid) << document;
}

TEST(BlpModuleDocuments, ParsedDataCountsFailuresAndStopsByThePreventionOnly)
{
    LogCapture log(1);
    const std::string document = StatusDocument({
        Entry("Failing.SYS", "1.0", 1, "RUNNING", 0),
        Entry("stopped.sys", "1.0", 0, "sToPpEd", 1),
        Entry("otherstop.sys", "1.0", 0, "STOPPED", 2),
        Entry("running1.sys", "1.0", -1, "RUNNING", 1),
        "{\"driver_name\":\"nostop.sys\",\"driver_version\":\"1\",\"fail_count\":5,\"driver_service_status\":\"X\"}",
        "{\"driver_name\":\"textstop.sys\",\"driver_version\":\"1\",\"fail_count\":5,"
        "\"driver_service_status\":\"STOPPED\",\"stop_code\":\"1\"}",
        "{\"driver_name\":\"huge.sys\",\"driver_version\":\"1\",\"fail_count\":4294967296,"
        "\"driver_service_status\":\"STOPPED\",\"stop_code\":1}",
        "{\"z\":1,\"driver_name\":\"Order.sys\",\"driver_version\":\"2\",\"fail_count\":0,"
        "\"driver_service_status\":\"RUNNING\",\"stop_code\":0}",
    });
    const DriverStatusData data = BLPModule::ParseDriverStatusToData(W(document));
    EXPECT_EQ(data.vecDriverNames, (std::vector<std::wstring>{L"failing.sys", L"stopped.sys", L"otherstop.sys",
                                                              L"running1.sys", L"order.sys"}));
    EXPECT_EQ(data.setFailedDriverNames, std::unordered_set<std::wstring>{L"failing.sys"});
    EXPECT_EQ(data.setStoppedDriverNames, std::unordered_set<std::wstring>{L"stopped.sys"});
    ASSERT_EQ(data.vecDriverStatusJson.size(), 5u);
    EXPECT_EQ(data.vecDriverStatusJson[4],
              L"{\"driver_name\":\"Order.sys\",\"driver_service_status\":\"RUNNING\","
              L"\"driver_version\":\"2\",\"fail_count\":0,\"stop_code\":0,\"z\":1}\n");
    EXPECT_EQ(log.Count(L"Invalid driver status json"), 3u);
    EXPECT_EQ(data.wstrJson, W(document));
}

// A count may come as a boolean or a real number: read as the signed integer it stands for.
TEST(BlpModuleDocuments, BooleanAndRealCountsAreReadAsIntegers)
{
    const struct {
        const char* failCount;
        const char* stopCode;
        bool failed;
        bool stopped;
    } cases[] = {
        {"true", "true", true, true}, {"false", "false", false, false}, {"1.5", "1.0", true, true},
        {"0.5", "2.0", false, false}, {"-3.0", "1", false, true},
    };
    LogCapture log(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failCount) + " " + c.stopCode);
        const std::string document = std::string("{\"status\":[{\"driver_name\":\"d.sys\",\"driver_version\":\"1\",") +
                                     "\"fail_count\":" + c.failCount + ",\"driver_service_status\":\"STOPPED\"," +
                                     "\"stop_code\":" + c.stopCode + "}]}";
        const DriverStatusData data = BLPModule::ParseDriverStatusToData(W(document));
        EXPECT_EQ(data.vecDriverNames, std::vector<std::wstring>{L"d.sys"});
        EXPECT_EQ(data.setFailedDriverNames.count(L"d.sys"), c.failed ? 1u : 0u);
        EXPECT_EQ(data.setStoppedDriverNames.count(L"d.sys"), c.stopped ? 1u : 0u);
    }
}

TEST(BlpModuleDocuments, AnalysisKeepsTheLastValidDocument)
{
    LogCapture log(1);
    BLPModuleQXDORN module;
    const std::wstring first = W(StatusDocument({Entry("a.sys", "1", 2, "RUNNING", 0)}));
    std::vector<std::wstring> entries;
    ASSERT_TRUE(module.AnalyzeDriverStatus(first, entries));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_TRUE(module.IsDriverHaveFailureCount({L"A.SYS"}));
    EXPECT_FALSE(module.IsDriverStoppedByBLP({L"a.sys"}));

    entries.clear();
    ASSERT_TRUE(module.AnalyzeDriverStatus(first, entries));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_TRUE(log.Contains(L"QXDORN: No change in driver status"));

    EXPECT_FALSE(module.AnalyzeDriverStatus(L"{\"status\":{}}", entries));
    EXPECT_TRUE(module.IsDriverHaveFailureCount({L"a.sys"})) << "an invalid document keeps the last valid data";

    ASSERT_TRUE(module.AnalyzeDriverStatus(W(StatusDocument({})), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(module.IsDriverHaveFailureCount({L"a.sys"}));
}

class BlpModuleSettingsTest : public BlpTest {};

TEST_F(BlpModuleSettingsTest, SettingsAreNormalisedBeforeTheyAreSent)
{
    struct Case {
        uint32_t blp, module, threshold, seconds;
        uint32_t sentEnable, sentThreshold, sentSeconds;
    };
    const Case cases[] = {
        {1, 1, 0, 10, 1, 1, 300},
        {1, 1, 1000, 100000, 1, 255, 86400},
        {1, 0, 3, 600, 0, 3, 600},
        // Both sides of each bound: 1..255 and 300..86400.
        {1, 1, 254, 299, 1, 254, 300},
        {1, 1, 256, 300, 1, 255, 300},
        {1, 1, 1, 301, 1, 1, 301},
        {1, 1, 2, 86399, 1, 2, 86399},
        {1, 1, 2, 86401, 1, 2, 86400},
        {7, 9, 255, 86400, 1, 255, 86400},  // the last: read back below
    };
    auto manager = NewManager(L"QXDORN;QXOSK");
    for (const Case& c : cases) {
        BLPModuleSettings settings;
        settings.uiBlpSwitch = c.blp;
        settings.uiModuleSwitch = c.module;
        settings.Threshold = c.threshold;
        settings.AutoResetSeconds = c.seconds;
        settings.wstrModuleName = BLP_MODULE_QXDORN;
        manager->SetSettingForModule(settings);
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        EXPECT_EQ(blp.uiEnable, c.sentEnable);
        EXPECT_EQ(blp.uiThreshold, c.sentThreshold);
        EXPECT_EQ(blp.uiSeconds, c.sentSeconds);

        m_host.oskCalls.clear();
        settings.wstrModuleName = BLP_MODULE_QXOSK;
        manager->SetSettingForModule(settings);
        EXPECT_EQ(m_host.oskCalls,
                  (std::vector<std::pair<uint32_t, uint32_t>>{
                      {0x24400010, c.sentEnable}, {0x2440000F, c.sentThreshold}, {0x24400011, c.sentSeconds}}));
    }
    BLPModuleSettings stored;
    stored.wstrModuleName = BLP_MODULE_QXOSK;
    ASSERT_TRUE(manager->GetSettingFromModule(stored));
    EXPECT_EQ(stored.Threshold, 255u);
}

TEST_F(BlpModuleSettingsTest, HookingComponentDocumentIsReadWithinItsBuffer)
{
    auto manager = NewManager(L"QXOSK");
    m_host.oskDocument = StatusDocument({Entry("osk.sys", "1", 0, "RUNNING", 0)});
    std::vector<std::wstring> documents;
    manager->Fast().FastRetriveDriversStatus(documents);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], W(m_host.oskDocument));

    m_host.oskAvailable = false;
    documents.clear();
    manager->Fast().FastRetriveDriversStatus(documents);
    EXPECT_TRUE(documents.empty());
    EXPECT_TRUE(m_log.Contains(L"BLPModuleQXOSK::RetriveDriverStatus ID_INTERFACE_QXOSK_ADAPTER is not ready."));
}

}  // namespace
