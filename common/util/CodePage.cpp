#include "CodePage.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace NS_StringUtils {

namespace {
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
}  // namespace

VESKSTATUS MultiByteToWide(const char* text, std::wstring& out, UINT codePage)
{
    out.clear();
    if (text == nullptr)
        return VESK_E_INVALID_ARG;
    const int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length < 1)
        return VESK_E_CODEPAGE_MEASURE;
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[static_cast<size_t>(length) + 1]());
    if (!buffer)
        return VESK_E_OUT_OF_MEMORY;
    if (MultiByteToWideChar(codePage, 0, text, -1, buffer.get(), length) == 0)
        return FromWin32Error(GetLastError());
    out.assign(buffer.get());
    return VESK_OK;
}

VESKSTATUS MultiByteToWide(const std::string& text, std::wstring& out, UINT codePage)
{
    return MultiByteToWide(text.c_str(), out, codePage);
}

VESKSTATUS WideToMultiByteBuffer(const wchar_t* text, int length, char** buffer, int* count, UINT codePage)
{
    if (text == nullptr || buffer == nullptr || count == nullptr)
        return VESK_E_INVALID_ARG;
    const int bytes = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes < 1)
        return VESK_E_CODEPAGE_CONVERT;
    char* fresh = static_cast<char*>(std::calloc(static_cast<size_t>(bytes) + 1, 1));
    std::free(*buffer);
    *buffer = fresh;
    if (fresh == nullptr)
        return VESK_E_OUT_OF_MEMORY;
    const int written = WideCharToMultiByte(codePage, 0, text, length, fresh, bytes, nullptr, nullptr);
    if (written == 0)
        return FromWin32Error(GetLastError());
    *count = written;
    return VESK_OK;
}

VESKSTATUS WideToMultiByte(const wchar_t* text, std::string& out, UINT codePage)
{
    out.clear();
    char* raw = nullptr;
    int count = 0;
    const VESKSTATUS status = WideToMultiByteBuffer(text, -1, &raw, &count, codePage);
    const std::unique_ptr<char, FreeDeleter> owned(raw);
    if (Succeeded(status))
        out.assign(raw, strnlen(raw, static_cast<size_t>(count)));
    return status;
}

VESKSTATUS WideToMultiByte(const std::wstring& text, std::string& out, UINT codePage)
{
    return WideToMultiByte(text.c_str(), out, codePage);
}

}  // namespace NS_StringUtils
