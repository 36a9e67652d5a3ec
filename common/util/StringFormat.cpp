#include "StringFormat.h"

#include <cwchar>
#include <memory>
#include <new>

#include "LogLine.h"

void FormatV(std::wstring& out, const wchar_t* format, va_list args) noexcept
{
    if (format == nullptr)
        return;
    va_list measure;
    va_copy(measure, args);
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length < 0)
        return;

    const size_t count = static_cast<size_t>(length) + 1;
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[count]);
    if (!buffer) {
        LOG_ERROR << L"Failed to allocate memory in FormatV. Buffer length = " << static_cast<uint64_t>(count);
        return;
    }
    va_list print;
    va_copy(print, args);
    const int written = _vsnwprintf_s(buffer.get(), count, _TRUNCATE, format, print);
    va_end(print);
    if (written < 0)
        return;
    try {
        out.assign(buffer.get(), static_cast<size_t>(written));
    } catch (...) {
        LOG_ERROR << L"Failed to allocate memory in FormatV. Buffer length = " << static_cast<uint64_t>(count);
    }
}

void Format(std::wstring& out, const wchar_t* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    FormatV(out, format, args);
    va_end(args);
}

int32_t GetItemLengthF(va_list& args, int32_t width, int32_t precision) noexcept
{
    const int32_t count = (width > precision + 318 ? width : precision + 318) + 1;
    const double value = va_arg(args, double);
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[static_cast<size_t>(count)]);
    if (!buffer) {
        LOG_ERROR << L"Failed to allocate memory in GetItemLengthF. Buffer length = " << count;
        return count;
    }
    const int written =
        _snwprintf_s(buffer.get(), static_cast<size_t>(count), _TRUNCATE, L"%*.*f", width, precision + 6, value);
    if (written < 0)
        return static_cast<int32_t>(wcsnlen(buffer.get(), static_cast<size_t>(count)));
    return written;
}
