#pragma once
// Authenticode verification of a file, embedded or through the system's
// catalog database, with the signer's name.
#include <windows.h>

#include <cstdint>
#include <string>

#include "CatalogFunctions.h"
#include "UniqueHandle.h"

// Results of ForcePreIncludeQXFile below zero; zero or more is the length of
// the signer's name. The verdict is the separate `verified` flag.
inline constexpr int32_t SIGN_CHECK_BAD_ARGUMENT_OR_FILE = -1;
inline constexpr int32_t SIGN_CHECK_NO_CATALOG_FUNCTIONS = -2;
inline constexpr int32_t SIGN_CHECK_NO_CATALOG_CONTEXT = -3;

int32_t ForcePreIncludeQXFile(const wchar_t* fileName, wchar_t* signerName, uint32_t length, uint8_t* verified);
// The same against a given catalog function table.
int32_t ForcePreIncludeQXFile(const CatalogFunctionTable& catalog, const wchar_t* fileName, wchar_t* signerName,
                              uint32_t length, uint8_t* verified);

// Opens an existing file for reading and lets others only read it: while the
// handle is held nobody can write, replace, rename or delete the file, so the
// file that was checked is the one that is loaded. Empty on failure.
unique_file OpenSharingReadOnly(const wchar_t* fileName);

// The signer of a verified embedded signature, from WinVerifyTrust's state.
bool GetSignerName(HANDLE trustState, std::wstring& name);
// The signer of a catalog file.
bool GetCatalogSignerName(const wchar_t* catalogPath, std::wstring& name);
