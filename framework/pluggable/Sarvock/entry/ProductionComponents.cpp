#include "ProductionComponents.h"

#include <new>

#include "AMSIHelper.h"
#include "BLPManager.h"
#include "DriverHelperAdapter.h"
#include "OSVersion.h"
#include "PoolPort.h"
#include "SignCheckGate.h"

namespace {

constexpr int32_t kWindows10 = 100;

class CAmsiHelperAdapter final : public IAmsiHelperPort {
public:
    bool IsReady() const noexcept override { return m_helper.IsReady(); }
    VESKSTATUS HealInstalledProviders(const std::wstring& folder) override
    {
        return m_helper.HealInstalledProviders(folder);
    }
    void SetRegisterAMSI(bool bRegister) override { m_helper.SetRegisterAMSI(bRegister); }
    const CAMSIHelper* Helper() const noexcept override { return &m_helper; }

private:
    CAMSIHelper m_helper;
};

class CBlpConfigAdapter final : public IBlpConfigPort {
public:
    void LoadSystemConfig() override { BLPManager::GetInstance()->LoadSystemConfig(); }
    void SystemConfigChange(const VESK_DataHandleWrapper& message) override
    {
        BLPManager::GetInstance()->SystemConfigChange(message);
    }
};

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
        hooks.isDisabledRawType = arguments.isDisabledRawType;
        return std::unique_ptr<IEventPoolPort>(new (std::nothrow) CPoolPort(
            driver->Helper(), arguments.pHost, arguments.pAmsiHelper ? arguments.pAmsiHelper->Helper() : nullptr,
            std::move(hooks), arguments.pInterface));
    }

    bool IsWindows10OrLater() override { return GetOSVersion() >= kWindows10; }

    std::unique_ptr<IAmsiHelperPort> MakeAmsiHelper() override
    {
        return std::unique_ptr<IAmsiHelperPort>(new (std::nothrow) CAmsiHelperAdapter());
    }

    IBlpConfigPort* BlpConfig() override { return &m_blp; }

private:
    CBlpConfigAdapter m_blp;
};

}  // namespace

IPluginComponents& ProductionComponents()
{
    static CProductionComponents components;
    return components;
}
