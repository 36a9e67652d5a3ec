#pragma once
// The empty Image File Execution Options keys of the platform's two host
// processes, for the machine and the two built-in user hives. The pool's
// self-protection decides when they exist; the callers log the results.
#include <windows.h>

#include <array>

struct IFEOKey {
    HKEY hRoot;
    const wchar_t* pwszSubKey;
};

// Always processed in this order.
// The predefined roots are not constant expressions.
inline const std::array<IFEOKey, 6> kVeskIFEOKeys{{
    {HKEY_LOCAL_MACHINE,
     L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe"},
    {HKEY_LOCAL_MACHINE,
     L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Tallowick.exe"},
    {HKEY_USERS,
     L"S-1-5-18\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe"},
    {HKEY_USERS,
     L"S-1-5-18\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Tallowick.exe"},
    {HKEY_USERS,
     L".DEFAULT\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe"},
    {HKEY_USERS,
     L".DEFAULT\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Tallowick.exe"},
}};

// Both run all six steps; the result is the error of the last step that
// failed, 0 when none did.
LONG CreateVeskIFEORegistry();
LONG DeleteVeskIFEORegistry();
// The same over another set of keys.
LONG CreateVeskIFEORegistry(const std::array<IFEOKey, 6>& keys);
LONG DeleteVeskIFEORegistry(const std::array<IFEOKey, 6>& keys);
