// The drivers' status: the modules' documents merged into one document with an
// entry per driver, compared with the one stored last (in memory and in the
// registry, so across restarts), and the failure counts reset when a driver
// was replaced by a new version.
#include <algorithm>
#include <map>
#include <shared_mutex>

#include "BLPManager.h"
#include "BlpJson.h"
#include "LogLine.h"
#include "RegKey.h"

namespace {

constexpr wchar_t kStatusKey[] = L"SOFTWARE\\Orlith\\VESKStatus\\BLP";
constexpr wchar_t kLastDriversStatusValue[] = L"LastDriversStatus";
constexpr wchar_t kResetTimestampValue[] = L"ResetTimestamp";
constexpr REGSAM kReadAccess = 0x20019;

void WriteStatusValue(const wchar_t* operation, const wchar_t* valueName, const std::wstring& text)
{
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kStatusKey, KEY_ALL_ACCESS) != ERROR_SUCCESS &&
        key.Create(HKEY_LOCAL_MACHINE, kStatusKey, nullptr, 0, KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        LOG_ERROR << operation << L": Can't create registry key: " << kStatusKey;
        return;
    }
    if (key.SetStringValue(text.c_str(), valueName) != ERROR_SUCCESS)
        LOG_ERROR << operation << L": Can't write registry key: " << kStatusKey;
}

void ReadStatusValue(const wchar_t* operation, const wchar_t* valueName, std::wstring& text)
{
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kStatusKey, kReadAccess) != ERROR_SUCCESS) {
        LOG_ERROR << operation << L": Can't open registry key: " << kStatusKey;
        return;
    }
    if (key.QueryStringValue(valueName, text) != ERROR_SUCCESS)
        LOG_ERROR << operation << L": Can't read registry key: " << kStatusKey;
}

// The "driver" members of a merged document by lower-cased name: a driver
// reported in capitals is the same driver.
bool DriversByLowerName(const Json::Value& root, std::map<std::wstring, const Json::Value*>& drivers)
{
    if (!root.isObject() || !root.isMember("driver") || !root["driver"].isObject())
        return false;
    const Json::Value& members = root["driver"];
    for (const std::string& name : members.getMemberNames())
        drivers.emplace(blp_json::Lower(blp_json::ToWide(name)), &members[name]);
    return true;
}

// The "driver_version" of one driver's member, when it has one as a string.
bool VersionOf(const Json::Value& member, const std::wstring& name, std::wstring& version)
{
    if (!member.isObject() || !member["status"].isObject()) {
        LOG_ERROR << L"BLPManager::GetDriversWithChangedVersion: One of the JSON strings does not contain the "
                     L"'status' field.";
        return false;
    }
    const Json::Value& value = member["status"]["driver_version"];
    if (!value.isString()) {
        LOG_ERROR << L"BLPManager::GetDriversWithChangedVersion: Driver version not found in the JSON string: " << name;
        return false;
    }
    version = blp_json::ToWide(value.asString());
    return true;
}

}  // namespace

void BLPManager::RetriveDriversStatus(std::vector<std::wstring>& entries)
{
    entries.clear();
    std::shared_lock guard(m_lock);
    for (const auto& [name, module] : m_mapModules) {
        std::wstring document;
        module->RetriveDriverStatus(this, document);
        if (document.empty() || document.find(L"driver_name") == std::wstring::npos) {
            LOG_ERROR << L"BLPManager::RetriveDriversStatus: wstrJson is empty or doesn't contain driver name key: "
                      << name;
            continue;
        }
        std::vector<std::wstring> moduleEntries;
        if (!module->AnalyzeDriverStatus(document, moduleEntries)) {
            LOG_ERROR << L"BLPManager::RetriveDriversStatus: AnalyzeDriverStatus failed: " << name;
            continue;
        }
        entries.insert(entries.end(), moduleEntries.begin(), moduleEntries.end());
    }
}

void BLPManager::FastAPI::FastRetriveDriversStatus(std::vector<std::wstring>& documents)
{
    std::lock_guard calls(m_pManager->m_lockCalls);
    std::shared_lock guard(m_pManager->m_lock);
    for (const auto& [name, module] : m_pManager->m_mapModules) {
        std::wstring document;
        module->RetriveDriverStatus(m_pManager, document);
        if (document.empty() || document.find(L"driver_name") == std::wstring::npos) {
            LOG_ERROR << L"BLPManager::FastAPI::FastRetriveDriversStatus: wstrJson is empty or doesn't contain "
                         L"driver name key: "
                      << name;
            continue;
        }
        documents.push_back(document);
    }
}

void BLPManager::ConvertDriversStatusToJson(Json::Value& merged, const std::vector<std::wstring>& entries)
{
    merged = Json::Value();
    for (const std::wstring& text : entries) {
        Json::Value entry;
        if (!blp_json::Parse(text, entry)) {
            LOG_ERROR << L"BLPManager::ConvertDriversStatusToJson: Failed to parse jsonString.";
            continue;
        }
        if (!entry.isObject() || !entry["driver_name"].isString()) {
            LOG_ERROR << L"BLPManager::ConvertDriversStatusToJson: Json key not found: " << L"driver_name";
            continue;
        }
        merged["driver"][entry["driver_name"].asString()]["status"] = entry;
    }
}

void BLPManager::FastAPI::ConvertDriversStatusToJson(Json::Value& array, const std::vector<std::wstring>& documents)
{
    array = Json::Value();
    for (const std::wstring& text : documents) {
        Json::Value document;
        if (!blp_json::Parse(text, document)) {
            LOG_ERROR << L"BLPManager::FastAPI::ConvertDriversStatusToJson: Failed to parse jsonString.";
            continue;
        }
        array.append(document);
    }
}

bool BLPManager::RetriveDriversStatusFromAllModules(std::wstring& document, bool& unchanged, bool resetOnVersionChange)
{
    std::lock_guard calls(m_lockCalls);  // one merge at a time
    std::vector<std::wstring> entries;
    RetriveDriversStatus(entries);
    if (entries.empty()) {
        LOG_ERROR << L"BLPManager::RetriveDriversStatusFromAllModules: Unable to retrieve the status of any module "
                     L"at the moment.";
        return false;
    }
    Json::Value merged;
    ConvertDriversStatusToJson(merged, entries);
    if (!merged.isObject() || !merged.isMember("driver")) {
        LOG_ERROR << L"BLPManager::RetriveDriversStatusFromAllModules: Unable to merge the drivers status.";
        return false;
    }
    const std::wstring current = blp_json::Write(merged);
    if (current == m_wstrLastDriversStatus) {
        unchanged = true;
        LOG_INFO << L"BLPManager::RetriveDriversStatusFromAllModules: All module's status are exactly the same.";
    } else {
        if (resetOnVersionChange && !m_wstrLastDriversStatus.empty())
            ResetFailureCountIfDriverVersionChanged(m_wstrLastDriversStatus, current);
        LOG_INFO << L"BLPManager::RetriveDriversStatusFromAllModules: Current drivers status: " << current;
        m_wstrLastDriversStatus = current;
        WriteLastDriversStatusToRegistry(current);
        unchanged = false;
    }
    document = current;
    return true;
}

std::wstring BLPManager::LastDriversStatus() const
{
    std::lock_guard calls(m_lockCalls);
    return m_wstrLastDriversStatus;
}

void BLPManager::ResetFailureCountIfDriverVersionChanged(const std::wstring& oldDocument,
                                                         const std::wstring& newDocument)
{
    std::lock_guard calls(m_lockCalls);
    LOG_INFO << L"BLPManager::ResetFailureCountIfDriverVersionChanged: Old driver status JSON: " << oldDocument;
    LOG_INFO << L"BLPManager::ResetFailureCountIfDriverVersionChanged: New driver status JSON: " << newDocument;
    const std::vector<std::wstring> changed = GetDriversWithChangedVersion(oldDocument, newDocument);
    if (changed.empty()) {
        LOG_INFO << L"BLPManager::ResetFailureCountIfDriverVersionChanged: No any driver version changed.";
        return;
    }
    bool resetAll = false;
    bool stopped = false;
    {
        std::shared_lock guard(m_lock);
        for (const auto& [name, module] : m_mapModules) {
            const auto& known = module->Status().vecDriverNames;
            std::vector<std::wstring> kept;
            for (const std::wstring& driver : changed) {
                const std::wstring lower = blp_json::Lower(driver);
                if (std::find(known.begin(), known.end(), lower) != known.end())
                    kept.push_back(lower);
            }
            if (kept.empty()) {
                LOG_INFO << L"BLPManager::ResetFailureCountIfDriverVersionChanged: No driver version changed for "
                            L"module: "
                         << name;
                continue;
            }
            if (module->IsDriverHaveFailureCount(kept)) {
                LOG_INFO << L"BLPManager::ResetFailureCountIfDriverVersionChanged: " << name
                         << L" has non-zero failure count, reset all modules.";
                resetAll = true;
            }
            if (module->IsDriverStoppedByBLP(kept)) {
                LOG_INFO << L"BLPManager::ResetFailureCountIfDriverVersionChanged: " << name
                         << L" has drivers stopped by ravelock, reload all modules.";
                stopped = true;
            }
            if (resetAll && stopped)
                break;
        }
    }
    if (resetAll)
        ResetFailureCountForAllModules();
    if (stopped)
        LOG_ERROR << L"BLPManager::ResetFailureCountIfDriverVersionChanged: Need to reload stopped driver, but not "
                     L"implemented yet.";
}

std::vector<std::wstring> BLPManager::GetDriversWithChangedVersion(const std::wstring& oldDocument,
                                                                   const std::wstring& newDocument)
{
    std::vector<std::wstring> changed;
    Json::Value oldRoot;
    Json::Value newRoot;
    if (!blp_json::Parse(oldDocument, oldRoot) || !blp_json::Parse(newDocument, newRoot)) {
        LOG_ERROR << L"BLPManager::GetDriversWithChangedVersion: Failed to parse the driver status JSON string.";
        return changed;
    }
    std::map<std::wstring, const Json::Value*> oldDrivers;
    std::map<std::wstring, const Json::Value*> newDrivers;
    if (!DriversByLowerName(oldRoot, oldDrivers) || !DriversByLowerName(newRoot, newDrivers)) {
        LOG_ERROR << L"BLPManager::GetDriversWithChangedVersion: One of the JSON strings does not contain the "
                     L"'driver' field.";
        return changed;
    }
    for (const std::wstring& name : GetAllDriverNames()) {
        LOG_INFO << L"BLPManager::GetDriversWithChangedVersion: Driver name: " << name;
        const auto before = oldDrivers.find(name);
        const auto after = newDrivers.find(name);
        if (before == oldDrivers.end() || after == newDrivers.end()) {
            LOG_ERROR << L"BLPManager::GetDriversWithChangedVersion: Driver name not found in the JSON string: "
                      << name;
            continue;
        }
        std::wstring oldVersion;
        std::wstring newVersion;
        if (!VersionOf(*before->second, name, oldVersion) || !VersionOf(*after->second, name, newVersion))
            continue;
        LOG_INFO << L"BLPManager::GetDriversWithChangedVersion: Driver version: " << oldVersion << L" vs "
                 << newVersion;
        if (oldVersion != newVersion) {
            changed.push_back(name);
            LOG_INFO << L"BLPManager::GetDriversWithChangedVersion: Driver version changed";
        }
    }
    return changed;
}

void BLPManager::ResetFailureCountForRunningModules()
{
    std::lock_guard calls(m_lockCalls);
    std::shared_lock guard(m_lock);
    for (const auto& [name, module] : m_mapModules) {
        const DriverStatusData& status = module->Status();
        if (status.wstrJson.empty()) {
            LOG_ERROR << L"BLPManager::ResetFailureCountForRunningModules: " << name
                      << L" hasn't retrived drivers status yet.";
        } else if (!status.setStoppedDriverNames.empty()) {
            LOG_INFO << L"BLPManager::ResetFailureCountForRunningModules: " << name
                     << L" has drivers stopped by ravelock. Skip reset.";
        } else if (status.setFailedDriverNames.empty()) {
            LOG_INFO << L"BLPManager::ResetFailureCountForRunningModules: " << name << L" doesn't need reset.";
        } else {
            module->ResetFailureCount(this);
            LOG_INFO << L"BLPManager::ResetFailureCountForRunningModules: " << name << L" is reset.";
        }
    }
}

void BLPManager::WriteLastDriversStatusToRegistry(const std::wstring& document)
{
    WriteStatusValue(L"BLPManager::WriteLastDriversStatusToRegistry", kLastDriversStatusValue, document);
}

void BLPManager::ReadLastDriverStatusFromRegistry(std::wstring& document)
{
    ReadStatusValue(L"BLPManager::ReadLastDriverStatusFromRegistry", kLastDriversStatusValue, document);
}

void BLPManager::WriteResetTimestampToRegistry(const std::wstring& timestamp)
{
    WriteStatusValue(L"BLPManager::WriteResetTimestampToRegistry", kResetTimestampValue, timestamp);
}

void BLPManager::ReadResetTimestampFromRegistry(std::wstring& timestamp)
{
    ReadStatusValue(L"BLPManager::ReadResetTimestampFromRegistry", kResetTimestampValue, timestamp);
}
