#pragma once
// Lines of the busy-state announcements that are written at level 4 whatever
// level is configured, and then once more under the usual level test, so that
// state changes are on record even with logging turned down.
#include <cstdint>
#include <string_view>

#include "LogLine.h"

void WriteUngatedLine(const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile, uint32_t line,
                      std::wstring_view text) noexcept;

inline constexpr uint32_t kUngatedLogLevel = 4;

// text is a std::wstring_view; it is written twice: ungated at level 4, then at gatedLevel.
#define LOG_UNGATED_AND_AT(gatedLevel, text)                                                                 \
    do {                                                                                                     \
        const std::wstring_view vesk_ungated_text_ = (text);                                                 \
        WriteUngatedLine(VESK_LOG_MODULE, kUngatedLogLevel, VESK_SOURCE_FILE, __LINE__, vesk_ungated_text_); \
        LOG_AT(gatedLevel) << vesk_ungated_text_;                                                            \
    } while (0)
