// Loads a plug-in by path and binds the ten exports a host knows it by.
#include <windows.h>

#include "HostState.h"

namespace {

// F is deduced from the member passed in, so the type declared there is the signature later
// called; GetProcAddress matches by name alone. A missing export leaves the member null and
// returns false.
template <typename F>
bool Bind(HMODULE module, const char* name, F& function)
{
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

}  // namespace

// Returns 1 with the module loaded and listed, or 0 with the plug-in cleared; null arguments
// return 0 before anything is touched. No export is called here, so initializing is left to the
// caller.
extern "C" int HostStandin_LoadPlugin(const wchar_t* path, HostStandinPlugin* plugin)
{
    if (!path || !plugin)
        return 0;
    *plugin = {};
    HMODULE module = LoadLibraryW(path);
    if (!module)
        return 0;
    HostStandinPlugin bound{module};
    const bool complete = Bind(module, "Plugin_Interface_Initialize", bound.pfInitialize) &&
                          Bind(module, "Plugin_Interface_PostInitialize", bound.pfPostInitialize) &&
                          Bind(module, "Plugin_Interface_PreUninitialize", bound.pfPreUninitialize) &&
                          Bind(module, "Plugin_Interface_Uninitialize", bound.pfUninitialize) &&
                          Bind(module, "Plugin_Interface_OnNotify", bound.pfOnNotify) &&
                          Bind(module, "Plugin_Interface_CallFunc", bound.pfCallFunc) &&
                          Bind(module, "Plugin_Interface_QueryInterface", bound.pfQueryInterface) &&
                          Bind(module, "Plugin_Interface_Release", bound.pfRelease) &&
                          Bind(module, "Plugin_Interface_GetModuleID", bound.pfGetModuleID) &&
                          Bind(module, "Plugin_Interface_GetModuleVersion", bound.pfGetModuleVersion);
    // The chain stops at the first missing export. The partly filled copy is dropped, so a caller
    // sees ten pointers or none.
    if (!complete) {
        FreeLibrary(module);
        return 0;
    }
    *plugin = bound;
    hoststandin::HostState& state = hoststandin::State();
    std::lock_guard guard(state.lock);
    // CallPlugin searches this list by module id and interface when no added plug-in has the key.
    state.vecLoaded.push_back(bound);
    return 1;
}

extern "C" void HostStandin_UnloadPlugin(HostStandinPlugin* plugin)
{
    if (plugin && plugin->hModule) {
        hoststandin::HostState& state = hoststandin::State();
        std::lock_guard guard(state.lock);
        // The entry goes before the module does, so a later CallPlugin copies no pointers into
        // unloaded code.
        std::erase_if(state.vecLoaded,
                      [plugin](const HostStandinPlugin& loaded) { return loaded.hModule == plugin->hModule; });
        hoststandin::ForgetPostedEvents(state);
        hoststandin::ForgetPendingTasks(state);
    }
    // The lock's scope has ended: FreeLibrary may run the module's own detach code.
    if (plugin && plugin->hModule)
        FreeLibrary(plugin->hModule);
    if (plugin)
        *plugin = {};
}
