#pragma once
// Small reads and writes of HKEY_LOCAL_MACHINE values that the driver helper
// needs, through the one handle owner. To be folded into the common registry
// utility when it lands.
#include <windows.h>

#include <cstdint>

namespace driver_registry {

// Opens with the 64-bit view first, then the default view.
LSTATUS OpenHklm(const wchar_t* subKey, REGSAM access, HKEY* key);
bool ReadHklmDword(const wchar_t* subKey, const wchar_t* valueName, DWORD* value);

}  // namespace driver_registry
