#pragma once
// The catalog functions of wintrust.dll, bound once on first use and read-only
// afterwards; the module is freed when the library unloads.
#include <windows.h>

#include <wincrypt.h>
#include <mscat.h>

#include <functional>

struct CatalogFunctionTable {
    using PFN_EnumCatalogFromHash = HCATINFO(WINAPI*)(HCATADMIN, BYTE*, DWORD, DWORD, HCATINFO*);
    using PFN_CatalogInfoFromContext = BOOL(WINAPI*)(HCATINFO, CATALOG_INFO*, DWORD);
    using PFN_ReleaseCatalogContext = BOOL(WINAPI*)(HCATADMIN, HCATINFO, DWORD);
    using PFN_ReleaseContext = BOOL(WINAPI*)(HCATADMIN, DWORD);
    using PFN_CalcHashFromFileHandle2 = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);
    using PFN_AcquireContext2 = BOOL(WINAPI*)(HCATADMIN*, const GUID*, const WCHAR*, const CERT_STRONG_SIGN_PARA*,
                                              DWORD);
    using PFN_CalcHashFromFileHandle = BOOL(WINAPI*)(HANDLE, DWORD*, BYTE*, DWORD);
    using PFN_AcquireContext = BOOL(WINAPI*)(HCATADMIN*, const GUID*, DWORD);
    using PFN_VerifyTrust = LONG(WINAPI*)(HWND, GUID*, LPVOID);

    PFN_EnumCatalogFromHash pfEnumCatalogFromHash = nullptr;
    PFN_CatalogInfoFromContext pfCatalogInfoFromContext = nullptr;
    PFN_ReleaseCatalogContext pfReleaseCatalogContext = nullptr;
    PFN_ReleaseContext pfReleaseContext = nullptr;
    PFN_CalcHashFromFileHandle2 pfCalcHashFromFileHandle2 = nullptr;
    PFN_AcquireContext2 pfAcquireContext2 = nullptr;
    PFN_CalcHashFromFileHandle pfCalcHashFromFileHandle = nullptr;
    PFN_AcquireContext pfAcquireContext = nullptr;
    // WinVerifyTrust, which proves a catalog before its signer counts; without
    // it no catalog is trusted.
    PFN_VerifyTrust pfVerifyTrust = nullptr;
    bool bAvailable = false;         // the catalog path may be used
    bool bSecondGeneration = false;  // use the "2" functions with SHA1
};

// Fills the table from a lookup of export names; what a name lacks stays null.
using CatalogExportLookup = std::function<FARPROC(const char* name)>;
void BindCatalogFunctions(CatalogFunctionTable& table, const CatalogExportLookup& lookup);

// The table bound from the system's wintrust.dll on first use.
const CatalogFunctionTable& CatalogFunctions() noexcept;
