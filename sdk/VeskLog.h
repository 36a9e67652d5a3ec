#pragma once
// The platform debug-log library: the only three calls the plug-in makes.
#include <cstdint>

#include "VeskApi.h"

#ifdef VESK_LOG_EXPORTS
#define VESK_LOG_API VESK_DLLEXPORT
#else
#define VESK_LOG_API VESK_DLLIMPORT
#endif

using VESK_LOG_HANDLE = void*;

extern "C" {
VESK_LOG_API VESK_LOG_HANDLE Log_GetDefaultHandle();
VESK_LOG_API uint32_t Log_GetLogLevel(VESK_LOG_HANDLE handle, const wchar_t* moduleName);
VESK_LOG_API uint32_t Log_Flush(VESK_LOG_HANDLE handle, const wchar_t* moduleName, uint32_t level,
                                const wchar_t* sourceFile, uint32_t line, const wchar_t* text, uint32_t byteCount);
}

// Levels.
inline constexpr uint32_t LOG_LEVEL_OFF = 0;
inline constexpr uint32_t LOG_LEVEL_DETAIL = 1;
inline constexpr uint32_t LOG_LEVEL_INFO = 2;
inline constexpr uint32_t LOG_LEVEL_NOTICE = 3;
inline constexpr uint32_t LOG_LEVEL_ERROR = 5;
inline constexpr uint32_t LOG_LEVEL_CRITICAL = 6;
