#include "LogLine.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {
constexpr wchar_t kNull[] = L"(NULL)";
constexpr size_t kNarrowStackChars = 512;
constexpr size_t kFormatChars = 1024;
}  // namespace

CWideStream& CWideStream::Append(const void* bytes, size_t n) noexcept
{
    if (m_bFailed)
        return *this;
    // Cut at the cap, on a whole wide character.
    const size_t room = LOG_LINE_MAX_BYTES - m_uiByteCount;
    if (n > room)
        n = room & ~(sizeof(wchar_t) - 1);
    if (n == 0)
        return *this;
    const size_t needed = m_uiByteCount + n;
    if (needed > m_buffer.size() && Resize(std::min(2 * needed, LOG_LINE_MAX_BYTES)).m_bFailed)
        return *this;
    std::memcpy(m_buffer.data() + m_uiByteCount, bytes, n);
    m_uiByteCount = static_cast<uint32_t>(needed);
    return *this;
}

CWideStream& CWideStream::Resize(size_t n) noexcept
{
    n = std::min(n, LOG_LINE_MAX_BYTES);
    try {
        if (n > m_buffer.capacity())
            m_buffer.reserve(std::max<size_t>(n, m_buffer.capacity() + m_buffer.capacity() / 2));
        m_buffer.resize(n, 0);
    } catch (...) {
        m_bFailed = true;
        return *this;
    }
    if (m_uiByteCount > n)
        m_uiByteCount = static_cast<uint32_t>(n);
    return *this;
}

CWideStream& CWideStream::AppendString(const wchar_t* text) noexcept
{
    if (!text)
        text = kNull;
    return Append(text, std::wcslen(text) * sizeof(wchar_t));
}

CWideStream& CWideStream::AppendWString(std::wstring_view text) noexcept
{
    return Append(text.data(), text.size() * sizeof(wchar_t));
}

CWideStream& CWideStream::AppendNarrowCString(const char* text) noexcept
{
    if (!text)
        return AppendString(nullptr);
    return AppendNarrowString(text, std::strlen(text));
}

CWideStream& CWideStream::AppendNarrowString(const char* text, size_t n) noexcept
{
    if (n == 0 || !text)
        return *this;
    // Beyond the cap nothing would be kept: so much is converted at most.
    n = std::min(n, LOG_LINE_MAX_BYTES);
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), nullptr, 0);
    if (needed < 1)
        return Append(text, n);

    wchar_t stackBuffer[kNarrowStackChars] = {};
    std::unique_ptr<wchar_t[]> heapBuffer;
    wchar_t* out = stackBuffer;
    if (static_cast<size_t>(needed) > kNarrowStackChars) {
        heapBuffer.reset(new (std::nothrow) wchar_t[needed]());
        if (!heapBuffer)
            return *this;
        out = heapBuffer.get();
    }
    const int converted = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), out, needed);
    if (converted < 1)
        return Append(text, n);
    return Append(out, static_cast<size_t>(converted) * sizeof(wchar_t));
}

CWideStream& CWideStream::AppendHexUInt64(uint64_t value) noexcept
{
    if (value == 0)
        return Append(L"0", sizeof(wchar_t));
    wchar_t digits[2 + 16];
    size_t pos = std::size(digits);
    while (value) {
        digits[--pos] = L"0123456789abcdef"[value & 0xF];
        value >>= 4;
    }
    digits[--pos] = L'x';
    digits[--pos] = L'0';
    return Append(digits + pos, (std::size(digits) - pos) * sizeof(wchar_t));
}

CWideStream& CWideStream::AppendHexInt32(int32_t value) noexcept
{
    return AppendHexUInt64(static_cast<uint32_t>(value));
}

CWideStream& CWideStream::AppendHexInt64(int64_t value) noexcept
{
    return AppendHexUInt64(static_cast<uint64_t>(value));
}

CWideStream& CWideStream::AppendBool(uint8_t value) noexcept
{
    const wchar_t c = static_cast<wchar_t>(L'0' + value);
    return Append(&c, sizeof c);
}

CWideStream& CWideStream::AppendBool(const void* pointer) noexcept
{
    return AppendBool(pointer ? 1 : 0);
}

CLogLine::CLogLine(VESK_LOG_HANDLE handle, const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile,
                   uint32_t line)
    : m_hLog(handle),
      m_wstrModule(moduleName ? moduleName : L""),
      m_uiLevel(level),
      m_pwszSourceFile(sourceFile),
      m_uiLine(line)
{
}

CLogLine& CLogLine::Flush(const CWideStream& stream)
{
    // A line that could not be built is dropped, not written in part.
    if (m_hLog && !stream.Failed())
        Log_Flush(m_hLog, m_wstrModule.c_str(), m_uiLevel, m_pwszSourceFile, m_uiLine, stream.Text(),
                  stream.ByteCount());
    return *this;
}

bool LogGateOpen(VESK_LOG_HANDLE handle, const wchar_t* moduleName, uint32_t level) noexcept
{
    if (!handle)
        return false;
    const uint32_t configured = Log_GetLogLevel(handle, moduleName);
    return configured != LOG_LEVEL_OFF && configured <= level;
}

CLogStatement::CLogStatement(const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile,
                             uint32_t line) noexcept
    : m_hLog(Log_GetDefaultHandle()),
      m_pwszModule(moduleName),
      m_uiLevel(level),
      m_pwszSourceFile(sourceFile),
      m_uiLine(line),
      m_bActive(LogGateOpen(m_hLog, moduleName, level))
{
}

void CLogStatement::Finish() noexcept
{
    m_bActive = false;
    try {
        CLogLine(m_hLog, m_pwszModule, m_uiLevel, m_pwszSourceFile, m_uiLine).Flush(m_stream);
    } catch (...) {
        // Logging never stops its caller.
    }
}

void FormatLogLine(const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile, uint32_t line,
                   const wchar_t* format, ...) noexcept
{
    VESK_LOG_HANDLE handle = Log_GetDefaultHandle();
    if (!LogGateOpen(handle, moduleName, level) || !format)
        return;

    wchar_t message[kFormatChars] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf_s(message, kFormatChars - 1, _TRUNCATE, format, args);
    va_end(args);
    message[kFormatChars - 1] = 0;

    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);

    wchar_t text[kFormatChars] = {};
    _snwprintf_s(text, kFormatChars - 2, _TRUNCATE, L"%I64u, <%d:%d>, %s",
                 static_cast<unsigned long long>(counter.QuadPart), static_cast<int>(GetCurrentProcessId()),
                 static_cast<int>(GetCurrentThreadId()), message);
    text[kFormatChars - 1] = 0;

    if (!LogGateOpen(handle, moduleName, level))
        return;
    try {
        CWideStream stream;
        stream.Append(text, std::wcslen(text) * sizeof(wchar_t));
        CLogLine(handle, moduleName, level, sourceFile, line).Flush(stream);
    } catch (...) {
    }
}
