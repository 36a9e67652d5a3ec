#pragma once
// Starting and stopping a driver's service and waiting, with bounded polling,
// until it reaches the requested state. A driver is never stopped while one
// of its user-mode instances (a mailslot named after it) is attached.
#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr DWORD SERVICE_STATE_TIMEOUT_MS = 30000;
inline constexpr uint32_t DRIVER_INSTANCE_SLOTS = 16;

bool StartDriverService(const wchar_t* serviceName, DWORD managerAccess, DWORD serviceAccess);
bool StopDriverService(const wchar_t* serviceName, DWORD managerAccess, DWORD serviceAccess);
bool StartServiceAndWait(SC_HANDLE manager, const wchar_t* serviceName, DWORD serviceAccess);
bool StopServiceAndWait(SC_HANDLE manager, const wchar_t* serviceName, DWORD serviceAccess);

// INFINITE never expires. A service whose checkpoint goes back while its state
// stays the same ends the wait with false.
bool WaitForServiceState(SC_HANDLE service, DWORD desiredState, SERVICE_STATUS* status, DWORD timeoutMs);
// The service's wait hint / 10, within 1 to 10 seconds.
DWORD ServicePollIntervalMs(DWORD waitHint) noexcept;

// "\\.\mailslot\<name>_INSTANCE<n>".
std::wstring DriverInstanceMailslot(const wchar_t* serviceName, uint32_t instance);
// True when none of the driver's instance mailslots can be opened.
bool NoDriverInstance(const wchar_t* serviceName);

// Prints a narrow printf-style message to the process's standard output.
void DebugPrintf(const char* format, ...);
