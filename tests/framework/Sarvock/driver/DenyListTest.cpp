// The deny list, the extended send configuration, the event check and the
// pass-through driver commands.
#include <functional>

#include "DriverTestSupport.h"

namespace {

class DriverDenyList : public DriverHelperTest {
protected:
    EVENT_REPORT FileEvent(const wchar_t* path, uint32_t accessType = 20)
    {
        EVENT_REPORT report{};
        report.ulEventType = 8;
        report.file.path = path;
        report.file.ulAccessType = accessType;
        return report;
    }
};

TEST_F(DriverDenyList, LocalCopyAndDriverListChangeIndependently)
{
    const wchar_t* path = L"C:\\Bad\\tool.exe";
    const DenyListRequest both{1, 1, path};
    const DenyListRequest localOnly{0, 1, path};
    const DenyListRequest driverOnly{1, 0, path};
    const DenyListRequest neither{0, 0, path};
    const EVENT_REPORT event = FileEvent(path);

    EXPECT_EQ(Helper().AddDenyListEntry(&neither), VESK_OK);
    EXPECT_FALSE(Helper().IsInDenyList(&event));
    EXPECT_EQ(QxStandin_DenyListSize(), 0u);

    EXPECT_EQ(Helper().AddDenyListEntry(&both), VESK_OK);
    EXPECT_EQ(Helper().AddDenyListEntry(&both), VESK_OK);
    EXPECT_TRUE(Helper().IsInDenyList(&event));
    EXPECT_TRUE(QxStandin_DenyListContains(path));

    EXPECT_EQ(Helper().RemoveDenyListEntry(&localOnly), VESK_OK);
    EXPECT_FALSE(Helper().IsInDenyList(&event)) << "one local copy only, so one removal clears it";
    EXPECT_TRUE(QxStandin_DenyListContains(path));
    EXPECT_EQ(Helper().RemoveDenyListEntry(&localOnly), VESK_OK) << "a missing path is no error";

    EXPECT_EQ(Helper().AddDenyListEntry(&localOnly), VESK_OK);
    const DenyListRequest clearDriver{1, 0, nullptr};
    EXPECT_EQ(Helper().ClearDenyListEntries(&clearDriver), VESK_OK);
    EXPECT_EQ(QxStandin_DenyListSize(), 0u);
    EXPECT_TRUE(Helper().IsInDenyList(&event));
    const DenyListRequest clearLocal{0, 1, nullptr};
    EXPECT_EQ(Helper().ClearDenyListEntries(&clearLocal), VESK_OK);
    EXPECT_FALSE(Helper().IsInDenyList(&event));

    EXPECT_EQ(Helper().RemoveDenyListEntry(&driverOnly), VESK_OK);
    QxStandinDeviceConfig sent{};
    ASSERT_TRUE(QxStandin_GetDeviceConfig(QxStandin_DeviceConfigCount() - 1, &sent));
    EXPECT_EQ(sent.uiId, DEVICE_CONFIG_DENY_LIST_REMOVE);
    EXPECT_STREQ(sent.wszText, path);
}

// The ids the driver knows the three changes by, and what each carries.
TEST_F(DriverDenyList, EachChangeReachesTheDriverUnderItsOwnId)
{
    const wchar_t* path = L"C:\\Bad\\tool.exe";
    const DenyListRequest driverOnly{1, 0, path};
    const struct {
        const char* name;
        std::function<VESKSTATUS()> send;
        uint32_t id;
        bool hasData;
    } cases[] = {
        {"add", [&] { return Helper().AddDenyListEntry(&driverOnly); }, 0x12220008, true},
        {"remove", [&] { return Helper().RemoveDenyListEntry(&driverOnly); }, 0x12220009, true},
        {"clear", [&] { return Helper().ClearDenyListEntries(&driverOnly); }, 0x1222000A, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.send(), VESK_OK);
        QxStandinDeviceConfig sent{};
        ASSERT_TRUE(QxStandin_GetDeviceConfig(QxStandin_DeviceConfigCount() - 1, &sent));
        EXPECT_EQ(sent.uiId, c.id);
        EXPECT_EQ(sent.bHasData != 0, c.hasData);
        if (c.hasData)
            EXPECT_STREQ(sent.wszText, path);
    }
}

TEST_F(DriverDenyList, RequestsWithoutEntryAreRefusedAndDriverFailuresKeepTheLocalChange)
{
    const DenyListRequest noEntry{1, 1, nullptr};
    EXPECT_EQ(Helper().AddDenyListEntry(nullptr), VESK_E_INVALID_ARG);
    EXPECT_EQ(Helper().AddDenyListEntry(&noEntry), VESK_E_INVALID_ARG);
    EXPECT_EQ(Helper().RemoveDenyListEntry(&noEntry), VESK_E_INVALID_ARG);
    EXPECT_EQ(Helper().ClearDenyListEntries(nullptr), VESK_E_INVALID_ARG);

    const DenyListRequest both{1, 1, L"C:\\a"};
    QxStandin_SetFailure("SetConfigToDevice", 0xE0000001, 1);
    EXPECT_EQ(Helper().AddDenyListEntry(&both), VESK_E_HELPER_CALL_FAILED);
    const EVENT_REPORT event = FileEvent(L"C:\\a");
    EXPECT_TRUE(Helper().IsInDenyList(&event));
}

TEST_F(DriverDenyList, OnlyFileEventsOfTheDenyOperationWithAPathAreLookedUpExactly)
{
    const DenyListRequest add{0, 1, L"C:\\Bad\\Tool.exe"};
    Helper().AddDenyListEntry(&add);

    EVENT_REPORT process{};
    process.ulEventType = 1;
    const EVENT_REPORT otherOperation = FileEvent(L"C:\\Bad\\Tool.exe", 1);
    const EVENT_REPORT noPath = FileEvent(nullptr);
    m_log.Clear();
    EXPECT_FALSE(Helper().IsInDenyList(nullptr));
    EXPECT_FALSE(Helper().IsInDenyList(&process));
    EXPECT_FALSE(Helper().IsInDenyList(&otherOperation));
    EXPECT_FALSE(Helper().IsInDenyList(&noPath));
    EXPECT_FALSE(m_log.Contains(L"[IsInDenyList]")) << "no search for events the list does not answer for";

    const EVENT_REPORT otherCase = FileEvent(L"c:\\bad\\tool.exe");
    const EVENT_REPORT exact = FileEvent(L"C:\\Bad\\Tool.exe");
    EXPECT_FALSE(Helper().IsInDenyList(&otherCase));
    EXPECT_TRUE(Helper().IsInDenyList(&exact));
    EXPECT_TRUE(m_log.Contains(L"[IsInDenyList] Start to search list..."));
    EXPECT_TRUE(m_log.Contains(L"Hit deny list: C:\\Bad\\Tool.exe"));
}

TEST_F(DriverDenyList, SendConfig2PassesTheRecordAndItsSize)
{
    const VESK_SysEventInfoEx config{337, 1, 4, 0, 0x10, 0x20};
    EXPECT_EQ(Helper().SetEventSendConfig2(&config), VESK_OK);
    VESK_SysEventInfoEx sent{};
    uint32_t size = 0;
    ASSERT_TRUE(QxStandin_GetSendConfig2(0, &sent, &size));
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(sent.uiId, 337u);
    EXPECT_EQ(sent.ullSpecialFilter, 0x20u);

    QxStandin_SetFailure("SetEventSendConfig2", 0xE0000031, 1);
    EXPECT_EQ(Helper().SetEventSendConfig2(&config), VESK_E_HELPER_CALL_FAILED);
    EXPECT_TRUE(
        m_log.Contains(L"m_pfBraskHelperSetEventSendConfig2 failed! status = 0xe0000031 asStatus = 0xe0030055"));
}

TEST_F(DriverDenyList, CheckEventValidAcceptsOnlyPlainSuccess)
{
    static CBraskSysEvtHelper* helper = nullptr;
    helper = &Helper();
    static VESKSTATUS results[3];
    ASSERT_EQ(Helper().RegisterCallback(+[](uint32_t, EVENT_REPORT* report) {
        results[0] = helper->CheckEventValid(report);
        QxStandin_SetEventValidStatus(0x60000001);
        results[1] = helper->CheckEventValid(report);
        QxStandin_SetEventValidStatus(0xE0000001);
        results[2] = helper->CheckEventValid(report);
        helper->ReleaseEventReport(report);
        return true;
    }),
              VESK_OK);
    ASSERT_EQ(Helper().StartExecute(), VESK_OK);
    QxStandinEvent event{};
    event.report.ulEventType = 8;
    const uint64_t id = QxStandin_InjectEvent(&event);
    ASSERT_TRUE(QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED | QXSTANDIN_WAIT_CALLBACK, 5000, nullptr));
    EXPECT_EQ(results[0], VESK_OK);
    EXPECT_EQ(results[1], VESK_E_EVENT_INVALID);
    EXPECT_EQ(results[2], VESK_E_EVENT_INVALID);
    EXPECT_TRUE(m_log.Contains(L"m_pfBraskHelperCheckEventValid failed! status = 0x60000001"));
    Helper().StopExecute();

    Helper().ClearFunctionTable();
    EVENT_REPORT unused{};
    EXPECT_EQ(Helper().CheckEventValid(&unused), VESK_E_HELPER_CHECK_UNAVAILABLE);
}

TEST_F(DriverDenyList, PassThroughCommandGivesBothStatuses)
{
    uint8_t input[4] = {1, 2, 3, 4};
    uint64_t outputSize = 0;
    const SysEvtCommand command{0x77, 0, input, sizeof input, nullptr, &outputSize};
    uint32_t driverStatus = 0xDEAD;

    EXPECT_EQ(Helper().ExecuteCommand(nullptr, &driverStatus), VESK_E_INVALID_ARG);
    EXPECT_TRUE(m_log.Contains(L"Input is nullptr"));

    EXPECT_EQ(Helper().ExecuteCommand(&command, &driverStatus), VESK_OK);
    EXPECT_EQ(driverStatus, QXCE_OK);
    uint32_t code = 0;
    uint64_t size = 0;
    uint8_t seen[4] = {};
    QxStandin_GetLastCommand(&code, &size, seen, sizeof seen);
    EXPECT_EQ(code, 0x77u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(seen[3], 4u);
    EXPECT_TRUE(m_log.Contains(L"pCommand->Command = 0x77, "));

    QxStandin_SetFailure("ExecuteCommand:119", 0xE0000031, 1);
    EXPECT_EQ(Helper().ExecuteCommand(&command, &driverStatus), VESK_E_DRIVER_STOP_MODE);
    EXPECT_EQ(driverStatus, 0xE0000031u);
    EXPECT_TRUE(m_log.Contains(L"m_pfBraskHelperExecuteCommand failed! status = 0xe0000031, asRet = 0xe0030055, "));
    bool unnamed = false;
    for (const CapturedLine& line : m_log.Lines())
        unnamed = unnamed || (line.text.find(L"pCommand->Command") != std::wstring::npos && line.module.empty());
    EXPECT_TRUE(unnamed) << "the pass-through lines carry no module name";

    driverStatus = 0xDEAD;
    Helper().m_bDriverUnavailable = true;
    EXPECT_EQ(Helper().ExecuteCommand(&command, &driverStatus), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(driverStatus, 0xDEADu);
}

}  // namespace
