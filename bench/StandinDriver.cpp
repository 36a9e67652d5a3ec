#include "StandinDriver.h"

#include <cstring>

#include "ModuleExport.h"

namespace {

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& slot, std::wstring& failure)
{
    slot = ModuleExport<Fn>(module, name);
    if (!slot)
        failure = L"the stand-in driver has no " + std::wstring(name, name + strlen(name));
    return slot != nullptr;
}

}  // namespace

bool StandinDriver::Load(const std::wstring& path, std::wstring& failure)
{
    wstrPath = path;
    hModule = LoadLibraryW(path.c_str());  // kept for the program's life
    if (!hModule) {
        failure = L"cannot load " + path;
        return false;
    }
    return Bind(hModule, "QxStandin_Reset", pfReset, failure) &&
           Bind(hModule, "QxStandin_SetGuardPages", pfSetGuardPages, failure) &&
           Bind(hModule, "QxStandin_SetDeliveryThreads", pfSetDeliveryThreads, failure) &&
           Bind(hModule, "QxStandin_InjectEvent", pfInjectEvent, failure) &&
           Bind(hModule, "QxStandin_WaitEvent", pfWaitEvent, failure) &&
           Bind(hModule, "QxStandin_WaitIdle", pfWaitIdle, failure) &&
           Bind(hModule, "QxStandin_ForgetFinished", pfForgetFinished, failure) &&
           Bind(hModule, "QxStandin_CheckLedger", pfCheckLedger, failure) &&
           Bind(hModule, "QxStandin_GetViolation", pfGetViolation, failure) &&
           Bind(hModule, "QxStandin_GetTotals", pfGetTotals, failure) &&
           Bind(hModule, "QXSYSEVT_InitializeEx", pfInitializeEx, failure) &&
           Bind(hModule, "QXSYSEVT_DeInitialize", pfDeInitialize, failure) &&
           Bind(hModule, "QXSYSEVT_RegisterCallbackFunction", pfRegisterCallback, failure) &&
           Bind(hModule, "QXSYSEVT_UnRegisterCallbackFunction", pfUnRegisterCallback, failure) &&
           Bind(hModule, "QXSYSEVT_StartExecute", pfStartExecute, failure) &&
           Bind(hModule, "QXSYSEVT_StopExecute", pfStopExecute, failure) &&
           Bind(hModule, "QXSYSEVT_ReplyEventReport", pfReplyEventReport, failure) &&
           Bind(hModule, "QXSYSEVT_ReleaseEventReport", pfReleaseEventReport, failure);
}

uint32_t StandinDriver::CheckLedger(std::wstring& text) const
{
    const uint32_t count = pfCheckLedger();
    QxStandinViolation violation{};
    for (uint32_t i = 0; i < count && i < 10 && pfGetViolation(i, &violation); ++i)
        text += std::wstring(violation.wszText) + L"\n";
    return count;
}
