#pragma once
// BLPManager: the user side of the drivers' crash-loop prevention. It owns one
// module per protected component, applies the settings, merges and persists
// the drivers' status documents and schedules the periodic reset.
//
// Locks, always taken in this order:
// - m_lockCalls serialises every call into a module and every merge, so that
//   calls into one module, and two merges, never overlap;
// - m_lock (reader/writer) guards the module map: exclusive to add and delete
//   modules, shared for every walk.
// The driver helper is set by start-up and cleared at shut-down under
// m_lockCalls; after that no module reaches the helper.
#include <boost/thread/shared_mutex.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "BLPModule.h"
#include "BLPSettings.h"
#include "PluginHost.h"

class CBraskSysEvtHelper;
class VESK_DataHandleWrapper;

class BLPManager {
public:
    // A manager as the singleton is built, with its own module list.
    explicit BLPManager(const std::wstring& moduleNames = BLPSettings().ModuleNames);
    virtual ~BLPManager();
    BLPManager(const BLPManager&) = delete;
    BLPManager& operator=(const BLPManager&) = delete;

    static BLPManager* GetInstance();

    // Start-up hands in the host table and the driver helper; shut-down takes
    // the helper back (null) before the helper is destroyed.
    void SetHostTable(const PluginInterfaceOrganizer& host);
    void SetDriverHelper(CBraskSysEvtHelper* helper);
    CBraskSysEvtHelper* DriverHelper() const noexcept { return m_pDriverHelper; }
    PluginInterfaceOrganizer* HostTable() noexcept { return &m_hostTable; }

    // Settings.
    VESKSTATUS LoadSystemConfig();
    void SystemConfigChange(const VESK_DataHandleWrapper& message);
    void SetSetting(const BLPSettings& settings);
    void SetSettingForModule(const BLPModuleSettings& settings);
    bool GetSettingFromModule(BLPModuleSettings& settings);
    BLPSettings Settings() const;

    // Modules.
    void AddModule(std::unique_ptr<BLPModule> module);
    void DeleteAllModules();
    void AddModules(const std::wstring& names);
    BLPModule* GetModule(const std::wstring& name);
    std::vector<std::wstring> GetAllDriverNames();
    void ResetFailureCountForAllModules();
    void AddScheduledResetTask(uint32_t seconds);
    bool IsDriverStoppedByBLP();

    // Drivers' status.
    bool RetriveDriversStatusFromAllModules(std::wstring& document, bool& unchanged, bool resetOnVersionChange);
    void ResetFailureCountForRunningModules();
    std::wstring LastDriversStatus() const;

    // The read-only status queries.
    class FastAPI {
    public:
        explicit FastAPI(BLPManager& manager) noexcept : m_pManager(&manager) {}
        void FastRetriveDriversStatus(std::vector<std::wstring>& documents);
        static void ConvertDriversStatusToJson(Json::Value& array, const std::vector<std::wstring>& documents);

    private:
        BLPManager* m_pManager;
    };
    FastAPI& Fast() noexcept { return m_fastApi; }

    static void WriteLastDriversStatusToRegistry(const std::wstring& document);
    static void ReadLastDriverStatusFromRegistry(std::wstring& document);
    static void WriteResetTimestampToRegistry(const std::wstring& timestamp);
    static void ReadResetTimestampFromRegistry(std::wstring& timestamp);

    static void ConvertDriversStatusToJson(Json::Value& merged, const std::vector<std::wstring>& entries);
    std::vector<std::wstring> GetDriversWithChangedVersion(const std::wstring& oldDocument,
                                                           const std::wstring& newDocument);
    void ResetFailureCountIfDriverVersionChanged(const std::wstring& oldDocument, const std::wstring& newDocument);

private:
    void RetriveDriversStatus(std::vector<std::wstring>& entries);
    void ApplySettings(const BLPSettings& settings, BLPModuleSettings dorn, BLPModuleSettings osk);

    std::map<std::wstring, std::unique_ptr<BLPModule>> m_mapModules;  // under m_lock
    std::wstring m_wstrLastDriversStatus;                             // under m_lockCalls
    BLPSettings m_settings;                                           // under m_lockCalls
    PluginInterfaceOrganizer m_hostTable{};
    CBraskSysEvtHelper* m_pDriverHelper = nullptr;  // not owned; changed under m_lockCalls
    mutable std::recursive_mutex m_lockCalls;
    mutable boost::shared_mutex m_lock;
    FastAPI m_fastApi{*this};
};
