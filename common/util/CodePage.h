#pragma once
// Conversions between wide strings and byte strings of a code page (UTF-8 above
// all). Each clears its output first, so a failure leaves it empty.
#include <windows.h>

#include <string>

#include "VeskStatus.h"

namespace NS_StringUtils {

VESKSTATUS MultiByteToWide(const char* text, std::wstring& out, UINT codePage);
VESKSTATUS MultiByteToWide(const std::string& text, std::wstring& out, UINT codePage);

// A length of -1 converts up to and including the terminator. The new buffer
// replaces *buffer (the old one is freed with free); the caller frees it with free.
VESKSTATUS WideToMultiByteBuffer(const wchar_t* text, int length, char** buffer, int* count, UINT codePage);

VESKSTATUS WideToMultiByte(const wchar_t* text, std::string& out, UINT codePage);
VESKSTATUS WideToMultiByte(const std::wstring& text, std::string& out, UINT codePage);

}  // namespace NS_StringUtils
