#include <gtest/gtest.h>

#include "CodePage.h"
#include "StringFormat.h"
#include "StringUtils.h"

using namespace NS_StringUtils;

namespace {

TEST(Format, FormatsWideAndNarrowArgumentsAndNullStrings)
{
    std::wstring out = L"old";
    Format(out, L"%s|%hs|%d|%05.2f|%x|%%", L"wide", "narrow", -7, 3.14159, 255u);
    EXPECT_EQ(out, L"wide|narrow|-7|03.14|ff|%");

    Format(out, L"[%s]", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(out, L"[(null)]");
}

TEST(Format, LongOutputIsNeverCut)
{
    const std::wstring big(5000, L'x');
    std::wstring out;
    Format(out, L"<%s><%s>", big.c_str(), big.c_str());
    EXPECT_EQ(out, L"<" + big + L"><" + big + L">");
}

int32_t ItemLengthOf(int32_t width, int32_t precision, ...)
{
    va_list args;
    va_start(args, precision);
    const int32_t length = GetItemLengthF(args, width, precision);
    va_end(args);
    return length;
}

TEST(Format, ItemLengthOfFixedPointUsesSixMoreDigits)
{
    EXPECT_EQ(ItemLengthOf(0, 0, 1.5), 8);     // "1.500000"
    EXPECT_EQ(ItemLengthOf(20, 2, -1.0), 20);  // padded to the width
    EXPECT_EQ(ItemLengthOf(0, 0, 1e300), 308);
}

struct UpperOrDrop final : SWordsAdapter {
    void Adapt(std::wstring& out, const std::wstring& token) const override
    {
        out = token == L"skip" ? L"" : token + L"!";
    }
};

TEST(Split, ByCharDropsEmptyPiecesAndKeepsEarlierTokens)
{
    std::vector<std::wstring> tokens{L"kept"};
    SplitByChar(L';', L"a;;b;", tokens);
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"kept", L"a", L"b"}));

    tokens.clear();
    SplitByChar(L',', L",x,skip,y", tokens, UpperOrDrop{});
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"x!", L"y!"}));

    SplitByChar(L';', nullptr, tokens);
    EXPECT_EQ(tokens.size(), 2u);
}

TEST(Split, StringTakesRunsBetweenAnyDelimiters)
{
    struct Case {
        std::wstring text;
        std::vector<std::wstring> tokens;
    };
    const Case cases[] = {
        {L";,;", {}}, {L"", {}}, {L"whole", {L"whole"}}, {L",a;;b,c;", {L"a", L"b", L"c"}}, {L" a ", {L" a "}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> tokens;
        SplitString(c.text, tokens, L";,");
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

TEST(Replace, SinglePassNeverSearchesInsertedText)
{
    std::wstring text = L"aa";
    EXPECT_EQ(ReplaceAll(text, L"a", L"aa"), VESK_OK);
    EXPECT_EQ(text, L"aaaa");

    text = L"x.y.z";
    EXPECT_EQ(ReplaceAll(text, L".", L"::"), VESK_OK);
    EXPECT_EQ(text, L"x::y::z");
}

TEST(Replace, RepeatModeRescansAndRefusesAGrowingPattern)
{
    std::wstring text = L"aaab";
    EXPECT_EQ(ReplaceAll(text, L"ab", L"b", false), VESK_OK);
    EXPECT_EQ(text, L"b");

    text = L"aa";
    EXPECT_EQ(ReplaceAll(text, L"a", L"ba", false), VESK_E_INVALID_ARG);
    EXPECT_EQ(text, L"aa");

    // "ab" -> "bbaa" never contains "ab", yet every pass over "aab" makes a new one.
    text = L"aab";
    EXPECT_EQ(ReplaceAll(text, L"ab", L"bbaa", false), VESK_E_INVALID_ARG);
    EXPECT_EQ(text, L"aab");
    text = L"xaay";
    EXPECT_EQ(ReplaceAll(text, L"a", L"bb", false), VESK_OK);
    EXPECT_EQ(text, L"xbbbby");
}

TEST(Replace, EmptyArgumentsAreRefusedUnchanged)
{
    std::wstring text = L"abc";
    std::wstring empty;
    EXPECT_EQ(ReplaceAll(empty, L"a", L"b"), VESK_E_INVALID_ARG);
    EXPECT_EQ(ReplaceAll(text, L"", L"b"), VESK_E_INVALID_ARG);
    EXPECT_EQ(ReplaceAll(text, L"a", L""), VESK_E_INVALID_ARG);
    EXPECT_EQ(text, L"abc");
}

TEST(CodePage, Utf8RoundTripsAndEmptyTextSucceeds)
{
    const std::wstring wide = L"gr\u00fc\u00dfe \u65e5\u672c \U0001F600";
    std::string narrow;
    ASSERT_EQ(WideToMultiByte(wide, narrow, CP_UTF8), VESK_OK);
    EXPECT_EQ(narrow,
              "gr\xc3\xbc\xc3\x9f"
              "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");
    std::wstring back = L"stale";
    ASSERT_EQ(MultiByteToWide(narrow, back, CP_UTF8), VESK_OK);
    EXPECT_EQ(back, wide);

    ASSERT_EQ(MultiByteToWide("", back, CP_UTF8), VESK_OK);
    EXPECT_TRUE(back.empty());
}

TEST(CodePage, NullInputIsRefusedAndClearsTheOutput)
{
    std::wstring wide = L"stale";
    std::string narrow = "stale";
    EXPECT_EQ(MultiByteToWide(static_cast<const char*>(nullptr), wide, CP_UTF8), VESK_E_INVALID_ARG);
    EXPECT_EQ(WideToMultiByte(static_cast<const wchar_t*>(nullptr), narrow, CP_UTF8), VESK_E_INVALID_ARG);
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(narrow.empty());
}

TEST(CodePage, BufferFormReplacesTheCallersBufferAndCountsTheTerminator)
{
    char* buffer = static_cast<char*>(std::malloc(4));
    int count = 0;
    ASSERT_EQ(WideToMultiByteBuffer(L"abc", -1, &buffer, &count, CP_UTF8), VESK_OK);
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(buffer, "abc");
    ASSERT_EQ(WideToMultiByteBuffer(L"abcdef", 2, &buffer, &count, CP_UTF8), VESK_OK);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(buffer, "ab");  // zeroed beyond the converted bytes
    std::free(buffer);
}

TEST(CodePage, UnknownCodePageFailsTheLengthQuery)
{
    std::wstring wide = L"stale";
    std::string narrow = "stale";
    EXPECT_EQ(MultiByteToWide("abc", wide, 12345), VESK_E_CODEPAGE_MEASURE);
    EXPECT_EQ(WideToMultiByte(L"abc", narrow, 12345), VESK_E_CODEPAGE_CONVERT);
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(narrow.empty());
}

}  // namespace
