// Commands answered by the pool, the metrics, the crash-loop prevention and
// the AMSI provider's helper, with the replies they put into the command record.
#include <vector>

#include "AdapterFixture.h"
#include "DataHandleWrapper.h"
#include "LogCapture.h"
#include "MetricsStandin.h"
#include "VeskFunctionIds.h"

namespace {

class ServiceCommandsTest : public AdapterFixture {
protected:
    void TearDown() override
    {
        VESK_Msg_DestroyDataHandle(&record.hReply);
        AdapterFixture::TearDown();
    }

    std::wstring ReplyText(uint32_t nameId)
    {
        VESK_DataHandleWrapper reply(&record.hReply);
        std::wstring text;
        reply.GetWStringAt(nameId, text);
        return text;
    }

    CommandRecord record{};
    FakeBlp blp{journal};
};

TEST_F(ServiceCommandsTest, CommandsWithoutTheirBufferAreRefusedAndLogged)
{
    LogCapture log;
    struct Case {
        uint32_t uiId;
        const wchar_t* pwszLine;
    };
    for (const Case c : {Case{CMD_GET_TOP_BUSY_PROCESSES, L"Output buffer is empty for top-n busy process!"},
                         Case{CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT, L"Output buffer is empty for exclusion count!"},
                         Case{CMD_GET_ADAPTER_METRICS, L"Output buffer is empty for metrics data!"},
                         Case{CMD_GET_BLP_DRIVERS_STATUS, L"Output buffer is empty for BLP metrics data!"},
                         Case{CMD_GET_BLP_DRIVERS_STATUS_FAST, L"Output buffer is empty for BLP metrics data!"},
                         Case{CMD_SET_AMSI_EXCLUDE_APPNAME, L"Input buffer is empty for set amsi exclude mask!"}}) {
        EXPECT_EQ(Call(NOTIFY_ID_ACCEPTED_2013), VESK_OK);
        EXPECT_EQ(Call(c.uiId), VESK_E_INVALID_ARG) << std::hex << c.uiId;
        EXPECT_EQ(iface.StatusWord(), VESK_E_INVALID_ARG);
        std::vector<uint32_t> levels;
        for (const CapturedLine& line : log.Lines())
            if (line.text == c.pwszLine)
                levels.push_back(line.level);
        EXPECT_EQ(levels, std::vector<uint32_t>{5}) << std::hex << c.uiId;
        log.Clear();
    }
}

TEST_F(ServiceCommandsTest, PoolQueriesNeedThePoolFacade)
{
    EXPECT_EQ(Call(CMD_GET_TOP_BUSY_PROCESSES, nullptr, &record), VESK_E_NO_POOL_FACADE);
    EXPECT_EQ(Call(CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT, nullptr, &record), VESK_E_NO_POOL_FACADE);
    EXPECT_EQ(Call(CMD_IS_NON_MSI_INSTALLER_CANDIDATE), VESK_E_NO_POOL_FACADE);  // unchanged

    Build();
    EXPECT_EQ(Call(CMD_GET_TOP_BUSY_PROCESSES, nullptr, &record), VESK_OK);
    EXPECT_EQ(Call(CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT, nullptr, &record), VESK_OK);
    EXPECT_EQ(journal.Count("top busy") + journal.Count("exclusion count"), 2u);
    // The installer question's status is the facade's.
    uint8_t candidate = 0;
    const NonMsiInstallerCandidateRequest request{7, 0, L"c:\\setup.exe"};
    EXPECT_EQ(
        Call(CMD_IS_NON_MSI_INSTALLER_CANDIDATE, const_cast<NonMsiInstallerCandidateRequest*>(&request), &candidate),
        VESK_OK);
    EXPECT_EQ(candidate, 1);
}

TEST_F(ServiceCommandsTest, AmsiExclusionNeedsTheHelper)
{
    CommandRecord in{};
    EXPECT_EQ(Call(CMD_SET_AMSI_EXCLUDE_APPNAME, &in), VESK_E_SYSINFO_NOT_READY);  // below Windows 10
    FakeAmsiHelper amsi(journal, true, VESK_OK);
    iface.SetAmsiHelper(&amsi);
    EXPECT_EQ(Call(CMD_SET_AMSI_EXCLUDE_APPNAME, &in), 0x20FF0500u);
    iface.SetAmsiHelper(nullptr);
}

TEST_F(ServiceCommandsTest, DriversStatusReplies)
{
    LogCapture log;
    iface.SetBlp(&blp);
    EXPECT_EQ(Call(NOTIFY_ID_ACCEPTED_2013), VESK_OK);
    EXPECT_EQ(Call(CMD_GET_BLP_DRIVERS_STATUS, nullptr, &record), VESK_OK);  // the word stays
    EXPECT_EQ(ReplyText(0x20B53), L"{\"drivers\":[]}");
    EXPECT_EQ(journal.Count("blp status reset"), 1u);
    EXPECT_TRUE(log.Contains(L"Get BLP drivers status metrics report: {\"drivers\":[]}"));

    VESK_Msg_DestroyDataHandle(&record.hReply);
    blp.bStatusAnswer = false;
    EXPECT_EQ(Call(CMD_GET_BLP_DRIVERS_STATUS, nullptr, &record), 0xE0FF0001u);
    EXPECT_EQ(record.hReply.ullOpaque[0], 0u);  // no reply

    EXPECT_EQ(Call(NOTIFY_ID_ACCEPTED_2013), VESK_OK);
    EXPECT_EQ(Call(CMD_GET_BLP_DRIVERS_STATUS_FAST, nullptr, &record), VESK_OK);
    EXPECT_EQ(ReplyText(0x20B53), L"[]\n");

    EXPECT_EQ(Call(CMD_RESET_BLP_FAILURE_COUNT), VESK_OK);
    EXPECT_EQ(journal.Count("blp reset all"), 1u);
}

// The crash-loop prevention's reset and both status queries answer with the
// status word as it was: a refusal stored before each stays there.
TEST_F(ServiceCommandsTest, CrashLoopCommandsLeaveTheStatusWord)
{
    iface.SetBlp(&blp);
    for (const uint32_t id : {0x21800003u, 0x21800004u, 0x21800005u}) {
        EXPECT_EQ(Call(CMD_GET_TOP_BUSY_PROCESSES), 0xE0FF0007u);  // no buffer: stores the refusal
        VESK_Msg_DestroyDataHandle(&record.hReply);
        EXPECT_EQ(Call(id, nullptr, &record), 0xE0FF0007u) << std::hex << id;
        EXPECT_EQ(iface.StatusWord(), 0xE0FF0007u) << std::hex << id;
    }
    EXPECT_EQ(journal.Count("blp reset all"), 1u);
    EXPECT_EQ(journal.Count("blp status reset"), 1u);
    EXPECT_EQ(ReplyText(0x20B53), L"[]\n");
}

// Metrics are exported only while the platform's tuning is on.
TEST_F(ServiceCommandsTest, MetricsReplyOnlyWhileTuningIsOn)
{
    LogCapture log;
    MetricsStandin_SetEnabled(0);
    EXPECT_EQ(Call(CMD_GET_ADAPTER_METRICS, nullptr, &record), VESK_E_INTERFACE_NOT_AVAILABLE);
    EXPECT_TRUE(log.Contains(L"Receive get metrics command"));
    EXPECT_EQ(record.hReply.ullOpaque[0], 0u);

    MetricsStandin_SetEnabled(1);
    EXPECT_EQ(Call(CMD_GET_ADAPTER_METRICS, nullptr, &record), VESK_OK);
    MetricsStandin_SetEnabled(0);
    uint32_t nameId = 0xFFFF;
    EXPECT_TRUE(Succeeded(VESK_Msg_GetNameID(record.hReply, &nameId)));
    EXPECT_EQ(nameId, 0u);
    EXPECT_EQ(record.uiReplyNameId, 0u);  // the reply's name is not written
}

}  // namespace
