#include "UngatedLog.h"

void WriteUngatedLine(const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile, uint32_t line,
                      std::wstring_view text) noexcept
{
    try {
        CWideStream stream;
        stream << text;
        CLogLine(Log_GetDefaultHandle(), moduleName, level, sourceFile, line).Flush(stream);
    } catch (...) {
        // Logging never stops its caller.
    }
}
