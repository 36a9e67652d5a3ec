#pragma once
// Gives a test a private HKEY_LOCAL_MACHINE: a fresh key under the current
// user that stands in for the machine hive while the fixture lives.
#include <windows.h>

#include <string>

class PrivateHklm {
public:
    PrivateHklm();
    ~PrivateHklm();
    PrivateHklm(const PrivateHklm&) = delete;
    PrivateHklm& operator=(const PrivateHklm&) = delete;

    bool Ready() const { return m_root != nullptr; }
    // Writes a value of any type and size, below the private hive.
    void WriteRaw(const wchar_t* keyPath, const wchar_t* name, DWORD type, const void* data, DWORD size) const;
    bool KeyExists(const wchar_t* keyPath) const;

private:
    std::wstring m_path;
    HKEY m_root = nullptr;
};
