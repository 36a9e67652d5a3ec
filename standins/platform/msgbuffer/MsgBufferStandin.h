#pragma once
// Statuses and test controls of the stand-in message-buffer library.
#include "VeskMsg.h"

inline constexpr VESKSTATUS VESK_MSG_E_INVALID_HANDLE = 0xE0190001;
inline constexpr VESKSTATUS VESK_MSG_E_NOT_FOUND = 0xE0190002;
inline constexpr VESKSTATUS VESK_MSG_E_TYPE_MISMATCH = 0xE0190003;
inline constexpr VESKSTATUS VESK_MSG_E_BUFFER_TOO_SMALL = 0xE0190004;
inline constexpr VESKSTATUS VESK_MSG_E_INVALID_ARG = 0xE0190006;

extern "C" {
// Trees alive now: a test checks that every handle was given back.
VESK_MSG_API int64_t MsgStandin_LiveNodes();
}
