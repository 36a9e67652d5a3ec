#include "util_VeskDataCrypto.h"

#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "CryptoGuard.h"
#include "LogLine.h"
#include "UniqueHandle.h"

#if !defined(VESK_DATA_KEY_UUID) || !defined(VESK_DATA_KEY_MARK_A) || !defined(VESK_DATA_KEY_MARK_B)
#error "the default key material is a build setting: VESK_DATA_KEY_UUID, VESK_DATA_KEY_MARK_A, VESK_DATA_KEY_MARK_B"
#endif

namespace {

constexpr uint32_t kChunkBytes = 1000;
constexpr uint32_t kWorkBufferBytes = 1008;
constexpr wchar_t kProviderName[] = L"Microsoft Enhanced Cryptographic Provider v1.0";
constexpr DWORD kRc4Key128Bits = 0x00800000;  // the key length in the upper 16 bits, no other flag

// ---- the build's UUID, parsed at compile time ----------------------------

constexpr int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr bool IsUuidText(const char* text)
{
    for (int i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : HexValue(text[i]) < 0)
            return false;
    }
    return text[36] == 0;
}

constexpr unsigned long long HexField(const char* text, int from, int digits)
{
    unsigned long long value = 0;
    for (int i = from; i < from + digits; ++i)
        value = value * 16 + static_cast<unsigned>(HexValue(text[i]));
    return value;
}

constexpr UUID ParseUuid(const char* t)
{
    return UUID{static_cast<unsigned long>(HexField(t, 0, 8)),
                static_cast<unsigned short>(HexField(t, 9, 4)),
                static_cast<unsigned short>(HexField(t, 14, 4)),
                {static_cast<unsigned char>(HexField(t, 19, 2)), static_cast<unsigned char>(HexField(t, 21, 2)),
                 static_cast<unsigned char>(HexField(t, 24, 2)), static_cast<unsigned char>(HexField(t, 26, 2)),
                 static_cast<unsigned char>(HexField(t, 28, 2)), static_cast<unsigned char>(HexField(t, 30, 2)),
                 static_cast<unsigned char>(HexField(t, 32, 2)), static_cast<unsigned char>(HexField(t, 34, 2))}};
}

static_assert(IsUuidText(VESK_DATA_KEY_UUID), "VESK_DATA_KEY_UUID must be a UUID in 8-4-4-4-12 form");
static_assert(sizeof(VESK_DATA_KEY_MARK_A) == 3 && sizeof(VESK_DATA_KEY_MARK_B) == 3,
              "each key mark is two characters");
constexpr UUID kDefaultKeyUuid = ParseUuid(VESK_DATA_KEY_UUID);

// ---- failures and the owners of the provider's objects -------------------

void ReportFailure(const wchar_t* message) noexcept
{
    const DWORD error = GetLastError();  // before logging can change it
    LOG_ERROR << L"VeskDataCrypto error. " << message;
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const unique_local owner(text);
    LOG_ERROR << L"error(" << error << L"). Msg = \"" << (text ? text : L"") << L"\"";
}

void DestroyKey(HCRYPTKEY key) noexcept
{
    if (!GuardedCrypt([&] { return CryptDestroyKey(key); }))
        ReportFailure(L"Error during CryptDestroyKey");
}
void DestroyHash(HCRYPTHASH hash) noexcept
{
    if (!GuardedCrypt([&] { return CryptDestroyHash(hash); }))
        ReportFailure(L"Error during CryptDestroyHash");
}
void ReleaseProvider(HCRYPTPROV provider) noexcept
{
    if (!GuardedCrypt([&] { return CryptReleaseContext(provider, 0); }))
        ReportFailure(L"Error during CryptReleaseContext");
}

// Members in this order so that the key goes before the context.
struct CryptObjects {
    unique_handle<CloseFunctionTraits<HCRYPTPROV, ReleaseProvider>> provider;
    unique_handle<CloseFunctionTraits<HCRYPTHASH, DestroyHash>> hash;
    unique_handle<CloseFunctionTraits<HCRYPTKEY, DestroyKey>> key;
};

bool Fail(const wchar_t* message) noexcept
{
    ReportFailure(message);
    return false;
}

bool DeriveKey(CryptObjects& objects, const char* password) noexcept
{
    if (!GuardedCrypt([&] {
            return CryptAcquireContextW(objects.provider.put(), nullptr, kProviderName, PROV_RSA_FULL,
                                        CRYPT_VERIFYCONTEXT);
        }))
        return Fail(L"Error during CryptAcquireContext!");
    LOG_INFO << L"A cryptographic provider has been acquired.";

    if (!GuardedCrypt([&] { return CryptCreateHash(objects.provider.get(), CALG_MD5, 0, 0, objects.hash.put()); }))
        return Fail(L"Error during CryptCreateHash!");
    LOG_INFO << L"A hash object has been created.";

    const auto* bytes = reinterpret_cast<const BYTE*>(password);
    const auto length = static_cast<DWORD>(std::strlen(password));
    if (!GuardedCrypt([&] { return CryptHashData(objects.hash.get(), bytes, length, 0); }))
        return Fail(L"Error during CryptHashData.");
    LOG_INFO << L"The password has been added to the hash.";

    if (!GuardedCrypt([&] {
            return CryptDeriveKey(objects.provider.get(), CALG_RC4, objects.hash.get(), kRc4Key128Bits,
                                  objects.key.put());
        }))
        return Fail(L"Error during CryptDeriveKey!");
    LOG_INFO << L"An encryption key is derived from the password hash.";

    // The hash is no longer needed; failing to destroy it fails the operation.
    const HCRYPTHASH hash = objects.hash.release();
    if (!GuardedCrypt([&] { return CryptDestroyHash(hash); }))
        return Fail(L"Error during CryptDestroyHash");
    return true;
}

template <typename T>
std::unique_ptr<T[]> Allocate(size_t count) noexcept
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count > 0 ? count : 1]);
}

}  // namespace

DefaultKeyMaterial FormatDefaultKeyMaterial(const UUID& uuid, const char* markA, const char* markB) noexcept
{
    DefaultKeyMaterial material;
    if (!markA || !markB || std::strlen(markA) != 2 || std::strlen(markB) != 2)
        return material;
    RPC_CSTR text = nullptr;
    UUID copy = uuid;
    if (UuidToStringA(&copy, &text) != RPC_S_OK || !text)
        return material;
    try {
        std::string key(reinterpret_cast<const char*>(text));
        RpcStringFreeA(&text);
        if (key.size() != 36)
            return material;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        key.replace(14, 2, markA);
        key.replace(16, 2, markB);
        material.strKey = std::move(key);
        material.bBuilt = true;
    } catch (const std::exception&) {
        material = {};
    }
    return material;
}

const DefaultKeyMaterial& GetDefaultKeyMaterial() noexcept
{
    // Built by the first caller; a concurrent caller waits for it.
    static const DefaultKeyMaterial material =
        FormatDefaultKeyMaterial(kDefaultKeyUuid, VESK_DATA_KEY_MARK_A, VESK_DATA_KEY_MARK_B);
    return material;
}

bool VeskDataCrypto(uint8_t encrypt, const char* password, const uint8_t* data, uint32_t size, CryptoBuffer& out,
                    uint32_t& outSize) noexcept
{
    const DefaultKeyMaterial empty;
    return VeskDataCryptoWithKey(password ? empty : GetDefaultKeyMaterial(), encrypt, password, data, size, out,
                                 outSize);
}

bool DecryptData(const char* password, const uint8_t* data, uint32_t size, CryptoBuffer& out,
                 uint32_t& outSize) noexcept
{
    return VeskDataCrypto(0, password, data, size, out, outSize);
}

bool VeskDataCryptoWithKey(const DefaultKeyMaterial& defaultKey, uint8_t encrypt, const char* password,
                           const uint8_t* data, uint32_t size, CryptoBuffer& out, uint32_t& outSize) noexcept
{
    out.reset();
    outSize = 0;
    if (!password) {
        if (!defaultKey.bBuilt) {
            LOG_ERROR << L"failed to get default key ";
            return false;
        }
        password = defaultKey.strKey.c_str();
    }
    if (!data && size > 0) {
        LOG_ERROR << L"VeskDataCrypto error. no input data for " << size << L" bytes";
        return false;
    }

    CryptObjects objects;
    if (!DeriveKey(objects, password))
        return false;

    const std::unique_ptr<uint8_t[]> work = Allocate<uint8_t>(kWorkBufferBytes);
    if (!work)
        return Fail(L"Out of memory.");
    LOG_INFO << L"Memory has been allocated for the buffer.";

    DWORD capacity = size;
    if (encrypt && !GuardedCrypt([&] { return CryptEncrypt(objects.key.get(), 0, TRUE, 0, nullptr, &capacity, 0); }))
        return Fail(L"Error during CryptEncrypt - count crypto size.");
    // Some providers answer the size query of a stream cipher with 0; its
    // ciphertext is never shorter than the input.
    capacity = std::max<DWORD>(capacity, size);
    std::unique_ptr<uint8_t[]> output = Allocate<uint8_t>(capacity);
    if (!output)
        return Fail(L"Out of memory.");
    LOG_INFO << L"Memory has been allocated for output buffer.";

    // RC4 is a stream cipher: only the last chunk is final, so the key stream
    // runs on across chunks and the output has the input's length.
    bool ok = true;
    uint32_t inOffset = 0;
    uint32_t outOffset = 0;
    for (bool final = false; ok && !final;) {
        const uint32_t remaining = size - inOffset;
        const uint32_t chunk = std::min(remaining, kChunkBytes);
        final = remaining <= kChunkBytes;
        if (chunk > 0)
            std::memcpy(work.get(), data + inOffset, chunk);
        inOffset += chunk;

        DWORD produced = chunk;
        const BOOL isFinal = final ? TRUE : FALSE;
        if (encrypt) {
            ok = GuardedCrypt([&] {
                return CryptEncrypt(objects.key.get(), 0, isFinal, 0, work.get(), &produced, kWorkBufferBytes);
            });
            if (!ok)
                ReportFailure(L"Error during CryptEncrypt.");
        } else {
            ok = GuardedCrypt([&] { return CryptDecrypt(objects.key.get(), 0, isFinal, 0, work.get(), &produced); });
            if (!ok)
                ReportFailure(L"Error during CryptDecrypt.");
        }
        if (ok && produced > capacity - outOffset)
            ok = Fail(L"Output buffer is not enough.");
        if (ok && produced > 0) {
            std::memcpy(output.get() + outOffset, work.get(), produced);
            outOffset += produced;
        }
    }

    try {
        out = CryptoBuffer(std::move(output));
    } catch (const std::exception&) {
        return Fail(L"Out of memory.");
    }
    outSize = outOffset;
    return ok;
}
