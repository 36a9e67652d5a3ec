// The drivers' status: merged, compared with the stored document, persisted,
// and the version-change reset across a restart.
#include "BlpJson.h"
#include "BlpTestSupport.h"
#include "BlpDriverPlatform.h"

namespace {

class BlpStatusTest : public BlpTest {
protected:
    uint32_t Resets()
    {
        QxStandinBlpState blp{};
        QxStandin_GetBlpState(&blp);
        return blp.uiFailureCountResets;
    }
    bool Merge(BLPManager& manager, std::wstring& document, bool& unchanged, bool reset = true)
    {
        return manager.RetriveDriversStatusFromAllModules(document, unchanged, reset);
    }
};

TEST_F(BlpStatusTest, TwoModulesMergeIntoOneOrderedDocumentThatIsStoredOnce)
{
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("zdorn.sys", "1.0", 0, "RUNNING", 0)}).c_str());
    m_host.oskDocument = StatusDocument({Entry("aosk.sys", "2.0", 0, "RUNNING", 0)});
    auto manager = NewManager();
    std::wstring document;
    bool unchanged = true;
    ASSERT_TRUE(Merge(*manager, document, unchanged));
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(document.find(L"{\"driver\":{\"aosk.sys\":{\"status\":"), 0u);
    EXPECT_LT(document.find(L"aosk.sys"), document.find(L"zdorn.sys"));
    EXPECT_EQ(document.back(), L'\n');
    EXPECT_EQ(StoredValue(L"LastDriversStatus"), document);

    std::wstring again;
    ASSERT_TRUE(Merge(*manager, again, unchanged));
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(again, document);
    EXPECT_TRUE(m_log.Contains(L"All module's status are exactly the same."));
}

TEST_F(BlpStatusTest, NothingUsableMergesNothingAndStoresNothing)
{
    QxStandin_SetDriverStatusDocument(StatusDocument({}).c_str());
    m_host.oskDocument = "{\"status\":[]}";
    auto manager = NewManager();
    std::wstring document = L"untouched";
    bool unchanged = true;
    EXPECT_FALSE(Merge(*manager, document, unchanged));
    EXPECT_EQ(document, L"untouched");
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(StoredValue(L"LastDriversStatus"), L"<missing>");

    Json::Value array;
    std::vector<std::wstring> documents;
    manager->Fast().FastRetriveDriversStatus(documents);
    BLPManager::FastAPI::ConvertDriversStatusToJson(array, documents);
    EXPECT_TRUE(array.isNull());
}

TEST_F(BlpStatusTest, StoredStatusSurvivesARestartAndAVersionChangeWithFailuresResetsAll)
{
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("Dorn.SYS", "1.0", 2, "RUNNING", 0)}).c_str());
    {
        auto first = NewManager(L"QXDORN");
        std::wstring document;
        bool unchanged = false;
        ASSERT_TRUE(Merge(*first, document, unchanged));
        EXPECT_EQ(Resets(), 0u) << "the first merge has nothing to compare with";
    }

    // After a restart: same driver, new version, still failing.
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("Dorn.SYS", "1.1", 2, "RUNNING", 0)}).c_str());
    auto restarted = NewManager(L"QXDORN");
    EXPECT_NE(restarted->LastDriversStatus().find(L"\"1.0\""), std::wstring::npos);
    std::wstring document;
    bool unchanged = true;
    ASSERT_TRUE(Merge(*restarted, document, unchanged));
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(Resets(), 1u) << "a driver named in capitals is still the same driver";
    EXPECT_TRUE(m_log.Contains(L"Driver version: 1.0 vs 1.1"));

    // A changed version without failures resets nothing; nor does a merge without the reset.
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("Dorn.SYS", "1.2", 0, "RUNNING", 0)}).c_str());
    ASSERT_TRUE(Merge(*restarted, document, unchanged));
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("Dorn.SYS", "1.3", 4, "RUNNING", 0)}).c_str());
    ASSERT_TRUE(Merge(*restarted, document, unchanged, false));
    EXPECT_EQ(Resets(), 1u);
}

TEST_F(BlpStatusTest, StoredDocumentsOfAnyShapeThrowNothing)
{
    const std::wstring current = L"{\"driver\":{\"a\":{\"status\":{\"driver_version\":\"1\"}}}}\n";
    const std::wstring shapes[] = {
        L"",
        L"garbage",
        L"[]",
        L"{\"driver\":[]}",
        L"{\"driver\":{\"a\":[]}}",
        L"{\"driver\":{\"a\":{\"status\":3}}}",
        L"{\"driver\":{\"a\":{\"status\":{\"driver_version\":5}}}}",
        L"{\"driver\":\"x\"}",
    };
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("a", "2", 3, "RUNNING", 0)}).c_str());
    auto manager = NewManager(L"QXDORN");
    std::wstring document;
    bool unchanged = false;
    ASSERT_TRUE(Merge(*manager, document, unchanged));
    for (const std::wstring& stored : shapes) {
        EXPECT_NO_THROW(EXPECT_TRUE(manager->GetDriversWithChangedVersion(stored, current).empty()));
        EXPECT_NO_THROW(EXPECT_TRUE(manager->GetDriversWithChangedVersion(current, stored).empty()));
    }
    EXPECT_EQ(Resets(), 0u);
}

// A module's answer that names no driver is passed over: its last status stands.
TEST_F(BlpStatusTest, AnAnswerWithoutADriverNameLeavesTheModulesLastStatus)
{
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("dorn.sys", "1", 2, "RUNNING", 0)}).c_str());
    auto manager = NewManager();
    std::wstring document;
    bool unchanged = false;
    ASSERT_TRUE(Merge(*manager, document, unchanged));

    QxStandin_SetDriverStatusDocument("{\"status\":[]}");
    Merge(*manager, document, unchanged);
    EXPECT_TRUE(m_log.Contains(L"RetriveDriversStatus: wstrJson is empty or doesn't contain driver name key: QXDORN"));
    const uint32_t before = Resets();
    manager->ResetFailureCountForRunningModules();
    EXPECT_EQ(Resets() - before, 1u) << "the failures last reported still stand";

    std::vector<std::wstring> documents;
    manager->Fast().FastRetriveDriversStatus(documents);
    EXPECT_TRUE(documents.empty());
}

TEST_F(BlpStatusTest, RunningModulesWithFailuresAreResetOthersAreSkipped)
{
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("dorn.sys", "1", 2, "RUNNING", 0)}).c_str());
    m_host.oskDocument = StatusDocument({Entry("osk.sys", "1", 2, "STOPPED", 1)});
    auto manager = NewManager();
    manager->ResetFailureCountForRunningModules();
    EXPECT_TRUE(
        m_log.Contains(L"BLPManager::ResetFailureCountForRunningModules: QXDORN hasn't retrived drivers "
                       L"status yet."));
    std::wstring document;
    bool unchanged = false;
    ASSERT_TRUE(Merge(*manager, document, unchanged));
    m_host.oskCalls.clear();
    manager->ResetFailureCountForRunningModules();
    EXPECT_EQ(Resets(), 1u);
    EXPECT_TRUE(m_host.oskCalls.empty());
    EXPECT_TRUE(m_log.Contains(L"QXOSK has drivers stopped by ravelock. Skip reset."));
}

TEST_F(BlpStatusTest, StartUpEndsUnavailableWhenThePreventionStoppedTheDriver)
{
    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("qxdorn.sys", "1", 3, "STOPPED", 1)}).c_str());
    QxStandin_SetFailure("InitializeEx", 0xE0000001, 0xFFFFFFFF);
    CBlpDriverPlatform platform;
    VESKSTATUS status = 0;
    CBraskSysEvtHelper helper(&status, CBraskHelper::OwnModuleDir(), &platform);
    EXPECT_EQ(helper.Initialize(), VESK_OK);
    EXPECT_TRUE(helper.IsDriverUnavailable());
    EXPECT_EQ(helper.RCMStatus(), VESK_E_DRIVER_STOP_MODE);
    EXPECT_TRUE(m_log.Contains(L"Dorn is in BSOD loop prevention!"));
    EXPECT_NE(StoredValue(L"LastDriversStatus").find(L"qxdorn.sys"), std::wstring::npos);

    QxStandin_SetDriverStatusDocument(StatusDocument({Entry("qxdorn.sys", "1", 3, "STOPPED", 2)}).c_str());
    CBraskSysEvtHelper other(&status, CBraskHelper::OwnModuleDir(), &platform);
    EXPECT_NE(other.Initialize(), VESK_OK) << "a driver stopped for another reason is a failed start-up";
}

}  // namespace
