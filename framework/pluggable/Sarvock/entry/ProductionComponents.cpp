#include "ProductionComponents.h"

#include <new>

#include "AMSIHelper.h"
#include "BLPManager.h"
#include "BlpJson.h"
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
    VESKSTATUS UpdateAMSIProvider(const std::wstring& folder) override { return m_helper.UpdateAMSIProvider(folder); }
    VESKSTATUS SetAmsiExcludeAppname(const CommandRecord* in) override { return m_helper.SetAmsiExcludeAppname(in); }
    std::vector<std::wstring> ProviderFiles() const override
    {
        if (!m_helper.IsReady())
            return {};
        return {m_helper.Settings().m_wstrAMSIFile64, m_helper.Settings().m_wstrAMSIFile32};
    }
    VESKSTATUS GetFileVersion(const std::wstring& file, std::wstring& version) const override
    {
        return m_helper.GetFileVersion(file, version);
    }
    const CAMSIHelper* Helper() const noexcept override { return &m_helper; }

private:
    CAMSIHelper m_helper;
};

// The process's BLPManager singleton.
class CBlpAdapter final : public IBlpPort {
public:
    void LoadSystemConfig() override { Manager().LoadSystemConfig(); }
    void SystemConfigChange(const VESK_DataHandleWrapper& message) override { Manager().SystemConfigChange(message); }
    void ResetFailureCountForAllModules() override { Manager().ResetFailureCountForAllModules(); }
    bool RetriveDriversStatus(std::wstring& document, bool bResetOnVersionChange) override
    {
        bool bUnchanged = false;
        return Manager().RetriveDriversStatusFromAllModules(document, bUnchanged, bResetOnVersionChange);
    }
    std::wstring FastDriversStatusJson() override
    {
        std::vector<std::wstring> documents;
        Manager().Fast().FastRetriveDriversStatus(documents);
        Json::Value array(Json::arrayValue);
        BLPManager::FastAPI::ConvertDriversStatusToJson(array, documents);
        return blp_json::Write(array);
    }
    void ResetFailureCountForRunningModules() override { Manager().ResetFailureCountForRunningModules(); }

private:
    static BLPManager& Manager() { return *BLPManager::GetInstance(); }
};

class CProductionComponents final : public IPluginComponents {
public:
    // With the check on, only a helper library signed by the maker loads.
    bool VerifyHelperFile(const std::wstring& path) override { return QXSignCheck(path.c_str()); }
    bool IsHelperCheckOn() override { return IsPreIncludeCheckEnabled() == 1; }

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
            std::move(hooks), arguments.pInterface, PoolBounds{arguments.uiQueueLimit, arguments.uiThreadTotal}));
    }

    bool IsWindows10OrLater() override { return GetOSVersion() >= kWindows10; }

    std::unique_ptr<IAmsiHelperPort> MakeAmsiHelper() override
    {
        return std::unique_ptr<IAmsiHelperPort>(new (std::nothrow) CAmsiHelperAdapter());
    }

    void UninstallAmsiProvider() override { CAMSIHelper{}.UninstallAMSIProvider(); }

    IBlpPort* Blp() override { return &m_blp; }

private:
    CBlpAdapter m_blp;
};

}  // namespace

IPluginComponents& ProductionComponents()
{
    static CProductionComponents components;
    return components;
}
