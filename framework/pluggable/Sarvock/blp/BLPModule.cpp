// The module side of the driver-status documents: validation, parsing and the
// two driver questions. No document, whatever its shape, makes them throw.
#include "BLPModule.h"

#include "BlpJson.h"
#include "LogLine.h"

namespace {

constexpr uint32_t kMaxThreshold = 255;
constexpr uint32_t kMinResetSeconds = 300;
constexpr uint32_t kMaxResetSeconds = 86400;
constexpr int32_t kStopCodeByPrevention = 1;

bool IsValidEntry(const Json::Value& entry)
{
    return entry.isObject() && entry["driver_name"].isString() && entry["driver_version"].isString() &&
           (entry["fail_count"].isNumeric() || entry["fail_count"].isBool()) &&
           entry["driver_service_status"].isString();
}

bool FindLowered(const std::unordered_set<std::wstring>& set, const std::vector<std::wstring>& names,
                 std::wstring& found)
{
    for (const std::wstring& name : names) {
        if (set.count(blp_json::Lower(name))) {
            found = name;
            return true;
        }
    }
    return false;
}

}  // namespace

BLPModuleSettings NormalizeModuleSettings(const BLPModuleSettings& settings) noexcept
{
    BLPModuleSettings normal = settings;
    normal.uiBlpSwitch = settings.uiBlpSwitch ? 1 : 0;
    normal.uiModuleSwitch = settings.uiModuleSwitch ? 1 : 0;
    normal.Threshold =
        settings.Threshold >= kMaxThreshold ? kMaxThreshold : (settings.Threshold ? settings.Threshold : 1);
    normal.AutoResetSeconds = settings.AutoResetSeconds >= kMaxResetSeconds  ? kMaxResetSeconds
                              : settings.AutoResetSeconds < kMinResetSeconds ? kMinResetSeconds
                                                                             : settings.AutoResetSeconds;
    return normal;
}

BLPModule::BLPModule(std::wstring moduleName, std::vector<std::wstring> initialDriverNames)
{
    m_setting.wstrModuleName = std::move(moduleName);
    m_driverStatus.vecDriverNames = std::move(initialDriverNames);
}

void BLPModule::StoreSetting(const wchar_t* operation, const BLPModuleSettings& settings)
{
    const std::wstring name = m_setting.wstrModuleName;
    m_setting = NormalizeModuleSettings(settings);
    m_setting.wstrModuleName = name;
    LOG_INFO << operation << L" Enabled: " << EffectiveSwitch(m_setting) << L", Threshold: " << m_setting.Threshold
             << L", AutoResetSeconds: " << m_setting.AutoResetSeconds;
}

bool BLPModule::IsValidDriverStatusJson(const std::wstring& document)
{
    Json::Value root;
    if (!blp_json::Parse(document, root)) {
        LOG_ERROR << L"BLPModule::IsValidDriverStatusJson: parse json error, json : " << document;
        return false;
    }
    if (!root.isObject() || !root.isMember("status"))
        return false;
    const Json::Value& status = root["status"];
    if (!status.isArray() && !status.isNull())
        return false;
    for (const Json::Value& entry : status)
        if (!IsValidEntry(entry))
            return false;
    return true;
}

// Entries lacking a member, or whose counts do not fit a signed 32-bit integer,
// are left out of every field.
DriverStatusData BLPModule::ParseDriverStatusToData(const std::wstring& document)
{
    DriverStatusData data;
    Json::Value root;
    if (!blp_json::Parse(document, root) || !root.isObject()) {
        LOG_ERROR << L"BLPModule::ParseDriverStatusToData: parse json error";
        return data;
    }
    const Json::Value& status = root["status"];
    if (status.isArray()) {
        for (const Json::Value& entry : status) {
            int32_t failCount = 0;
            int32_t stopCode = 0;
            if (!entry.isObject() || !entry["driver_name"].isString() || !entry["driver_service_status"].isString() ||
                !blp_json::ReadInt32(entry["fail_count"], failCount) ||
                !blp_json::ReadInt32(entry["stop_code"], stopCode)) {
                LOG_ERROR << L"BLPModule::ParseDriverStatusToData: Invalid driver status json";
                continue;
            }
            const std::wstring name = blp_json::Lower(blp_json::ToWide(entry["driver_name"].asString()));
            const std::wstring state = blp_json::Lower(blp_json::ToWide(entry["driver_service_status"].asString()));
            LOG_INFO << L"BLPModule::ParseDriverStatusToData: driverName:" << name << L", failCount:" << failCount
                     << L", status:" << state << L", stopCode:" << stopCode;
            data.vecDriverNames.push_back(name);
            if (failCount > 0)
                data.setFailedDriverNames.insert(name);
            if (state == L"stopped" && stopCode == kStopCodeByPrevention)
                data.setStoppedDriverNames.insert(name);
            data.vecDriverStatusJson.push_back(blp_json::Write(entry));
        }
    }
    data.wstrJson = document;
    return data;
}

bool BLPModule::AnalyzeDriverStatus(const std::wstring& document, std::vector<std::wstring>& entries)
{
    if (!IsValidDriverStatusJson(document)) {
        LOG_ERROR << L"BLPModule::AnalyzeDriverStatus: No valid status, empty this module's queried result : "
                  << document;
        return false;
    }
    if (document == m_driverStatus.wstrJson) {
        entries = m_driverStatus.vecDriverStatusJson;
        LOG_INFO << L"BLPModule::AnalyzeDriverStatus: " << Name() << L": No change in driver status";
        return true;
    }
    m_driverStatus = ParseDriverStatusToData(document);
    entries = m_driverStatus.vecDriverStatusJson;
    return true;
}

bool BLPModule::IsDriverHaveFailureCount(const std::vector<std::wstring>& names) const
{
    std::wstring found;
    if (!FindLowered(m_driverStatus.setFailedDriverNames, names, found))
        return false;
    LOG_INFO << L"BLPModule::IsDriverHaveFailureCount: Driver " << found << L" has a non-zero failure count.";
    return true;
}

bool BLPModule::IsDriverStoppedByBLP(const std::vector<std::wstring>& names) const
{
    std::wstring found;
    if (!FindLowered(m_driverStatus.setStoppedDriverNames, names, found))
        return false;
    LOG_INFO << L"BLPModule::IsDriverStoppedByBLP: Driver " << found << L" has been stopped by ravelock";
    return true;
}
