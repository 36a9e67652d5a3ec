#include "PrivateHklm.h"

#include <atomic>

PrivateHklm::PrivateHklm()
{
    static std::atomic<int> counter{0};
    m_path =
        L"Software\\SarvockTests\\Hklm" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter++);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root, nullptr) !=
        ERROR_SUCCESS) {
        m_root = nullptr;
        return;
    }
    if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_root) != ERROR_SUCCESS) {
        RegCloseKey(m_root);
        m_root = nullptr;
    }
}

PrivateHklm::~PrivateHklm()
{
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (m_root != nullptr)
        RegCloseKey(m_root);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
}

void PrivateHklm::WriteRaw(const wchar_t* keyPath, const wchar_t* name, DWORD type, const void* data, DWORD size) const
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(m_root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

bool PrivateHklm::KeyExists(const wchar_t* keyPath) const
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(m_root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}
