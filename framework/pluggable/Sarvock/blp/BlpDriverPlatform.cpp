#include "BlpDriverPlatform.h"

#include "BLPManager.h"
#include "BraskSysEvtHelper.h"

bool CBlpDriverPlatform::StartDriverService(const wchar_t* serviceName)
{
    return SystemDriverPlatform().StartDriverService(serviceName);
}

bool CBlpDriverPlatform::StopDriverService(const wchar_t* serviceName)
{
    return SystemDriverPlatform().StopDriverService(serviceName);
}

// Not the singleton: a manager of the kernel event driver's module alone, with
// the persisted state, that asks the driver and stores a changed status.
bool CBlpDriverPlatform::IsDornStoppedByBLP(CBraskSysEvtHelper& helper)
{
    BLPManager manager(BLP_MODULE_QXDORN);
    manager.SetDriverHelper(&helper);
    std::wstring document;
    bool unchanged = false;
    const bool stopped =
        manager.RetriveDriversStatusFromAllModules(document, unchanged, false) && manager.IsDriverStoppedByBLP();
    manager.SetDriverHelper(nullptr);
    return stopped;
}
