#pragma once
// One protected component of the crash-loop prevention: it pushes settings to
// the component, resets its failure counts, fetches its driver-status
// document and keeps the last valid one in parsed form.
//
// A module has no lock of its own: BLPManager serialises every call into it.
#include <string>
#include <unordered_set>
#include <vector>

#include "BLPSettings.h"

class BLPManager;

// The parsed form of one module's driver-status document.
struct DriverStatusData {
    std::unordered_set<std::wstring> setFailedDriverNames;   // lower-cased, "fail_count" above 0
    std::unordered_set<std::wstring> setStoppedDriverNames;  // lower-cased, stopped by the prevention
    std::vector<std::wstring> vecDriverStatusJson;           // each accepted entry, compact, line feed
    std::vector<std::wstring> vecDriverNames;                // lower-cased, document order
    std::wstring wstrJson;                                   // the document that was parsed
};

class BLPModule {
public:
    BLPModule(std::wstring moduleName, std::vector<std::wstring> initialDriverNames = {});
    virtual ~BLPModule() = default;
    BLPModule(const BLPModule&) = delete;
    BLPModule& operator=(const BLPModule&) = delete;

    virtual void ResetFailureCount(BLPManager* context) = 0;
    virtual void SetSetting(BLPManager* context, const BLPModuleSettings& settings) = 0;
    virtual void RetriveDriverStatus(BLPManager* context, std::wstring& document) = 0;

    // Takes a valid document over when it differs from the stored one and
    // hands out the stored entries; false for an invalid document.
    bool AnalyzeDriverStatus(const std::wstring& document, std::vector<std::wstring>& entries);
    static bool IsValidDriverStatusJson(const std::wstring& document);
    static DriverStatusData ParseDriverStatusToData(const std::wstring& document);
    bool IsDriverHaveFailureCount(const std::vector<std::wstring>& names) const;
    bool IsDriverStoppedByBLP(const std::vector<std::wstring>& names) const;

    const std::wstring& Name() const noexcept { return m_setting.wstrModuleName; }
    const BLPModuleSettings& Setting() const noexcept { return m_setting; }
    const DriverStatusData& Status() const noexcept { return m_driverStatus; }

protected:
    // Stores the settings normalised and logs them under `operation`.
    void StoreSetting(const wchar_t* operation, const BLPModuleSettings& settings);

    BLPModuleSettings m_setting;
    DriverStatusData m_driverStatus;
};

// The kernel event driver, through the driver helper that the manager holds.
class BLPModuleQXDORN final : public BLPModule {
public:
    BLPModuleQXDORN() : BLPModule(BLP_MODULE_QXDORN) {}
    void ResetFailureCount(BLPManager* context) override;
    void SetSetting(BLPManager* context, const BLPModuleSettings& settings) override;
    void RetriveDriverStatus(BLPManager* context, std::wstring& document) override;
};

// The user-mode hooking component, through the manager's host table copy.
class BLPModuleQXOSK final : public BLPModule {
public:
    BLPModuleQXOSK() : BLPModule(BLP_MODULE_QXOSK) {}
    void ResetFailureCount(BLPManager* context) override;
    void SetSetting(BLPManager* context, const BLPModuleSettings& settings) override;
    void RetriveDriverStatus(BLPManager* context, std::wstring& document) override;
};
