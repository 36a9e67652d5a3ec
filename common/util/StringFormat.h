#pragma once
// printf-style formatting into a wide string. The C runtime's wide formatter
// does the work, so "%s" reads a wide string as on Windows.
#include <cstdarg>
#include <cstdint>
#include <string>

// Replaces the content of out; on an allocation failure out keeps its content.
void FormatV(std::wstring& out, const wchar_t* format, va_list args) noexcept;
void Format(std::wstring& out, const wchar_t* format, ...) noexcept;

// Printed length of the next double argument under "%*.*f"; consumes it.
int32_t GetItemLengthF(va_list& args, int32_t width, int32_t precision) noexcept;
