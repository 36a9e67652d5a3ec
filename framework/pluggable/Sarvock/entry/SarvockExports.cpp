// DllMain and the ten exports. Each runs through the one exception boundary
// and hands the call to the module's one CPluginModule.
#include <windows.h>

#include "CommonPluginInterface.h"
#include "ExceptionBoundary.h"
#include "PluginModule.h"
#include "ProductionComponents.h"
#include "VeskModule.h"

namespace {

// Never destroyed: the host may unload the library without the tear-down, and
// nothing may wait for a thread under the loader's lock.
CPluginModule& Module()
{
    static CPluginModule* module = new CPluginModule(ProductionComponents());
    return *module;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(module);
    return TRUE;
}

extern "C" {

VESKSTATUS Plugin_Interface_Initialize(PluginInterfaceOrganizer* host)
{
    return GuardedCall(L"Plugin_Interface_Initialize", VESK_E_PLUGIN_INIT_FAILED,
                       [&] { return Module().Initialize(host); });
}

VESKSTATUS Plugin_Interface_PostInitialize()
{
    return GuardedCall(L"Plugin_Interface_PostInitialize", VESK_OK, [] { return Module().PostInitialize(); });
}

VESKSTATUS Plugin_Interface_PreUninitialize()
{
    return GuardedCall(L"Plugin_Interface_PreUninitialize", VESK_E_UNREGISTER_COMMANDS,
                       [] { return Module().PreUninitialize(); });
}

VESKSTATUS Plugin_Interface_Uninitialize()
{
    return GuardedCall(L"Plugin_Interface_Uninitialize", VESK_E_PLUGIN_NOT_RUNNING,
                       [] { return Module().Uninitialize(); });
}

VESKSTATUS Plugin_Interface_OnNotify(uint32_t id, void* in, void* out)
{
    return GuardedCall(L"Plugin_Interface_OnNotify", VESK_E_NOT_SUPPORTED,
                       [&] { return Module().OnNotify(id, in, out); });
}

VESKSTATUS Plugin_Interface_CallFunc(ICommonPluginInterface* object, uint32_t functionId, void* in, void* out)
{
    return GuardedCall(L"Plugin_Interface_CallFunc", VESK_E_OUT_OF_MEMORY,
                       [&] { return object ? object->CallFunc(functionId, in, out) : VESK_E_NO_INTERFACE_OBJECT; });
}

ICommonPluginInterface* Plugin_Interface_QueryInterface(uint32_t interfaceId)
{
    return GuardedCall(L"Plugin_Interface_QueryInterface", static_cast<ICommonPluginInterface*>(nullptr),
                       [&]() -> ICommonPluginInterface* {
                           return interfaceId == SARVOCK_INTERFACE_ID ? Module().Interface() : nullptr;
                       });
}

VESKSTATUS Plugin_Interface_Release()
{
    return VESK_OK;
}

uint32_t Plugin_Interface_GetModuleID()
{
    return SARVOCK_MODULE_ID;
}

void Plugin_Interface_GetModuleVersion(uint32_t* version)
{
    if (!version)
        return;
    for (const uint32_t part : SARVOCK_VERSION)
        *version++ = part;
}

}  // extern "C"
