#include "RegistryValues.h"

#include "RegKey.h"

bool ReadRegistryDWORD(uint32_t& value, const wchar_t* keyPath, const wchar_t* valueName)
{
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != ERROR_SUCCESS)
        return false;
    return key.QueryDWORDValue(value, valueName) == ERROR_SUCCESS;
}

bool ReadRegistryString(std::wstring& text, const wchar_t* keyPath, const wchar_t* valueName)
{
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != ERROR_SUCCESS)
        return false;
    return key.QueryStringValue(valueName, text) == ERROR_SUCCESS;
}

LONG CreateKeyAndSetDWORDValue(HKEY parent, const wchar_t* subkey, uint32_t value, const wchar_t* valueName)
{
    RegKey key;
    if (const LONG error = key.Create(parent, subkey, nullptr, 0, KEY_ALL_ACCESS); error != ERROR_SUCCESS)
        return error;
    return key.SetDWORDValue(value, valueName);
}

bool WriteRegistryDWORD(uint32_t value, const wchar_t* keyPath, const wchar_t* valueName)
{
    return CreateKeyAndSetDWORDValue(HKEY_LOCAL_MACHINE, keyPath, value, valueName) == ERROR_SUCCESS;
}
