#include "LogCapture.h"

#include "DebugLogStandin.h"

LogCapture::LogCapture(uint32_t level)
{
    LogStandin_SetDefaultLevel(level);
    LogStandin_SetObserver(&LogCapture::Observe, this);
}

LogCapture::~LogCapture()
{
    LogStandin_SetObserver(nullptr, nullptr);
    LogStandin_SetDefaultLevel(0);
}

void LogCapture::Observe(void* context, const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile,
                         uint32_t line, const wchar_t* text, uint32_t byteCount)
{
    auto* self = static_cast<LogCapture*>(context);
    CapturedLine captured{moduleName ? moduleName : L"",
                          level,
                          sourceFile ? sourceFile : L"",
                          line,
                          text ? std::wstring(text, byteCount / sizeof(wchar_t)) : std::wstring(),
                          text == nullptr,
                          byteCount};
    std::lock_guard guard(self->m_lock);
    self->m_lines.push_back(std::move(captured));
}

std::vector<CapturedLine> LogCapture::Lines() const
{
    std::lock_guard guard(m_lock);
    return m_lines;
}

bool LogCapture::Contains(const std::wstring& fragment) const
{
    return Count(fragment) > 0;
}

size_t LogCapture::Count(const std::wstring& fragment) const
{
    std::lock_guard guard(m_lock);
    size_t n = 0;
    for (const CapturedLine& line : m_lines)
        n += line.text.find(fragment) != std::wstring::npos;
    return n;
}

void LogCapture::Clear()
{
    std::lock_guard guard(m_lock);
    m_lines.clear();
}
