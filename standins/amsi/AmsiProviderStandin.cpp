// Stand-in for the platform's AMSI provider: a DLL with a version resource
// whose registration writes, and whose unregistration removes, the provider's
// class and provider keys, as the shipped provider's own registration does.
#include <windows.h>

#include <olectl.h>

#include <string>

namespace {
constexpr const wchar_t* kClsid = L"{7c78d80d-77fd-4a05-8c52-eab6e140f021}";
#ifdef AMSI_STANDIN_WOW64
// Built as a 64-bit DLL like everything here, the 32-bit build names the keys
// that a 32-bit registration lands in.
constexpr const wchar_t* kClassesKey = L"SOFTWARE\\WOW6432Node\\Classes\\CLSID\\";
constexpr const wchar_t* kProvidersKey = L"SOFTWARE\\WOW6432Node\\Microsoft\\AMSI\\Providers\\";
#else
constexpr const wchar_t* kClassesKey = L"SOFTWARE\\Classes\\CLSID\\";
constexpr const wchar_t* kProvidersKey = L"SOFTWARE\\Microsoft\\AMSI\\Providers\\";
#endif
constexpr const wchar_t* kPrivateRootVariable = L"VESK_STANDIN_HKLM";

HMODULE g_hModule = nullptr;

// A test that gives itself a private HKEY_LOCAL_MACHINE (a key below
// HKEY_CURRENT_USER) names it in the environment, so the registering process
// writes to the same place.
void UsePrivateMachineRoot()
{
    wchar_t path[512] = {};
    const DWORD length = GetEnvironmentVariableW(kPrivateRootVariable, path, ARRAYSIZE(path));
    if (length == 0 || length >= ARRAYSIZE(path))
        return;
    HKEY root = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) ==
        ERROR_SUCCESS) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, root);
        RegCloseKey(root);
    }
}

LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS WriteKey(const std::wstring& path, const wchar_t* name, const std::wstring& text)
{
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = SetString(key, name, text);
        RegCloseKey(key);
    }
    return status;
}

LSTATUS DeleteKey(const std::wstring& path)
{
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return status;
    const LSTATUS removed = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    return removed == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : removed;
}
}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_hModule = instance;
    return TRUE;
}

STDAPI DllRegisterServer()
{
    UsePrivateMachineRoot();
    wchar_t modulePath[MAX_PATH] = {};
    GetModuleFileNameW(g_hModule, modulePath, MAX_PATH);
    const std::wstring classKey = std::wstring(kClassesKey) + kClsid;
    if (WriteKey(classKey, nullptr, L"VESK AMSI provider") != ERROR_SUCCESS ||
        WriteKey(classKey + L"\\InprocServer32", nullptr, modulePath) != ERROR_SUCCESS ||
        WriteKey(classKey + L"\\InprocServer32", L"ThreadingModel", L"Both") != ERROR_SUCCESS ||
        WriteKey(std::wstring(kProvidersKey) + kClsid, nullptr, L"VESK AMSI provider") != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    UsePrivateMachineRoot();
    if (DeleteKey(std::wstring(kClassesKey) + kClsid) != ERROR_SUCCESS ||
        DeleteKey(std::wstring(kProvidersKey) + kClsid) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return S_OK;
}
