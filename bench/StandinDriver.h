#pragma once
// One loaded copy of the stand-in driver helper library, its test controls and
// the helper functions that an adapter calls, bound by name. The plug-in and
// the floor each get a copy of the same file, so that each has a ledger and
// delivery threads of its own and the two can run side by side.
#include <windows.h>

#include <string>

#include "QxSysEvtStandin.h"

struct StandinDriver {
    HMODULE hModule = nullptr;
    std::wstring wstrPath;

    decltype(&QxStandin_Reset) pfReset = nullptr;
    decltype(&QxStandin_SetGuardPages) pfSetGuardPages = nullptr;
    decltype(&QxStandin_SetDeliveryThreads) pfSetDeliveryThreads = nullptr;
    decltype(&QxStandin_InjectEvent) pfInjectEvent = nullptr;
    decltype(&QxStandin_WaitEvent) pfWaitEvent = nullptr;
    decltype(&QxStandin_WaitIdle) pfWaitIdle = nullptr;
    decltype(&QxStandin_ForgetFinished) pfForgetFinished = nullptr;
    decltype(&QxStandin_CheckLedger) pfCheckLedger = nullptr;
    decltype(&QxStandin_GetViolation) pfGetViolation = nullptr;
    decltype(&QxStandin_GetTotals) pfGetTotals = nullptr;

    // What an adapter calls.
    PFN_QXSYSEVT_InitializeEx pfInitializeEx = nullptr;
    PFN_QXSYSEVT_DeInitialize pfDeInitialize = nullptr;
    PFN_QXSYSEVT_RegisterCallbackFunction pfRegisterCallback = nullptr;
    PFN_QXSYSEVT_UnRegisterCallbackFunction pfUnRegisterCallback = nullptr;
    PFN_QXSYSEVT_StartExecute pfStartExecute = nullptr;
    PFN_QXSYSEVT_StopExecute pfStopExecute = nullptr;
    PFN_QXSYSEVT_ReplyEventReport pfReplyEventReport = nullptr;
    PFN_QXSYSEVT_ReleaseEventReport pfReleaseEventReport = nullptr;

    // Loads the library at `path` (a copy already loaded there is shared) and
    // binds every function; false, with the missing name, when one is absent.
    bool Load(const std::wstring& path, std::wstring& failure);
    // The ledger's violations after the open reports are counted, as text.
    uint32_t CheckLedger(std::wstring& text) const;
};
