#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CryptoGuard.h"
#include "LogCapture.h"
#include "util_VeskDataCrypto.h"

namespace {

std::vector<uint8_t> Crypt(bool encrypt, const char* password, const std::vector<uint8_t>& in)
{
    CryptoBuffer out;
    uint32_t outSize = 0;
    EXPECT_TRUE(VeskDataCrypto(encrypt ? 1 : 0, password, in.data(), static_cast<uint32_t>(in.size()), out, outSize));
    return out ? std::vector<uint8_t>(out.get(), out.get() + outSize) : std::vector<uint8_t>();
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

TEST(DataCrypto, KnownVectorAndItsInverse)
{
    // Worked out apart from the provider: RC4 keyed with MD5("pw").
    const std::vector<uint8_t> cipher = Crypt(true, "pw", Bytes("Plaintext"));
    EXPECT_EQ(Hex(cipher), "42544314a5abe44cfd");
    EXPECT_EQ(Crypt(false, "pw", cipher), Bytes("Plaintext"));
    // An empty password is hashed as zero bytes and still gives a key of its own.
    const std::vector<uint8_t> empty = Crypt(true, "", Bytes("Plaintext"));
    EXPECT_EQ(empty.size(), 9u);
    EXPECT_NE(empty, cipher);
}

TEST(DataCrypto, KeyStreamRunsOnAcrossChunks)
{
    const std::vector<uint8_t> stream = Crypt(true, "pw", std::vector<uint8_t>(2500, 0));
    ASSERT_EQ(stream.size(), 2500u);
    for (const size_t size :
         {size_t{0}, size_t{1}, size_t{999}, size_t{1000}, size_t{1001}, size_t{2000}, size_t{2500}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> plain(size);
        for (size_t i = 0; i < size; ++i)
            plain[i] = static_cast<uint8_t>(i * 31 + 7);
        const std::vector<uint8_t> cipher = Crypt(true, "pw", plain);
        ASSERT_EQ(cipher.size(), size);
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(cipher[i], plain[i] ^ stream[i]) << "byte " << i;
        EXPECT_EQ(Crypt(false, "pw", cipher), plain);
    }
}

TEST(DataCrypto, DefaultKeyMaterialIsTheMarkedUuidText)
{
    const UUID uuid{0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    const DefaultKeyMaterial material = FormatDefaultKeyMaterial(uuid, "x1", "Y2");
    ASSERT_TRUE(material.bBuilt);
    EXPECT_EQ(material.strKey, "01234567-89AB-x1Y2-FEDC-BA9876543210");
    EXPECT_FALSE(FormatDefaultKeyMaterial(uuid, "x", "Y2").bBuilt);
    EXPECT_FALSE(FormatDefaultKeyMaterial(uuid, "x1", nullptr).bBuilt);

    const DefaultKeyMaterial& built = GetDefaultKeyMaterial();
    ASSERT_TRUE(built.bBuilt);
    EXPECT_EQ(built.strKey.size(), 36u);
    EXPECT_EQ(&built, &GetDefaultKeyMaterial());

    // A null password means the default key material, the same every time.
    const std::vector<uint8_t> plain = Bytes("<SysConfigManager/>");
    const std::vector<uint8_t> cipher = Crypt(true, nullptr, plain);
    EXPECT_EQ(cipher, Crypt(true, built.strKey.c_str(), plain));
    CryptoBuffer out;
    uint32_t outSize = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(DecryptData(nullptr, cipher.data(), static_cast<uint32_t>(cipher.size()), out, outSize));
        EXPECT_EQ(std::vector<uint8_t>(out.get(), out.get() + outSize), plain);
    }
}

TEST(DataCrypto, MissingDefaultKeyOrInputFailsBeforeTheProvider)
{
    LogCapture log(1);
    const uint8_t data[4] = {1, 2, 3, 4};
    CryptoBuffer out;
    uint32_t outSize = 7;
    EXPECT_FALSE(VeskDataCryptoWithKey(DefaultKeyMaterial{}, 0, nullptr, data, 4, out, outSize));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outSize, 0u);
    EXPECT_TRUE(log.Contains(L"failed to get default key "));

    EXPECT_FALSE(VeskDataCrypto(1, "pw", nullptr, 4, out, outSize));
    EXPECT_FALSE(log.Contains(L"A cryptographic provider has been acquired."));

    for (const CapturedLine& line : log.Lines())
        EXPECT_EQ(line.module, L"Util COMMON");
}

TEST(DataCrypto, GuardTurnsARaisedExceptionIntoAFailureWithItsCode)
{
    LogCapture log(6);  // the error line is gated off; the level 4 line is not
    const bool ok = GuardedCrypt([]() -> BOOL {
        RaiseException(0xE0001234, 0, 0, nullptr);
        return TRUE;
    });
    EXPECT_FALSE(ok);
    const std::vector<CapturedLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 4u);
    EXPECT_EQ(lines[0].text, L"[wincrypt] VeskDataCrypto hits exception!! code =  0xe0001234");

    EXPECT_TRUE(GuardedCrypt([] { return TRUE; }));
    EXPECT_FALSE(GuardedCrypt([] { return FALSE; }));
}

}  // namespace
