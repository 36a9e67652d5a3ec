#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ConfigValueTypes.h"
#include "LiveHandleCheck.h"

namespace {

using ConfigValueTest = LiveHandleCheck;

// Sets a value of `code` from `in`, then reads it as Out starting from `initial`.
template <typename In, typename Out>
std::pair<VESKSTATUS, Out> RoundTrip(uint32_t code, const In& in, Out initial)
{
    auto value = MakeConfigValue(code);
    EXPECT_TRUE(value);
    if (!value)
        return {0, initial};
    EXPECT_EQ(value->SetValue(in), VESK_OK);
    Out out = initial;
    const VESKSTATUS status = value->GetValue(out);
    return {status, out};
}

TEST_F(ConfigValueTest, IntegerGettersCheckTheTargetRange)
{
    const unsigned int max32 = 4294967295u;
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT32, max32, 7), std::make_pair(VESK_E_INVALID_ARG, 7));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT32, max32, 0ull), std::make_pair(VESK_OK, 4294967295ull));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT32, max32, false), std::make_pair(VESK_OK, true));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT32, max32, std::wstring()),
              std::make_pair(VESK_OK, std::wstring(L"4294967295")));

    // A negative value never reaches an unsigned target.
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_INT32, -1, 5u), std::make_pair(VESK_E_INVALID_ARG, 5u));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_INT64, -1ll, 5ull), std::make_pair(VESK_E_INVALID_ARG, 5ull));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_INT64, std::numeric_limits<long long>::min(), std::wstring()),
              std::make_pair(VESK_OK, std::wstring(L"-9223372036854775808")));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT64, std::numeric_limits<unsigned long long>::max(), std::wstring()),
              std::make_pair(VESK_OK, std::wstring(L"18446744073709551615")));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_INT16, static_cast<short>(-300), static_cast<char>(9)),
              std::make_pair(VESK_E_INVALID_ARG, static_cast<char>(9)));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT16, static_cast<unsigned short>(65535), 0), std::make_pair(VESK_OK, 65535));

    // A boolean stored into a number is 0 or 1.
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT32, false, 7u), std::make_pair(VESK_OK, 0u));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_INT64, true, 7ll), std::make_pair(VESK_OK, 1ll));
}

TEST_F(ConfigValueTest, SettersCheckTheRangeAndKeepTheValueOnFailure)
{
    struct Case {
        uint32_t code;
        std::wstring text;
        bool accepted;
        long long stored;
    };
    const Case cases[] = {
        {CONFIG_TYPE_INT16, L"-32768", true, -32768},
        {CONFIG_TYPE_INT16, L"32768", false, 0},
        {CONFIG_TYPE_INT16, L" 5", false, 0},
        {CONFIG_TYPE_INT16, L"5 ", false, 0},
        {CONFIG_TYPE_INT16, L"+12", true, 12},
        {CONFIG_TYPE_INT32, L"", false, 0},
        {CONFIG_TYPE_INT64, L"-9223372036854775808", true, std::numeric_limits<long long>::min()},
        {CONFIG_TYPE_INT64, L"9223372036854775808", false, 0},
        {CONFIG_TYPE_UINT16, L"65535", true, 65535},
        {CONFIG_TYPE_UINT16, L"65536", false, 0},
        // A negative text never turns into a large unsigned value.
        {CONFIG_TYPE_UINT16, L"-1", false, 0},
        {CONFIG_TYPE_UINT32, L"-1", false, 0},
        {CONFIG_TYPE_UINT64, L"-1", false, 0},
        {CONFIG_TYPE_UINT64, L"-18446744073709551615", false, 0},
        {CONFIG_TYPE_UINT32, L"-0", true, 0},
        // 8-bit values take no text at all.
        {CONFIG_TYPE_INT8, L"65", false, 0},
        {CONFIG_TYPE_UINT8, L"1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.code << " text '" << std::string(c.text.begin(), c.text.end())
                                        << "'");
        auto value = MakeConfigValue(c.code);
        ASSERT_TRUE(value);
        ASSERT_EQ(value->SetValue(static_cast<short>(3)), VESK_OK);
        EXPECT_EQ(value->SetValue(c.text), c.accepted ? VESK_OK : VESK_E_INVALID_ARG);
        long long stored = 0;
        unsigned long long unsignedStored = 0;
        if (c.code >= CONFIG_TYPE_UINT8 && c.code <= CONFIG_TYPE_UINT64) {
            ASSERT_EQ(value->GetValue(unsignedStored), VESK_OK);
            stored = static_cast<long long>(unsignedStored);
        } else {
            ASSERT_EQ(value->GetValue(stored), VESK_OK);
        }
        EXPECT_EQ(stored, c.accepted ? c.stored : 3);
    }
}

TEST_F(ConfigValueTest, EightBitValuesAreCharactersAsTextButNumbersFromText)
{
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_INT8, static_cast<char>(65), std::wstring()),
              std::make_pair(VESK_OK, std::wstring(L"A")));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_UINT8, static_cast<unsigned char>(0xC8), std::wstring()),
              std::make_pair(VESK_OK, std::wstring(1, L'\xC8')));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_INT8, static_cast<char>(-56), std::wstring()),
              std::make_pair(VESK_OK, std::wstring(1, L'\xC8')));
    // The string class reads "65" as the number 65.
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"65"), char{0}),
              std::make_pair(VESK_OK, static_cast<char>(65)));
}

TEST_F(ConfigValueTest, StringValueConvertsItsWholeTextToNumbers)
{
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"300"), static_cast<unsigned char>(1)),
              std::make_pair(VESK_E_INVALID_ARG, static_cast<unsigned char>(1)));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"300"), short{0}), std::make_pair(VESK_OK, short{300}));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"-1"), 0ll), std::make_pair(VESK_OK, -1ll));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"-1"), 9u), std::make_pair(VESK_E_INVALID_ARG, 9u));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"-1"), 9ull), std::make_pair(VESK_E_INVALID_ARG, 9ull));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"-1"), false), std::make_pair(VESK_OK, true));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, std::wstring(L"0"), true), std::make_pair(VESK_OK, false));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, 1234567890123ll, std::wstring()),
              std::make_pair(VESK_OK, std::wstring(L"1234567890123")));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_WSTR, true, std::wstring()), std::make_pair(VESK_OK, std::wstring(L"1")));

    auto text = MakeConfigValue(CONFIG_TYPE_WSTR);
    ASSERT_EQ(text->SetValue(std::wstring(L"abc")), VESK_OK);
    int i = 4;
    unsigned long long u = 4;
    char c = 4;
    bool b = false;
    EXPECT_EQ(text->GetValue(i), VESK_E_INVALID_ARG);
    EXPECT_EQ(text->GetValue(u), VESK_E_INVALID_ARG);
    EXPECT_EQ(text->GetValue(c), VESK_E_INVALID_ARG);
    EXPECT_EQ(text->GetValue(b), VESK_E_INVALID_ARG);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(u, 4u);
    EXPECT_EQ(c, 4);
    EXPECT_FALSE(b);
}

TEST_F(ConfigValueTest, BoolTakesOnlyZeroOrOneAsText)
{
    const std::pair<const wchar_t*, int> cases[] = {
        {L"1", 1},   {L"0", 0},     {L"+1", 1}, {L"001", 1}, {L"-0", 0},
        {L"-1", -1}, {L"true", -1}, {L"", -1},  {L"2", -1},  {L" 1", -1},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(std::string(text, text + wcslen(text)));
        auto value = MakeConfigValue(CONFIG_TYPE_BOOL);
        ASSERT_EQ(value->SetValue(false), VESK_OK);
        EXPECT_EQ(value->SetValue(std::wstring(text)), expected < 0 ? VESK_E_INVALID_ARG : VESK_OK);
        bool out = true;
        ASSERT_EQ(value->GetValue(out), VESK_OK);
        EXPECT_EQ(out, expected == 1);
    }
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_BOOL, 7u, 0u), std::make_pair(VESK_OK, 1u));
    EXPECT_EQ(RoundTrip(CONFIG_TYPE_BOOL, true, std::wstring()), std::make_pair(VESK_OK, std::wstring(L"1")));
}

TEST_F(ConfigValueTest, OnlyTheComplexValueCarriesAHandle)
{
    for (uint32_t code = CONFIG_TYPE_BOOL; code <= CONFIG_TYPE_LAST; ++code) {
        auto value = MakeConfigValue(code);
        VESK_DataHandleWrapper handle(0x10042);
        EXPECT_EQ(value->SetValue(handle), VESK_E_INVALID_ARG) << code;
        EXPECT_EQ(value->GetValue(handle), VESK_E_INVALID_ARG) << code;
    }

    auto complex = MakeConfigValue(CONFIG_TYPE_COMPLEX);
    EXPECT_EQ(complex->SetValue(1), VESK_E_INVALID_ARG);
    VESK_DataHandleWrapper nested(0x10042);
    nested.PutUInt32(0xB0008, 17);
    ASSERT_EQ(complex->SetValue(nested), VESK_OK);
    int asInt = 0;
    EXPECT_EQ(complex->GetValue(asInt), VESK_E_INVALID_ARG);

    VESK_DataHandleWrapper out;
    ASSERT_EQ(complex->GetValue(out), VESK_OK);
    uint32_t action = 0;
    EXPECT_EQ(out.GetUInt32At(0xB0008, &action), VESK_OK);
    EXPECT_EQ(action, 17u);
}

TEST_F(ConfigValueTest, MessageCarriesTypeAndStorageAndSettingLeavesTheMessageAlone)
{
    EXPECT_EQ(MakeConfigValue(0), nullptr);
    EXPECT_EQ(MakeConfigValue(12), nullptr);

    auto value = MakeConfigValue(CONFIG_TYPE_INT16);
    uint32_t nameId = 1;
    VESK_Msg_GetNameID(value->Data().Handle(), &nameId);
    EXPECT_EQ(nameId, 0u) << "a new value holds an empty handle";
    ASSERT_EQ(value->SetValue(short{-2}), VESK_OK);
    VESK_Msg_GetNameID(value->Data().Handle(), &nameId);
    EXPECT_EQ(nameId, CONFIG_ITEM_VALUE);

    VESK_DataHandleWrapper message(CONFIG_ITEM_COMMAND);
    ASSERT_EQ(value->PutToMessage(message), VESK_OK);
    int32_t code = 0;
    EXPECT_EQ(VESK_Msg_GetInt32At(message.Handle(), CONFIG_ITEM_VALUE_TYPE, 0, &code), VESK_OK);
    EXPECT_EQ(code, static_cast<int32_t>(CONFIG_TYPE_INT16));
    VESK_DataHandleWrapper storage;
    ASSERT_EQ(VESK_Msg_GetDataAt(message.Handle(), CONFIG_ITEM_VALUE, 0, &storage.Handle()), VESK_OK);
    uint8_t bytes[2] = {};
    uint32_t size = 0;
    ASSERT_EQ(VESK_Msg_GetBinaryAt(storage.Handle(), CONFIG_ITEM_VALUE, 0, bytes, 2, &size), VESK_OK);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);

    // A value read from the message shares its storage; setting it makes a new one.
    auto read = MakeConfigValueFromMessage(message);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetType(), static_cast<uint32_t>(CONFIG_TYPE_INT16));
    ASSERT_EQ(read->SetValue(short{99}), VESK_OK);
    auto again = MakeConfigValueFromMessage(message);
    short s = 0;
    ASSERT_EQ(again->GetValue(s), VESK_OK);
    EXPECT_EQ(s, -2);
}

TEST_F(ConfigValueTest, MalformedStorageInAMessageReadsAsNothing)
{
    struct Case {
        int32_t code;
        bool expectValue;
    };
    for (const Case c : {Case{0, false}, Case{12, false}, Case{-1, false}, Case{CONFIG_TYPE_INT64, true}}) {
        VESK_DataHandleWrapper message(CONFIG_ITEM_COMMAND);
        message.PutInt32(CONFIG_ITEM_VALUE_TYPE, c.code);
        VESK_DataHandleWrapper storage(CONFIG_ITEM_VALUE);
        const uint8_t threeBytes[3] = {1, 2, 3};  // the wrong size for any width
        storage.PutBinary(CONFIG_ITEM_VALUE, threeBytes, 3);
        message.PutData(storage);
        auto value = MakeConfigValueFromMessage(message);
        ASSERT_EQ(value != nullptr, c.expectValue) << c.code;
        if (value) {
            long long out = 5;
            EXPECT_EQ(value->GetValue(out), VESK_OK);
            EXPECT_EQ(out, 0);
        }
    }

    // The type code alone, without storage: an integer reads 0, a text empty.
    VESK_DataHandleWrapper bare(CONFIG_ITEM_COMMAND);
    bare.PutInt32(CONFIG_ITEM_VALUE_TYPE, CONFIG_TYPE_WSTR);
    auto text = MakeConfigValueFromMessage(bare);
    ASSERT_TRUE(text);
    std::wstring out = L"stale";
    EXPECT_EQ(text->GetValue(out), VESK_OK);
    EXPECT_EQ(out, L"");
}

TEST_F(ConfigValueTest, EveryWidthSurvivesAMessage)
{
    auto check = [](auto sample) {
        using T = decltype(sample);
        auto value = MakeConfigValue(ConfigTypeCodeOf<T>);
        ASSERT_EQ(value->SetValue(sample), VESK_OK);
        VESK_DataHandleWrapper message(CONFIG_ITEM_COMMAND);
        ASSERT_EQ(value->PutToMessage(message), VESK_OK);
        auto read = MakeConfigValueFromMessage(message);
        ASSERT_TRUE(read);
        T out{};
        ASSERT_EQ(read->GetValue(out), VESK_OK);
        EXPECT_EQ(out, sample);
    };
    check(static_cast<char>(-128));
    check(static_cast<short>(-12345));
    check(std::numeric_limits<int>::min());
    check(std::numeric_limits<long long>::min() + 1);
    check(static_cast<unsigned char>(255));
    check(static_cast<unsigned short>(54321));
    check(4000000000u);
    check(0xF123456789ABCDEFull);
    check(true);
    check(std::wstring(L"\x4E2D text"));
}

}  // namespace
