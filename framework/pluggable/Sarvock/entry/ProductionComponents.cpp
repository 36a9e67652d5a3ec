#include "ProductionComponents.h"

#include <new>

#include "DriverHelperAdapter.h"
#include "PoolPort.h"
#include "SignCheckGate.h"

namespace {

class CProductionComponents final : public IPluginComponents {
public:
    // With the check on, only a helper library signed by the maker loads.
    bool VerifyHelperFile(const std::wstring& path) override { return QXSignCheck(path.c_str()); }

    std::unique_ptr<IDriverHelperPort> MakeDriverHelper(const std::wstring& folder, VESKSTATUS& status) override
    {
        return std::unique_ptr<IDriverHelperPort>(new (std::nothrow) CDriverHelperAdapter(&status, folder));
    }

    std::unique_ptr<IEventPoolPort> MakePool(const PoolArguments& arguments) override
    {
        // The driver helper start-up made is always this adapter.
        auto* driver = static_cast<CDriverHelperAdapter*>(arguments.pDriver);
        PoolHooks hooks;
        hooks.disableOnAccess = arguments.disableOnAccess;
        hooks.shutdownSysHookAndWait = arguments.shutdownSysHookAndWait;
        return std::unique_ptr<IEventPoolPort>(new (std::nothrow)
                                                   CPoolPort(*driver, arguments.pHost, std::move(hooks),
                                                             arguments.pInterface));
    }
};

}  // namespace

IPluginComponents& ProductionComponents()
{
    static CProductionComponents components;
    return components;
}
