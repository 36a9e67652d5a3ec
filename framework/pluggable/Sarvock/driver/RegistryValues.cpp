#include "RegistryValues.h"

#include "UniqueHandle.h"

namespace driver_registry {

LSTATUS OpenHklm(const wchar_t* subKey, REGSAM access, HKEY* key)
{
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, access | KEY_WOW64_64KEY, key);
    if (status == ERROR_SUCCESS)
        return status;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, access, key);
}

bool ReadHklmDword(const wchar_t* subKey, const wchar_t* valueName, DWORD* value)
{
    unique_hkey key;
    if (OpenHklm(subKey, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof(DWORD);
    DWORD data = 0;
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD))
        return false;
    *value = data;
    return true;
}

}  // namespace driver_registry
