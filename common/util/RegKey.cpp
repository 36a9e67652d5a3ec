#include "RegKey.h"

#include <cwchar>
#include <vector>

LONG RegKey::Hold(HKEY key)
{
    const LONG closed = Close();
    m_key.reset(key);
    return closed;
}

LONG RegKey::Open(HKEY parent, const wchar_t* subkey, REGSAM access)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(parent, subkey, 0, access | KEY_WOW64_64KEY, &key);
    if (error != ERROR_SUCCESS)
        error = RegOpenKeyExW(parent, subkey, 0, access, &key);
    if (error != ERROR_SUCCESS)
        return error;
    return Hold(key);
}

LONG RegKey::Create(HKEY parent, const wchar_t* subkey, wchar_t* keyClass, DWORD options, REGSAM access,
                    SECURITY_ATTRIBUTES* security, DWORD* disposition)
{
    HKEY key = nullptr;
    DWORD created = 0;
    const LONG error = RegCreateKeyExW(parent, subkey, 0, keyClass, options, access, security, &key, &created);
    if (disposition != nullptr)
        *disposition = created;
    if (error != ERROR_SUCCESS)
        return error;
    return Hold(key);
}

LONG RegKey::Close()
{
    if (!m_key)
        return ERROR_SUCCESS;
    return RegCloseKey(m_key.release());
}

LONG RegKey::QueryDWORDValue(uint32_t& value, const wchar_t* name) const
{
    DWORD data = 0;
    DWORD size = sizeof data;
    const LONG error = RegQueryValueExW(m_key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
    if (error != ERROR_SUCCESS)
        return error;
    if (size != sizeof data)
        return ERROR_INVALID_DATA;
    value = data;
    return ERROR_SUCCESS;
}

LONG RegKey::QueryStringValue(const wchar_t* name, std::wstring& text) const
{
    DWORD size = 0;
    LONG error = RegQueryValueExW(m_key.get(), name, nullptr, nullptr, nullptr, &size);
    if (error != ERROR_SUCCESS)
        return error;
    // One spare character beyond the data, so unterminated data still ends.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    DWORD read = size;
    error = RegQueryValueExW(m_key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &read);
    if (error != ERROR_SUCCESS)
        return error;
    text.assign(buffer.data(), wcsnlen(buffer.data(), read / sizeof(wchar_t)));
    return ERROR_SUCCESS;
}

LONG RegKey::QueryBinaryValue(const wchar_t* name, void* buffer, DWORD& length) const
{
    DWORD size = 0;
    LONG error = RegQueryValueExW(m_key.get(), name, nullptr, nullptr, nullptr, &size);
    if (error != ERROR_SUCCESS)
        return error;
    if (length == 0) {
        length = size;
        return ERROR_SUCCESS;
    }
    if (length < size) {
        length = size;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (buffer == nullptr)
        return ERROR_INVALID_PARAMETER;
    error = RegQueryValueExW(m_key.get(), name, nullptr, nullptr, static_cast<BYTE*>(buffer), &length);
    return error;
}

LONG RegKey::SetDWORDValue(uint32_t value, const wchar_t* name) const
{
    const DWORD data = value;
    return RegSetValueExW(m_key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

LONG RegKey::SetStringValue(const wchar_t* text, const wchar_t* name, DWORD type) const
{
    if (text == nullptr)
        return ERROR_INVALID_PARAMETER;
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(m_key.get(), name, 0, type, reinterpret_cast<const BYTE*>(text), bytes);
}

LONG RegKey::RecurseDeleteKey(const wchar_t* subkey) const
{
    RegKey key;
    if (const LONG error = key.Open(m_key.get(), subkey, KEY_ALL_ACCESS); error != ERROR_SUCCESS)
        return error;
    for (;;) {
        wchar_t child[256];
        DWORD length = ARRAYSIZE(child);
        if (RegEnumKeyExW(key.Handle(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (const LONG error = key.RecurseDeleteKey(child); error != ERROR_SUCCESS)
            return error;
    }
    key.Close();
    return RegDeleteKeyW(m_key.get(), subkey);
}
