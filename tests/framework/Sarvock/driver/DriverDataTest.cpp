// Driver data queries and the numbered driver commands.
#include <functional>
#include <vector>

#include "DriverTestSupport.h"

namespace {

class DriverData : public DriverHelperTest {};

TEST_F(DriverData, BackupIsReadInBoundedPiecesToTheEnd)
{
    constexpr uint32_t MiB = 1u << 20;
    QxStandin_SetBackup(200 * MiB, 0);
    std::vector<uint8_t> buffer(100 * MiB);
    BackupReadFileInParam in{{200 * MiB, 1, 2, 3}, 0, 100 * MiB, 100 * MiB};
    BackupReadFileOutParam out{buffer.data(), 0};
    ASSERT_EQ(Helper().BackupReadFile(&in, &out), VESK_OK);
    EXPECT_EQ(out.ulBytesRead, 104857600u);
    ASSERT_EQ(QxStandin_BackupCallCount(), 2u);
    uint32_t offset = 0, size = 0;
    QxStandin_GetBackupCall(0, &offset, &size, nullptr);
    EXPECT_EQ(size, 66060288u);
    QxStandin_GetBackupCall(1, &offset, &size, nullptr);
    EXPECT_EQ(offset, 66060288u);
    EXPECT_EQ(size, 38797312u);
    EXPECT_EQ(buffer[66060288 + 5], static_cast<uint8_t>((66060288u + 5) * 7));
}

TEST_F(DriverData, BackupStopsAtTheEndOfTheFileAndReportsWhatWasRead)
{
    QxStandin_SetBackup(1000, 0);
    std::vector<uint8_t> buffer(4000);
    BackupReadFileInParam in{{1000, 0, 0, 0}, 900, 4000, 4000};
    BackupReadFileOutParam out{buffer.data(), 0};
    EXPECT_EQ(Helper().BackupReadFile(&in, &out), VESK_OK);
    EXPECT_EQ(out.ulBytesRead, 100u);

    QxStandin_SetFailure("BackupReadFile", 0xE0000031, 1);
    out.ulBytesRead = 7;
    EXPECT_EQ(Helper().BackupReadFile(&in, &out), VESK_E_DRIVER_STOP_MODE);
    EXPECT_EQ(out.ulBytesRead, 0u);

    QxStandin_SetBackup(1000, 5000);  // a library that claims more than the buffer holds
    out.ulBytesRead = 7;
    EXPECT_EQ(Helper().BackupReadFile(&in, &out), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(out.ulBytesRead, 7u);
    EXPECT_TRUE(m_log.Contains(L"BackupReadFile unknown error ! ulBytesRead > ulOutputBufferSize"));
}

// A library that returns fewer bytes than asked before the stated end: the read
// ends with what it gave, and no further call is made (a short read of 0 too).
TEST_F(DriverData, AShortReadBeforeTheEndEndsTheRead)
{
    std::vector<uint8_t> buffer(500);
    const BackupReadFileInParam in{{1000, 0, 0, 0}, 0, 500, 500};
    for (const uint32_t shortBytes : {499u, 100u, 0u}) {
        SCOPED_TRACE(shortBytes);
        QxStandin_Reset();
        QxStandin_SetBackup(1000, 0);
        QxStandin_SetBackupShortRead(shortBytes, 1);
        BackupReadFileOutParam out{buffer.data(), 7};
        EXPECT_EQ(Helper().BackupReadFile(&in, &out), VESK_OK);
        EXPECT_EQ(out.ulBytesRead, shortBytes);
        EXPECT_EQ(QxStandin_BackupCallCount(), 1u);
    }
}

TEST_F(DriverData, InvalidBackupRequestsNeverReachTheLibrary)
{
    std::vector<uint8_t> buffer(10);
    const BackupReadFileInParam requests[] = {
        {{100, 0, 0, 0}, 100, 10, 10},  // offset at the end
        {{100, 0, 0, 0}, 0, 20, 10},    // buffer smaller than the request
        {{100, 0, 0, 0}, 0, 0, 10},     // nothing wanted
        {{0, 0, 0, 0}, 0, 10, 10},      // empty file
    };
    for (const BackupReadFileInParam& in : requests) {
        BackupReadFileOutParam out{buffer.data(), 0};
        EXPECT_EQ(Helper().BackupReadFile(&in, &out), VESK_E_INVALID_ARG);
    }
    BackupReadFileOutParam noBuffer{nullptr, 0};
    EXPECT_EQ(Helper().BackupReadFile(&requests[0], &noBuffer), VESK_E_INVALID_ARG);
    EXPECT_EQ(Helper().BackupReadFile(nullptr, &noBuffer), VESK_E_INVALID_ARG);
    EXPECT_EQ(QxStandin_BackupCallCount(), 0u);
    EXPECT_TRUE(
        m_log.Contains(L"Invalid BackupReadFile parameter! ulOffsetLow = 0x64 ulFileSize = 0x64 "
                       L"ulOutputBufferSize = 0xa ulBytesToRead = 0xa"));
}

TEST_F(DriverData, PassThroughsTranslateAndTheDumpIgnoresAvailability)
{
    QxStandin_SetFailure("GetProcessForensicData", 0xE0000031, 1);
    EXPECT_EQ(Helper().GetProcessForensicData(nullptr, nullptr), VESK_E_DRIVER_STOP_MODE);
    EXPECT_TRUE(m_log.Contains(L"m_pfBraskHelperGetProcessForensicData failed! QXCESTATUS = 0xe0000031"));
    EXPECT_EQ(Helper().ADCSetExtInclusion(nullptr, 1), VESK_OK);
    EXPECT_EQ(Helper().FileCSISetPidInclusion(nullptr, 1), VESK_OK);

    Helper().m_bDriverUnavailable = true;
    EXPECT_EQ(Helper().FileCSISetPidInclusion(nullptr, 1), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(Helper().DumpExploitProcess(0x1234, L"C:\\dumps\\x.dmp"), VESK_OK);
    uint32_t code = 0;
    uint64_t size = 0;
    ExploitDumpRequest sent{};
    QxStandin_GetLastCommand(&code, &size, reinterpret_cast<uint8_t*>(&sent), sizeof sent);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(sent.ProcessId, 0x1234u);
}

TEST_F(DriverData, AmsiLoggingIsSentOnlyOnAChangeAndRetriedAfterAFailure)
{
    EXPECT_EQ(Helper().EnableAMSILog(false), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:6"), 0u);
    QxStandin_SetFailure("ExecuteCommand:6", 0xE0000001, 1);
    EXPECT_EQ(Helper().EnableAMSILog(true), VESK_E_HELPER_UNSUCCESSFUL);
    EXPECT_TRUE(
        m_log.Contains(L"QXSYSEVT_ExecuteCommand(SYS_CMD_TOGGLE_AMSI_LOGGING) failed! status = 0xe0000001, "
                       L"VESK status = 0xe003001e"));
    EXPECT_EQ(Helper().EnableAMSILog(true), VESK_OK);
    EXPECT_EQ(Helper().EnableAMSILog(true), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:6"), 2u);  // the failed one, then one success
    uint32_t enabled = 0;
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(QxStandin_GetAmsiLog(&enabled, path, MAX_PATH));
    EXPECT_EQ(enabled, 1u);
    EXPECT_STREQ(path, L"C:\\Program Files\\Orlith\\VESK\\Debug\\20001\\AMSI_Log.%d.etl");
}

TEST_F(DriverData, BlpCommandsCarryTheirValues)
{
    EXPECT_EQ(Helper().SetBLPThreshold(5), VESK_OK);
    EXPECT_EQ(Helper().EnableBLP(1), VESK_OK);
    EXPECT_EQ(Helper().SetBLPSeconds(600), VESK_OK);
    EXPECT_EQ(Helper().ResetBLPFailureCount(), VESK_OK);
    QxStandinBlpState blp{};
    QxStandin_GetBlpState(&blp);
    EXPECT_EQ(blp.uiThreshold, 5u);
    EXPECT_EQ(blp.uiEnable, 1u);
    EXPECT_EQ(blp.uiSeconds, 600u);
    EXPECT_EQ(blp.uiFailureCountResets, 1u);
    QxStandin_SetFailure("ExecuteCommand:10", 0xE0000031, 1);
    EXPECT_EQ(Helper().SetBLPThreshold(5), VESK_E_DRIVER_STOP_MODE);
    EXPECT_TRUE(m_log.Contains(L"CBraskSysEvtHelper::SetBLPThreshold Failed! ret=0xe0000031"));
    QxStandin_SetFailure("ExecuteCommand:9", 0x60000001, 1);
    EXPECT_EQ(Helper().ResetBLPFailureCount(), 0x60030000u);
}

// Each numbered command's code, input size and input words as the driver reads them.
TEST_F(DriverData, EachNumberedCommandSendsItsCodeAndRecord)
{
    QxStandin_SetDriverStatusDocument("[]");
    std::wstring document;
    const struct {
        const char* name;
        std::function<VESKSTATUS()> send;
        uint32_t code;
        uint64_t size;
        std::vector<uint32_t> words;
    } cases[] = {
        {"AMSI logging on", [&] { return Helper().EnableAMSILog(true); }, 6, 16, {1, 0x100}},
        {"AMSI logging off", [&] { return Helper().EnableAMSILog(false); }, 6, 16, {0, 0x100}},
        {"reset failure count", [&] { return Helper().ResetBLPFailureCount(); }, 9, 4, {1}},
        {"threshold", [&] { return Helper().SetBLPThreshold(7); }, 10, 8, {1, 7}},
        {"enable", [&] { return Helper().EnableBLP(2); }, 11, 8, {1, 2}},
        {"seconds", [&] { return Helper().SetBLPSeconds(900); }, 12, 8, {1, 900}},
        {"driver status", [&] { return Helper().QueryDriverStatus(document); }, 13, 4, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.send(), VESK_OK);
        uint32_t code = 0;
        uint64_t size = 0;
        uint32_t words[4] = {};
        QxStandin_GetLastCommand(&code, &size, reinterpret_cast<uint8_t*>(words), sizeof words);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(size, c.size);
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(words[i], c.words[i]) << "word " << i;
    }
}

// Only both top bits make a failure: a warning or an informational status counts
// as done, so the AMSI switch is not sent again and nothing is logged.
TEST_F(DriverData, OnlyErrorSeverityFailsANumberedCommand)
{
    for (const QXCESTATUS status : {0x60000001u, 0xA0000001u}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(Helper().EnableAMSILog(false), VESK_OK);
        QxStandin_SetFailure("ExecuteCommand:6", status, 1);
        const uint32_t before = QxStandin_CallCount("ExecuteCommand:6");
        Helper().EnableAMSILog(true);
        EXPECT_EQ(Helper().EnableAMSILog(true), VESK_OK);
        EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:6") - before, 1u);
        QxStandin_SetFailure("ExecuteCommand:10", status, 1);
        Helper().SetBLPThreshold(5);
    }
    EXPECT_FALSE(m_log.Contains(L"failed!"));
    EXPECT_FALSE(m_log.Contains(L"Failed!"));
}

TEST_F(DriverData, DriverStatusGrowsItsBufferAFewTimesAndNeverReadsPastIt)
{
    const std::string document(3000, 'x');
    QxStandin_SetDriverStatusDocument(document.c_str());
    std::wstring text = L"unchanged";
    EXPECT_EQ(Helper().QueryDriverStatus(text), VESK_OK);
    EXPECT_EQ(text.size(), 3000u);
    EXPECT_TRUE(m_log.Contains(L"CBraskSysEvtHelper::QueryDriverStatus Buffer too small, resize=0x1770"));

    // A library that reports size 0 with every refusal still gets a growing buffer.
    QxStandin_SetDriverStatusSizeClaim(1, 0);
    const uint32_t before = QxStandin_CallCount("ExecuteCommand:13");
    EXPECT_EQ(Helper().QueryDriverStatus(text), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:13") - before, 3u);  // 1024, 2048, then 4096 bytes

    // One that refuses every size: a few rounds, then its status, document untouched.
    QxStandin_SetFailure("ExecuteCommand:13", QXCE_E_BUFFER_TOO_SMALL, 0xFFFFFFFF);
    text = L"unchanged";
    const uint32_t start = QxStandin_CallCount("ExecuteCommand:13");
    EXPECT_EQ(Helper().QueryDriverStatus(text), VESK_E_HELPER_BUFFER_TOO_SMALL);
    EXPECT_EQ(text, L"unchanged");
    EXPECT_EQ(QxStandin_CallCount("ExecuteCommand:13") - start, 8u);
    QxStandin_SetFailure("ExecuteCommand:13", 0, 0);

    // One that claims more bytes than the buffer holds: only the buffer is read.
    QxStandin_SetDriverStatusDocument("[{\"n\":1}]");
    QxStandin_SetDriverStatusSizeClaim(1, 1u << 30);
    EXPECT_EQ(Helper().QueryDriverStatus(text), VESK_OK);
    EXPECT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.substr(0, 9), L"[{\"n\":1}]");

    QxStandin_SetDriverStatusSizeClaim(0, 0);
    QxStandin_SetFailure("ExecuteCommand:13", 0x60000002, 1);
    EXPECT_EQ(Helper().QueryDriverStatus(text), 0x60030001u);
    EXPECT_EQ(text, L"[{\"n\":1}]") << "an informational status still gives the document";
    QxStandin_SetFailure("ExecuteCommand:13", 0xE0000031, 1);
    EXPECT_EQ(Helper().QueryDriverStatus(text), VESK_E_DRIVER_STOP_MODE);
    EXPECT_TRUE(m_log.Contains(L"CBraskSysEvtHelper::QueryDriverStatus Failed! ret=0xe0000031"));
}

}  // namespace
