#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EventDescription.h"
#include "FakeDriver.h"
#include "IntegrationEvent_generated.h"
#include "IntegrationPayload.h"
#include "LogCapture.h"

namespace {

using namespace Sarvock::Integration;

// A report followed by its data area holding a payload with config id 32.
std::vector<uint8_t> IntegrationReport(uint32_t configId, uint32_t sizeCut = 0)
{
    flatbuffers::FlatBufferBuilder builder;
    const std::vector<uint16_t> path = {'\\', 'o', 'b', 'j'};
    const auto object = CreateObjectPathEventTable(builder, builder.CreateVector(path));
    IntegrationEventTableBuilder table(builder);
    table.add_config_id(configId);
    table.add_target_type(TargetEvent_ObjectPathEventTable);
    table.add_target(object.Union());
    builder.Finish(table.Finish());

    std::vector<uint8_t> bytes(sizeof(EVENT_REPORT) + 8 + builder.GetSize());
    EVENT_REPORT report{};
    report.ulEventType = 32768;
    report.ulDataOffset = sizeof(EVENT_REPORT);
    report.integration.ulIntegrationDataOffset = 8;
    report.ulSize = static_cast<uint32_t>(bytes.size()) - sizeCut;
    std::memcpy(bytes.data(), &report, sizeof report);
    std::memcpy(bytes.data() + sizeof(EVENT_REPORT) + 8, builder.GetBufferPointer(), builder.GetSize());
    return bytes;
}

const EVENT_REPORT* AsReport(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const EVENT_REPORT*>(bytes.data());
}

}  // namespace

TEST(IntegrationPayload, IsReadOnlyWhenItVerifiesWithinTheReportSize)
{
    const auto whole = IntegrationReport(32);
    const IntegrationEventTable* table = GetIntegrationPayload(AsReport(whole));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->config_id(), 32u);
    ASSERT_TRUE(table->target_as_ObjectPathEventTable());
    EXPECT_EQ(PayloadString(table->target_as_ObjectPathEventTable()->object_path()), L"\\obj");

    EXPECT_FALSE(GetIntegrationPayload(AsReport(IntegrationReport(32, 12))));
    auto noData = MakeReport(32768, true);
    EXPECT_FALSE(GetIntegrationPayload(noData.get()));
}

TEST(EventDescription, LinesByEventClass)
{
    LogCapture capture(1);
    auto file = MakeReport(8, true);
    file->file.path = L"C:\\a.txt";
    file->file.ulFileOptionFlags = 0x1101;
    LogEventDescription(file.get(), 1, L"c:\\p.exe");
    EXPECT_TRUE(capture.Contains(L", bIsModified=Yes"));
    EXPECT_TRUE(capture.Contains(L", IsSmartCreate=1, IsCloudFile=1"));

    auto registry = MakeReport(4, true);
    const wchar_t value[] = {L'a', L'\0', L'b'};
    registry->registry.pwcValueName = value;
    registry->registry.ulValueNameLength = 3;
    LogEventDescription(registry.get(), 1, L"");
    EXPECT_TRUE(capture.Contains(L", valuename=a\\x00b,"));

    auto api = MakeReport(64, true);
    api->api.ulOperation = 5;
    LogEventDescription(api.get(), 1, L"");
    EXPECT_TRUE(capture.Contains(L", operation=unknownoperation"));

    auto image = MakeReport(2, true);
    LogEventDescription(image.get(), 1, L"");
    EXPECT_TRUE(capture.Contains(L"VESK_EVENT_ID_LOAD_IMAGE, Unhandled event type = 0x2"));

    LogEventDescription(AsReport(IntegrationReport(12)), 1, L"");
    EXPECT_TRUE(capture.Contains(L"Unhandled ConfigID = 0xc"));
    LogEventDescription(AsReport(IntegrationReport(32)), 1, L"");
    EXPECT_TRUE(capture.Contains(L", ObjectPath: \\obj"));
    LogEventDescription(AsReport(IntegrationReport(32, 12)), 1, L"");
    EXPECT_TRUE(capture.Contains(L"pEventData is NULL"));
    const size_t before = capture.Lines().size();
    LogEventDescription(AsReport(IntegrationReport(19)), 1, L"");  // no file table: no line
    EXPECT_EQ(capture.Lines().size(), before);
}

// The lines of the other classes, one fragment each that a renamed or dropped
// field would lose.
TEST(EventDescription, ProcessExploitSuspiciousAndIntegrationLines)
{
    LogCapture capture(1);
    auto process = MakeReport(1, true);
    process->process.ObjectProcId = 0x1234;
    process->process.ulOperation = 8;
    process->process.image = L"C:\\t\\child.exe";
    process->process.IsWSL = 1;
    auto exploit = MakeReport(2048, true);
    exploit->subtyped.ulSubType = 3;
    exploit->subtyped.Flags = 5;
    auto suspicious = MakeReport(4096, true);
    suspicious->subtyped.ulSubType = 0x2A;
    suspicious->subtyped.Flags = 6;
    const auto target = IntegrationReport(25);
    const auto first = IntegrationReport(26);
    const auto last = IntegrationReport(30);
    const struct {
        const EVENT_REPORT* report;
        const wchar_t* fragment;
    } rows[] = {
        {process.get(), L", ObjectProcId=0x1234, ulOperation=0x8, image=C:\\t\\child.exe, tid="},
        {process.get(), L", exe=c:\\p.exe, IsWSL=0x1"},
        {exploit.get(), L", ExploitType=0x3, Flags=0x5, tid="},
        {suspicious.get(), L", SuspiciousID=0x2a, Flags=0x6, tid="},
        {AsReport(target), L", ConfigID = 0x19, TargetProcId = , tid = "},
        {AsReport(first), L", ConfigID = 0x1a, tid = "},
        {AsReport(last), L", ConfigID = 0x1e, tid = "},
    };
    for (const auto& row : rows) {
        LogEventDescription(row.report, 1, L"c:\\p.exe");
        EXPECT_TRUE(capture.Contains(row.fragment)) << std::string(row.fragment, row.fragment + wcslen(row.fragment));
    }
    EXPECT_FALSE(capture.Contains(L"Unhandled ConfigID = 0x1"));
}

TEST(EventDescription, AmsiPayloadsBySubType)
{
    LogCapture capture(1);
    auto amsi = MakeReport(16384, true);
    amsi->amsi.payload.AMSISubType = 1;
    amsi->amsi.payload.session.iSession = 0x55;
    LogEventDescription(amsi.get(), 1, L"");
    EXPECT_TRUE(capture.Contains(L"AMSISubType = 0x1, iSession = 0x55, pwsAppName = , pwsContentName = ,"));

    AMSI_EVENT_PAYLOAD named{};
    named.AMSISubType = 0;
    named.named.pwsAppName = L"pwsh.exe";
    named.named.ullAppNameLength = 16;
    named.named.pwsContentName = L"script";
    named.named.ullContentNameLength = 12;
    std::wstring_view app;
    std::wstring_view content;
    int64_t session = 0;
    ReadAmsiEventData(named, app, content, session);
    EXPECT_EQ(app, L"pwsh.exe");
    EXPECT_EQ(content, L"script");
    named.AMSISubType = 7;
    std::wstring_view none;
    ReadAmsiEventData(named, none, none, session);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(capture.Contains(L"rAMSIevent.SubType invalid"));
}
