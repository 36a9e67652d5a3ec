#pragma once
// One log line under construction (CLogLine) and its wide text (CWideStream),
// the statement macros that gate on the configured level before anything is
// formatted, and the printf-style FormatLogLine.
//
// A library chooses its module name by defining VESK_LOG_MODULE_ID as one of
// the names in LogModules (the build does this per target).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VeskLog.h"

namespace LogModules {
inline constexpr const wchar_t* Sarvock = L"Sarvock";
inline constexpr const wchar_t* UtilCommon = L"Util COMMON";
inline constexpr const wchar_t* CoreConfigRepository = L"Core Config Repository";
}  // namespace LogModules

// The stream never throws: a line longer than LOG_LINE_MAX_BYTES is cut
// there, and a line whose buffer cannot be had is marked failed, takes no
// more text and is not written.
inline constexpr size_t LOG_LINE_MAX_BYTES = size_t{1} << 20;

class CWideStream {
public:
    CWideStream() = default;

    CWideStream& Append(const void* bytes, size_t n) noexcept;
    CWideStream& Resize(size_t n) noexcept;
    CWideStream& AppendString(const wchar_t* text) noexcept;
    CWideStream& AppendWString(std::wstring_view text) noexcept;
    CWideStream& AppendNarrowCString(const char* text) noexcept;
    CWideStream& AppendNarrowString(const char* text, size_t n) noexcept;
    CWideStream& AppendHexInt32(int32_t value) noexcept;
    CWideStream& AppendHexInt64(int64_t value) noexcept;
    CWideStream& AppendHexUInt64(uint64_t value) noexcept;
    CWideStream& AppendBool(uint8_t value) noexcept;
    CWideStream& AppendBool(const void* pointer) noexcept;

    // The text: wide characters without terminator; null while nothing was written.
    const wchar_t* Text() const noexcept
    {
        return m_uiByteCount ? reinterpret_cast<const wchar_t*>(m_buffer.data()) : nullptr;
    }
    uint32_t ByteCount() const noexcept { return m_uiByteCount; }
    std::wstring_view View() const noexcept { return {Text(), m_uiByteCount / sizeof(wchar_t)}; }
    size_t BufferSize() const noexcept { return m_buffer.size(); }
    // True once a part of the line could not be stored: the line is dropped.
    bool Failed() const noexcept { return m_bFailed; }

    CWideStream& operator<<(const wchar_t* text) noexcept { return AppendString(text); }
    CWideStream& operator<<(wchar_t* text) noexcept { return AppendString(text); }
    CWideStream& operator<<(const std::wstring& text) noexcept { return AppendWString(text); }
    CWideStream& operator<<(std::wstring_view text) noexcept { return AppendWString(text); }
    CWideStream& operator<<(const char* text) noexcept { return AppendNarrowCString(text); }
    CWideStream& operator<<(const std::string& text) noexcept { return AppendNarrowString(text.data(), text.size()); }
    CWideStream& operator<<(wchar_t c) noexcept { return Append(&c, sizeof c); }
    CWideStream& operator<<(bool value) noexcept { return AppendBool(value ? 1 : 0); }
    CWideStream& operator<<(int32_t value) noexcept { return AppendHexInt32(value); }
    CWideStream& operator<<(uint32_t value) noexcept { return AppendHexInt32(static_cast<int32_t>(value)); }
    CWideStream& operator<<(long value) noexcept { return AppendHexInt32(static_cast<int32_t>(value)); }
    CWideStream& operator<<(unsigned long value) noexcept { return AppendHexInt32(static_cast<int32_t>(value)); }
    CWideStream& operator<<(int64_t value) noexcept { return AppendHexInt64(value); }
    CWideStream& operator<<(uint64_t value) noexcept { return AppendHexUInt64(value); }
    CWideStream& operator<<(uint16_t value) noexcept { return AppendHexInt32(value); }
    CWideStream& operator<<(uint8_t value) noexcept { return AppendHexInt32(value); }
    CWideStream& operator<<(const void* pointer) noexcept { return AppendBool(pointer); }

private:
    std::vector<uint8_t> m_buffer;  // grown ahead of the text, zero-filled
    uint32_t m_uiByteCount = 0;     // bytes of text written so far, at most LOG_LINE_MAX_BYTES
    bool m_bFailed = false;
};

class CLogLine {
public:
    CLogLine(VESK_LOG_HANDLE handle, const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile,
             uint32_t line);
    CLogLine(const CLogLine&) = delete;
    CLogLine& operator=(const CLogLine&) = delete;

    CLogLine& Flush(const CWideStream& stream);

private:
    VESK_LOG_HANDLE m_hLog;
    std::wstring m_wstrModule;
    uint32_t m_uiLevel;
    const wchar_t* m_pwszSourceFile;
    uint32_t m_uiLine;
};

// True when a line of this level of the module would be written; asks the log
// library afresh every time, so a change of level takes effect at once.
bool LogGateOpen(VESK_LOG_HANDLE handle, const wchar_t* moduleName, uint32_t level) noexcept;

// One logging statement: gate first, then appends, then one flush at the end.
class CLogStatement {
public:
    CLogStatement(const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile, uint32_t line) noexcept;
    CLogStatement(const CLogStatement&) = delete;
    CLogStatement& operator=(const CLogStatement&) = delete;

    bool Active() const noexcept { return m_bActive; }
    void Finish() noexcept;
    CWideStream& Stream() noexcept { return m_stream; }

private:
    VESK_LOG_HANDLE m_hLog;
    const wchar_t* m_pwszModule;
    uint32_t m_uiLevel;
    const wchar_t* m_pwszSourceFile;
    uint32_t m_uiLine;
    bool m_bActive;
    CWideStream m_stream;
};

void FormatLogLine(const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile, uint32_t line,
                   const wchar_t* format, ...) noexcept;

#define VESK_WIDEN_(x) L##x
#define VESK_WIDEN(x) VESK_WIDEN_(x)
// A class whose work spans several files may name one source for them all,
// by defining this before its first include.
#ifndef VESK_SOURCE_FILE
#define VESK_SOURCE_FILE VESK_WIDEN(__FILE_NAME__)
#endif

#ifndef VESK_LOG_MODULE_ID
#define VESK_LOG_MODULE_ID Sarvock
#endif
#define VESK_LOG_MODULE ::LogModules::VESK_LOG_MODULE_ID

// LOG_AT(level) << a << b; is one statement; nothing after << is evaluated
// when the gate is closed.
#define LOG_AT(level)                                                                             \
    for (CLogStatement vesk_log_statement_(VESK_LOG_MODULE, (level), VESK_SOURCE_FILE, __LINE__); \
         vesk_log_statement_.Active(); vesk_log_statement_.Finish())                              \
    vesk_log_statement_.Stream()

#define LOG_DETAIL LOG_AT(LOG_LEVEL_DETAIL)
#define LOG_INFO LOG_AT(LOG_LEVEL_INFO)
#define LOG_NOTICE LOG_AT(LOG_LEVEL_NOTICE)
#define LOG_ERROR LOG_AT(LOG_LEVEL_ERROR)
#define LOG_CRITICAL LOG_AT(LOG_LEVEL_CRITICAL)

#define LOG_FORMAT(level, ...) FormatLogLine(VESK_LOG_MODULE, (level), VESK_SOURCE_FILE, __LINE__, __VA_ARGS__)

// Entry and exit lines: "==> Name," and "<== Name,".
#define LOG_ENTER(name) LOG_INFO << L"==> " << name << L","
#define LOG_LEAVE(name) LOG_INFO << L"<== " << name << L","
