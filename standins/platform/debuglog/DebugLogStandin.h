#pragma once
// Test controls of the stand-in debug-log library. Lines go to the file named
// by VESK_LOG_FILE (or to the console when it is "-"), and to an observer a
// test installs. Levels are per module; VESK_LOG_LEVEL sets the default.
#include <cstdint>

#include "VeskLog.h"

using PFN_LogObserver = void (*)(void* context, const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile,
                                 uint32_t line, const wchar_t* text, uint32_t byteCount);

extern "C" {
VESK_LOG_API void LogStandin_SetLevel(const wchar_t* moduleName, uint32_t level);
VESK_LOG_API void LogStandin_SetDefaultLevel(uint32_t level);
VESK_LOG_API void LogStandin_SetAvailable(int available);
VESK_LOG_API void LogStandin_SetObserver(PFN_LogObserver observer, void* context);
VESK_LOG_API void LogStandin_SetFile(const wchar_t* path);
VESK_LOG_API uint64_t LogStandin_LineCount();
}
