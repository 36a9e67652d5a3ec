#pragma once
// Running a command line and waiting for it; the image path of a process.
#include <windows.h>

#include <cstdint>
#include <string>

#include "VeskStatus.h"

inline constexpr DWORD EXECUTE_COMMAND_TIMEOUT_MS = 310000;

// Runs the whole command line (at most `length` characters of it) without a
// window. VESK_OK only when the program ended with exit code 0; a program
// still running at the timeout is left running.
VESKSTATUS ExecuteCommand(const wchar_t* commandLine, size_t length);
VESKSTATUS ExecuteCommand(const wchar_t* commandLine, size_t length, DWORD timeoutMs);

VESKSTATUS GetProcessImagePath(uint32_t processId, std::wstring& path);
