#include <gtest/gtest.h>

#include <tuple>

#include "PrivateHklm.h"
#include "RegKey.h"
#include "RegistryValues.h"

namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\Orlith\\VESK";

class Registry : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_hklm.Ready()); }
    PrivateHklm m_hklm;
};

TEST_F(Registry, WritesAndReadsTypedValuesThroughTheMachineHive)
{
    ASSERT_TRUE(WriteRegistryDWORD(0x1234, kKey, L"Number"));
    uint32_t number = 0;
    EXPECT_TRUE(ReadRegistryDWORD(number, kKey, L"Number"));
    EXPECT_EQ(number, 0x1234u);

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.SetStringValue(L"C:\\Orlith\\", L"InstallDir"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetStringValue(L"", L"Empty", REG_EXPAND_SZ), ERROR_SUCCESS);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);  // nothing held

    std::wstring text = L"stale";
    EXPECT_TRUE(ReadRegistryString(text, kKey, L"InstallDir"));
    EXPECT_EQ(text, L"C:\\Orlith\\");
    EXPECT_TRUE(ReadRegistryString(text, kKey, L"Empty"));
    EXPECT_EQ(text, L"");
    // Strings are stored with their terminator, as other readers expect.
    for (const auto& [name, bytes, type] :
         {std::tuple{L"InstallDir", DWORD{22}, DWORD{REG_SZ}}, std::tuple{L"Empty", DWORD{2}, DWORD{REG_EXPAND_SZ}}}) {
        HKEY raw = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &raw), ERROR_SUCCESS);
        DWORD size = 0;
        DWORD stored = 0;
        EXPECT_EQ(RegQueryValueExW(raw, name, nullptr, &stored, nullptr, &size), ERROR_SUCCESS);
        RegCloseKey(raw);
        EXPECT_EQ(size, bytes) << name;
        EXPECT_EQ(stored, type) << name;
    }

    EXPECT_FALSE(ReadRegistryDWORD(number, kKey, L"Missing"));
    EXPECT_FALSE(ReadRegistryDWORD(number, L"SOFTWARE\\Nowhere", L"Number"));
    EXPECT_EQ(number, 0x1234u);
}

TEST_F(Registry, MalformedValuesAreReadWithinTheirData)
{
    const uint16_t shortValue = 7;
    const uint64_t longValue = 0x1122334455667788ull;
    m_hklm.WriteRaw(kKey, L"Short", REG_DWORD, &shortValue, sizeof shortValue);
    m_hklm.WriteRaw(kKey, L"Long", REG_BINARY, &longValue, sizeof longValue);
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    m_hklm.WriteRaw(kKey, L"NoNull", REG_SZ, unterminated, sizeof unterminated);
    const wchar_t odd[] = {L'x', L'y'};
    m_hklm.WriteRaw(kKey, L"OddSize", REG_SZ, odd, 3);
    const wchar_t inner[] = L"one\0two";
    m_hklm.WriteRaw(kKey, L"InnerNull", REG_SZ, inner, sizeof inner);

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_READ), ERROR_SUCCESS);
    uint32_t number = 99;
    EXPECT_EQ(key.QueryDWORDValue(number, L"Short"), ERROR_INVALID_DATA);
    EXPECT_NE(key.QueryDWORDValue(number, L"Long"), ERROR_SUCCESS);
    EXPECT_EQ(number, 99u);

    struct Case {
        const wchar_t* name;
        const wchar_t* text;
    };
    for (const Case& c : {Case{L"NoNull", L"abc"}, Case{L"OddSize", L"x"}, Case{L"InnerNull", L"one"}}) {
        std::wstring text;
        EXPECT_EQ(key.QueryStringValue(c.name, text), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST_F(Registry, BinaryValueAnswersSizeTooSmallAndNullBuffer)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    m_hklm.WriteRaw(kKey, L"Blob", REG_BINARY, bytes, sizeof bytes);
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_READ), ERROR_SUCCESS);

    DWORD length = 0;
    EXPECT_EQ(key.QueryBinaryValue(L"Blob", nullptr, length), ERROR_SUCCESS);
    EXPECT_EQ(length, 6u);
    length = 4;
    uint8_t buffer[8] = {};
    EXPECT_EQ(key.QueryBinaryValue(L"Blob", buffer, length), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(length, 6u);
    length = 8;
    EXPECT_EQ(key.QueryBinaryValue(L"Blob", nullptr, length), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryBinaryValue(L"Blob", buffer, length), ERROR_SUCCESS);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(buffer[5], 6);
    EXPECT_EQ(buffer[6], 0);
}

TEST_F(Registry, CreateReportsDispositionAndOpenReplacesTheHeldKey)
{
    RegKey key;
    DWORD disposition = 0;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\A", nullptr, 0, KEY_ALL_ACCESS, nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\A", nullptr, 0, KEY_ALL_ACCESS, nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(key.Handle(), nullptr);  // a failed open keeps the held key
    EXPECT_EQ(key.SetDWORDValue(5, L"V"), ERROR_SUCCESS);
}

TEST_F(Registry, RecurseDeleteRemovesNestedChildrenAndTheKey)
{
    const uint32_t one = 1;
    m_hklm.WriteRaw(L"SOFTWARE\\Tree\\A\\A1\\A11", L"v", REG_DWORD, &one, 4);
    m_hklm.WriteRaw(L"SOFTWARE\\Tree\\A\\A2", L"v", REG_DWORD, &one, 4);
    m_hklm.WriteRaw(L"SOFTWARE\\Tree\\B", L"v", REG_DWORD, &one, 4);
    m_hklm.WriteRaw(L"SOFTWARE\\Keep", L"v", REG_DWORD, &one, 4);

    RegKey software;
    ASSERT_EQ(software.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(software.RecurseDeleteKey(L"Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(m_hklm.KeyExists(L"SOFTWARE\\Tree"));
    EXPECT_TRUE(m_hklm.KeyExists(L"SOFTWARE\\Keep"));
    EXPECT_EQ(software.RecurseDeleteKey(L"Tree"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
