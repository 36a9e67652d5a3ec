#pragma once
// Owner of at most one open registry key. Every operation returns the Windows
// error code of the failing call (0 on success) and logs nothing; the key is
// closed by Close, by opening another key into the object, or on destruction.
#include <windows.h>

#include <cstdint>
#include <string>

#include "UniqueHandle.h"

class RegKey {
public:
    RegKey() = default;

    HKEY Handle() const noexcept { return m_key.get(); }

    // The 64-bit view first, then the requested access alone.
    LONG Open(HKEY parent, const wchar_t* subkey, REGSAM access);
    LONG Create(HKEY parent, const wchar_t* subkey, wchar_t* keyClass = nullptr, DWORD options = 0,
                REGSAM access = KEY_ALL_ACCESS, SECURITY_ATTRIBUTES* security = nullptr, DWORD* disposition = nullptr);
    LONG Close();

    // A value of any other size than 4 bytes is refused with ERROR_INVALID_DATA
    // and leaves `value` as it was.
    LONG QueryDWORDValue(uint32_t& value, const wchar_t* name) const;
    // Takes the text up to its first null within the stored data, also when the
    // stored data has no terminator; `text` is unchanged on failure.
    LONG QueryStringValue(const wchar_t* name, std::wstring& text) const;
    // length 0 asks for the size; a too small length gets the size and
    // ERROR_NOT_ENOUGH_MEMORY; a null buffer ERROR_INVALID_PARAMETER.
    LONG QueryBinaryValue(const wchar_t* name, void* buffer, DWORD& length) const;

    LONG SetDWORDValue(uint32_t value, const wchar_t* name) const;
    LONG SetStringValue(const wchar_t* text, const wchar_t* name, DWORD type = REG_SZ) const;

    // Deletes a subkey of the held key with all its descendants, leaves first.
    LONG RecurseDeleteKey(const wchar_t* subkey) const;

private:
    LONG Hold(HKEY key);
    unique_hkey m_key;
};
