#pragma once
// One-call reads and writes of single values under HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <cstdint>
#include <string>

// True when the value was read; `value` is untouched otherwise.
bool ReadRegistryDWORD(uint32_t& value, const wchar_t* keyPath, const wchar_t* valueName);
// True also for an empty string.
bool ReadRegistryString(std::wstring& text, const wchar_t* keyPath, const wchar_t* valueName);
// Creates or opens the key with full access and writes a REG_DWORD; the Windows error code.
LONG CreateKeyAndSetDWORDValue(HKEY parent, const wchar_t* subkey, uint32_t value, const wchar_t* valueName);
bool WriteRegistryDWORD(uint32_t value, const wchar_t* keyPath, const wchar_t* valueName);
