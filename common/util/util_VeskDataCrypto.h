#pragma once
// The one-call symmetric cipher of the platform's small data files: an RC4 key
// derived from the MD5 hash of a password by the Windows cryptographic
// provider, applied to a whole buffer. Stored files rely on exactly this
// derivation. A null password selects the default key material, which the
// build fixes (see the CMake settings SARVOCK_DATA_KEY_*).
//
// Each call acquires its own provider context, hash and key, so calls on
// different threads share only the default key material, built once.
#include <windows.h>
#include <rpc.h>

#include <cstdint>
#include <memory>
#include <string>

using CryptoBuffer = std::shared_ptr<uint8_t[]>;

struct DefaultKeyMaterial {
    bool bBuilt = false;
    std::string strKey;  // 36 ASCII characters when built
};

// The canonical upper-case text of the UUID with characters 14-15 replaced by
// markA and 16-17 by markB; not built when the UUID has no text form or a mark
// is not two characters long.
DefaultKeyMaterial FormatDefaultKeyMaterial(const UUID& uuid, const char* markA, const char* markB) noexcept;

// The build's default key material, made by the first caller in the process.
const DefaultKeyMaterial& GetDefaultKeyMaterial() noexcept;

// Encrypts (encrypt != 0) or decrypts a buffer into a new one. The output and
// its size are handed over even on failure; callers ignore both then.
bool VeskDataCrypto(uint8_t encrypt, const char* password, const uint8_t* data, uint32_t size, CryptoBuffer& out,
                    uint32_t& outSize) noexcept;
bool DecryptData(const char* password, const uint8_t* data, uint32_t size, CryptoBuffer& out,
                 uint32_t& outSize) noexcept;

// The same with the default key material given by the caller.
bool VeskDataCryptoWithKey(const DefaultKeyMaterial& defaultKey, uint8_t encrypt, const char* password,
                           const uint8_t* data, uint32_t size, CryptoBuffer& out, uint32_t& outSize) noexcept;
