#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "AllocationCounter.h"
#include "DebugLogStandin.h"
#include "LogCapture.h"
#include "LogLine.h"

namespace {

std::wstring Text(const CWideStream& s)
{
    return std::wstring(s.View());
}

TEST(WideStream, IntegersAreHexadecimal)
{
    struct Case {
        const char* name;
        void (*append)(CWideStream&);
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"zero", [](CWideStream& s) { s.AppendHexInt32(0); }, L"0"},
        {"sixteen", [](CWideStream& s) { s.AppendHexInt32(16); }, L"0x10"},
        {"minus one 32", [](CWideStream& s) { s.AppendHexInt32(-1); }, L"0xffffffff"},
        {"minus one 64", [](CWideStream& s) { s.AppendHexInt64(-1); }, L"0xffffffffffffffff"},
        {"status", [](CWideStream& s) { s.AppendHexUInt64(0xE0FF0007); }, L"0xe0ff0007"},
        {"stream operator", [](CWideStream& s) { s << 0xE0FF0001u << L"," << int64_t{0}; }, L"0xe0ff0001,0"},
    };
    for (const Case& c : cases) {
        CWideStream s;
        c.append(s);
        EXPECT_EQ(Text(s), c.expected) << c.name;
    }
}

TEST(WideStream, StringsBoolsAndByteCounts)
{
    CWideStream s;
    s.AppendString(nullptr).AppendString(L"").AppendBool(uint8_t{1}).AppendBool(static_cast<const void*>(nullptr));
    s.AppendNarrowCString(nullptr);
    EXPECT_EQ(Text(s), L"(NULL)10(NULL)");
    EXPECT_EQ(s.ByteCount(), 14u * sizeof(wchar_t));
    // The buffer grows ahead of the text: the size and the text count differ.
    EXPECT_GE(s.BufferSize(), s.ByteCount());
}

TEST(WideStream, NarrowTextIsConvertedWhateverItsLength)
{
    for (size_t n : {size_t{100}, size_t{512}, size_t{513}, size_t{600}}) {
        const std::string narrow(n, 'a');
        CWideStream s;
        s.AppendNarrowString(narrow.data(), static_cast<uint32_t>(n));
        EXPECT_EQ(s.ByteCount(), 2 * n);
        EXPECT_EQ(Text(s), std::wstring(n, L'a'));
    }
}

TEST(WideStream, EmptyStreamHasNoText)
{
    CWideStream s;
    EXPECT_EQ(s.Text(), nullptr);
    EXPECT_EQ(s.ByteCount(), 0u);
    s.Append(L"x", 0);
    EXPECT_EQ(s.Text(), nullptr);
}

// A line is cut at its cap, in whole characters, whatever the appends bring:
// the count stays at the cap and the text before the cut is intact.
TEST(WideStream, ALineIsCutAtItsCap)
{
    const size_t capChars = LOG_LINE_MAX_BYTES / sizeof(wchar_t);
    const std::wstring wide(capChars / 2 + 7, L'w');
    const std::string narrow(capChars + 9, 'n');
    CWideStream s;
    s << L"head" << wide << narrow << wide << 42u;
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(s.ByteCount(), LOG_LINE_MAX_BYTES);
    EXPECT_EQ(s.BufferSize(), LOG_LINE_MAX_BYTES);
    const std::wstring_view text = s.View();
    EXPECT_EQ(text.substr(0, 4), L"head");
    EXPECT_EQ(text.substr(4, wide.size()), wide);
    EXPECT_EQ(text.find_first_not_of(L'n', 4 + wide.size()), std::wstring_view::npos);
    s.Append("x", 1);
    EXPECT_EQ(s.ByteCount(), LOG_LINE_MAX_BYTES);
}

// A line whose buffer cannot be had leaves the statement quietly, even inside
// a function that must not throw, and is not written; the next line is.
TEST(LogLine, ALineThatCannotBeBuiltIsDropped)
{
    LogCapture capture(1);
    const std::wstring text(300, L't');
    const auto logUnderPressure = [&]() noexcept {
        FailHeapAllocationsOnThisThread(true);
        LOG_CRITICAL << L"cannot be built " << text << 7u;
        FailHeapAllocationsOnThisThread(false);
    };
    logUnderPressure();
    EXPECT_TRUE(capture.Lines().empty());
    LOG_CRITICAL << L"written";
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines().front().text, L"written");
}

TEST(LogLine, EmptyStreamFlushesNullTextAndNullHandleWritesNothing)
{
    LogCapture capture(1);
    CWideStream empty;
    CLogLine(Log_GetDefaultHandle(), L"Sarvock", 2, L"file.cpp", 7).Flush(empty);
    CLogLine(nullptr, L"Sarvock", 2, L"file.cpp", 8).Flush(empty);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].nullText);
    EXPECT_EQ(lines[0].byteCount, 0u);
    EXPECT_EQ(lines[0].line, 7u);
    EXPECT_EQ(lines[0].module, L"Sarvock");
}

TEST(LogLine, GateFollowsConfiguredLevelPerModule)
{
    LogCapture capture(0);
    LogStandin_SetLevel(L"Sarvock", 3);
    for (uint32_t level = 1; level <= 6; ++level)
        LOG_AT(level) << L"level " << level;
    LOG_ENTER(L"ShutdownSysHook");
    FormatLogLine(L"Util COMMON", 6, L"f.cpp", 1, L"%s", L"other module is off");

    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.front().text, L"level 0x3");
    EXPECT_EQ(lines.back().text, L"level 0x6");
    EXPECT_EQ(lines.front().file, L"LogLineTest.cpp");

    LogStandin_SetLevel(L"Sarvock", 2);
    LOG_ENTER(L"ShutdownSysHook");
    EXPECT_EQ(capture.Lines().back().text, L"==> ShutdownSysHook,");
}

TEST(LogLine, RejectedLineEvaluatesAndAllocatesNothing)
{
    LogCapture capture(5);
    int evaluated = 0;
    auto expensive = [&] {
        ++evaluated;
        return std::wstring(4096, L'x');
    };
    const uint64_t before = HeapAllocationCount();
    for (int i = 0; i < 100; ++i) {
        LOG_INFO << L"rejected " << expensive() << 42u;
        LOG_FORMAT(LOG_LEVEL_DETAIL, L"rejected %s %d", L"too", i);
    }
    EXPECT_EQ(HeapAllocationCount(), before);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(capture.Lines().empty());

    LogStandin_SetAvailable(0);
    LOG_CRITICAL << L"no log handle";
    LOG_FORMAT(LOG_LEVEL_CRITICAL, L"no log handle");
    LogStandin_SetAvailable(1);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(LogLine, FormattedLineCarriesCounterProcessAndThreadAndIsCut)
{
    LogCapture capture(1);
    const std::wstring message(2000, L'm');
    LOG_FORMAT(LOG_LEVEL_ERROR, L"%s", message.c_str());
    LOG_FORMAT(LOG_LEVEL_ERROR, L"status=%x name=%s", 0xE0FF0007u, L"wide");

    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LE(lines[0].text.size(), 1021u);
    EXPECT_GE(lines[0].text.size(), 1000u);

    const std::wstring prefix =
        L", <" + std::to_wstring(GetCurrentProcessId()) + L":" + std::to_wstring(GetCurrentThreadId()) + L">, ";
    const size_t at = lines[1].text.find(prefix);
    ASSERT_NE(at, std::wstring::npos) << std::string(lines[1].text.begin(), lines[1].text.end());
    EXPECT_GT(at, 0u);
    for (size_t i = 0; i < at; ++i)
        EXPECT_TRUE(iswdigit(lines[1].text[i]));
    EXPECT_EQ(lines[1].text.substr(at + prefix.size()), L"status=e0ff0007 name=wide");
}

}  // namespace
