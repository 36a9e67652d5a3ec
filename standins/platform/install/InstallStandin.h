#pragma once
// Test controls of the stand-in installation library.
#include "VeskInstall.h"

struct InstallStandinActions {
    uint32_t uiRecoveries;       // driver-file recoveries asked for
    uint32_t uiWrappers;         // driver installers created
    uint32_t uiUninstalls;       // uninstall actions run
    uint32_t uiInstalls;         // install actions run
    uint32_t uiUninitialized;    // installers uninitialised
    uint32_t uiLastComponentId;  // of the last recovery
};

extern "C" {
VESK_INSTALL_API void InstallStandin_Reset();
// Null: the folder cannot be had.
VESK_INSTALL_API void InstallStandin_SetInstalledFolder(const wchar_t* folder);
// The service state that QueryStatus reports (SERVICE_RUNNING counts as started);
// a failing status makes the query itself fail.
VESK_INSTALL_API void InstallStandin_SetServiceState(uint32_t currentState, uint32_t error, VESKSTATUS queryStatus);
VESK_INSTALL_API void InstallStandin_SetRecoveryResult(VESKSTATUS status);
// What GetAutoDetectCPUMode answers (0 after a reset).
VESK_INSTALL_API void InstallStandin_SetAutoDetectCPUMode(uint8_t mode);
VESK_INSTALL_API void InstallStandin_SetWrapperResults(VESKSTATUS initialize, VESKSTATUS uninstall, VESKSTATUS install);
VESK_INSTALL_API void InstallStandin_GetActions(InstallStandinActions* actions);
}
