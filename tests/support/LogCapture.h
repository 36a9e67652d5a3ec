#pragma once
// Collects the lines that reach the stand-in debug-log library while it lives.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct CapturedLine {
    std::wstring module;
    uint32_t level;
    std::wstring file;
    uint32_t line;
    std::wstring text;
    bool nullText;
    uint32_t byteCount;
};

class LogCapture {
public:
    // Sets every module's level (0 keeps the log off).
    explicit LogCapture(uint32_t level = 1);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLine> Lines() const;
    bool Contains(const std::wstring& fragment) const;
    size_t Count(const std::wstring& fragment) const;
    void Clear();

private:
    static void Observe(void* context, const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile,
                        uint32_t line, const wchar_t* text, uint32_t byteCount);
    mutable std::mutex m_lock;
    std::vector<CapturedLine> m_lines;
};
