#include "ComponentInfo.h"

#include <windows.h>

#include "CommandPorts.h"
#include "ComponentRecords.h"
#include "LogLine.h"
#include "VeskModule.h"
#include "VeskRecordItems.h"

namespace {

struct UpdateComponentEntry {
    int32_t nType;
    int32_t nComponentId;
    uint32_t uiModuleId;
    int32_t nClass;
    bool bCurrentFolder;  // the folder ".\" rather than empty
    uint32_t uiFlags;
};

// The host's update-component table for this plug-in, in the host's order.
constexpr UpdateComponentEntry kUpdateComponents[] = {
    {COMPONENT_TYPE_FILE, COMPONENT_ID_PLUGIN, 0, 2, true, 1},
    {COMPONENT_TYPE_FILE, COMPONENT_ID_AMSI_PROVIDER, 0, 2, true, 0},
    {COMPONENT_TYPE_MODULE, 0x3A1, 10004, 3, false, 0},
    {COMPONENT_TYPE_MODULE, 0x3A9, 30000, 3, false, 0},
    {COMPONENT_TYPE_MODULE, 0x3C0, 40003, 3, false, 3},
    {COMPONENT_TYPE_FILE, COMPONENT_ID_DRIVER, 0, 10, false, 0},
    {COMPONENT_TYPE_MODULE, 0x3C3, 20009, 3, false, 3},
    {COMPONENT_TYPE_MODULE, 0x3B4, 10009, 3, false, 3},
    {COMPONENT_TYPE_MODULE, 0x3BA, 30005, 3, false, 3},
    {COMPONENT_TYPE_MODULE, 0x3A0, 10002, 3, false, 3},
    {COMPONENT_TYPE_MODULE, 0x39F, 10001, 3, false, 3},
    {COMPONENT_TYPE_MODULE, 0x3AE, 40001, 3, false, 3},
    {COMPONENT_TYPE_MODULE, 0x3AA, 30001, 3, false, 3},
    {COMPONENT_TYPE_CONFIG, COMPONENT_ID_DRIVER_CONFIG, 0, 1, true, 0},
};

// The module information items 1 to 5 (unsigned) and 6, 7 (signed).
constexpr uint32_t kModuleInfoUnsigned[] = {SARVOCK_MODULE_ID, 6, 6, 0, 6764};
constexpr int32_t kModuleInfoSigned[] = {2, 0};

constexpr int32_t kVersionWordsFile[4] = {-1, 5889, -1, -1};
constexpr int32_t kVersionWordsPlugin[4] = {1, 5889, 1, 1};
constexpr int32_t kVersionWordsConfig[4] = {-1, -1, -1, -1};

ComponentInfoRecord MakeRecord(int32_t type, int32_t id, const int32_t (&words)[4], int32_t classWord,
                               std::wstring version, std::wstring path)
{
    ComponentInfoRecord record;
    record.nType = type;
    record.nId = id;
    std::copy(std::begin(words), std::end(words), record.anWords);
    record.uiModuleId = SARVOCK_MODULE_ID;
    record.nClass = classWord;
    record.wstrVersion = std::move(version);
    record.wstrPath = std::move(path);
    return record;
}

std::wstring LastComponentOf(const std::wstring& folder)
{
    std::wstring trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == L'\\')
        trimmed.pop_back();
    const size_t slash = trimmed.find_last_of(L'\\');
    return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

// The version of a file shipped with the plug-in, "?" when it cannot be read.
std::wstring VersionOf(const ComponentVersionSources& sources, const std::wstring& path, const wchar_t* missingLine)
{
    std::wstring version;
    if (sources.readFileVersion && sources.readFileVersion(path, version))
        return version;
    LOG_ERROR << missingLine << path;
    return L"?";
}

void LogIfNotFolderVersion(const wchar_t* label, const std::wstring& path, const std::wstring& version,
                           const std::wstring& folderName)
{
    if (version != L"?" && version != folderName)
        LOG_NOTICE << label << L"\"(" << path << L"\" is " << version;
}

}  // namespace

void ReadComponentInfoRecord(VESK_DataHandleWrapper& message, ComponentInfoRecord& record)
{
    VESK_DataHandleWrapper child(nullptr);
    if (Failed(message.ReadDataAt(MSG_NAME_COMPONENT_INFO, child)))
        return;
    int32_t* words[] = {&record.nType,      &record.nId,        &record.anWords[0],
                        &record.anWords[1], &record.anWords[2], &record.anWords[3]};
    for (uint32_t i = 0; i < std::size(words); ++i)
        VESK_Msg_GetInt32At(child.Handle(), MSG_ITEM_COMPONENT_TYPE + i, 0, words[i]);
    child.GetUInt32At(MSG_ITEM_COMPONENT_MODULE_ID, &record.uiModuleId);
    VESK_Msg_GetInt32At(child.Handle(), MSG_ITEM_COMPONENT_CLASS, 0, &record.nClass);
    child.GetWStringAt(MSG_ITEM_COMPONENT_VERSION, record.wstrVersion);
    child.GetWStringAt(MSG_ITEM_COMPONENT_PATH, record.wstrPath);
}

VESKSTATUS WriteUpdateComponentTable(VESK_DataHandleWrapper& out)
{
    VESK_DataHandleWrapper table(MSG_NAME_UPDATE_COMPONENT_TABLE);
    table.PutUInt32(MSG_ITEM_RECORD_VERSION, 0);
    table.PutUInt32(UPDATE_TABLE_COUNT, static_cast<uint32_t>(std::size(kUpdateComponents)));
    uint32_t base = 0;
    for (const UpdateComponentEntry& entry : kUpdateComponents) {
        base += UPDATE_TABLE_ENTRY_STRIDE;
        table.PutInt32(base + UPDATE_TABLE_TYPE, entry.nType);
        table.PutInt32(base + UPDATE_TABLE_COMPONENT, entry.nComponentId);
        for (uint32_t word = 0; word < 4; ++word)
            table.PutInt32(base + UPDATE_TABLE_WORD_FIRST + word, 0);
        table.PutUInt32(base + UPDATE_TABLE_MODULE_ID, entry.uiModuleId);
        table.PutInt32(base + UPDATE_TABLE_CLASS, entry.nClass);
        table.PutWString(base + UPDATE_TABLE_FOLDER, entry.bCurrentFolder ? L".\\" : L"");
        table.PutUInt32(base + UPDATE_TABLE_FLAGS, entry.uiFlags);
    }
    return out.PutData(table);
}

VESKSTATUS WriteModuleInfo(VESK_DataHandleWrapper& out)
{
    VESK_DataHandleWrapper info(MSG_NAME_MODULE_INFO);
    info.PutUInt32(MSG_ITEM_RECORD_VERSION, 0);
    uint32_t item = 1;
    for (const uint32_t value : kModuleInfoUnsigned)
        info.PutUInt32(item++, value);
    for (const int32_t value : kModuleInfoSigned)
        info.PutInt32(item++, value);
    return out.PutData(info);
}

void WriteComponentInfoRecords(VESK_DataHandleWrapper& list, const std::vector<ComponentInfoRecord>& records)
{
    for (uint32_t i = 0; i < records.size(); ++i) {
        const ComponentInfoRecord& record = records[i];
        list.PutUInt32(MSG_ITEM_COMPONENT_INDEX, i);
        VESK_DataHandleWrapper child(MSG_NAME_COMPONENT_VERSION);
        child.PutUInt32(MSG_ITEM_RECORD_VERSION, 0);
        const int32_t words[] = {record.nType,      record.nId,        record.anWords[0],
                                 record.anWords[1], record.anWords[2], record.anWords[3]};
        for (uint32_t w = 0; w < std::size(words); ++w)
            child.PutInt32(MSG_ITEM_COMPONENT_TYPE + w, words[w]);
        child.PutUInt32(MSG_ITEM_COMPONENT_MODULE_ID, record.uiModuleId);
        child.PutInt32(MSG_ITEM_COMPONENT_CLASS, record.nClass);
        child.PutWString(MSG_ITEM_COMPONENT_VERSION, record.wstrVersion);
        child.PutWString(MSG_ITEM_COMPONENT_PATH, record.wstrPath);
        list.PutData(child);
    }
}

std::vector<ComponentInfoRecord> BuildComponentVersions(const ComponentVersionSources& sources)
{
    const std::wstring& folder = sources.wstrPluginFolder;
    const std::wstring folderName = LastComponentOf(folder);
    std::vector<ComponentInfoRecord> records;

    const std::wstring driverFile = sources.wstrDriversFolder + L"qxdorn.sys";
    const std::wstring driverVersion =
        sources.wstrDriversFolder.empty()
            ? std::wstring(L"?")
            : VersionOf(sources, driverFile, L"Cannot get the version of the driver file: ");
    LogIfNotFolderVersion(L"The version of driver file ", driverFile, driverVersion, folderName);
    records.push_back(MakeRecord(COMPONENT_TYPE_FILE, COMPONENT_ID_DRIVER, kVersionWordsFile, 2, folderName,
                                 sources.wstrDriversFolder));
    records.push_back(
        MakeRecord(COMPONENT_TYPE_FILE, COMPONENT_ID_DRIVER, kVersionWordsFile, 2, driverVersion, L"qxdorn.sys"));

    const std::wstring helperFile = folder + L"QxSysEvt.dll";
    const std::wstring helperVersion =
        VersionOf(sources, helperFile, L"Cannot get the version of the engine DLL file: ");
    LogIfNotFolderVersion(L"The version of engine DLL file ", helperFile, helperVersion, folderName);
    records.push_back(MakeRecord(COMPONENT_TYPE_FILE, COMPONENT_ID_PLUGIN, kVersionWordsPlugin, 2, folderName, folder));
    records.push_back(
        MakeRecord(COMPONENT_TYPE_FILE, COMPONENT_ID_PLUGIN, kVersionWordsPlugin, 2, helperVersion, L"QxSysEvt.dll"));

    if (sources.pAmsi) {
        const std::vector<std::wstring> providers = sources.pAmsi->ProviderFiles();
        if (providers.empty())
            LOG_ERROR << L"Cannot get the version of the engine DLL file: ";
        for (const std::wstring& provider : providers) {
            std::wstring version;
            if (Failed(sources.pAmsi->GetFileVersion(provider, version))) {
                LOG_ERROR << L"Cannot get the version of the engine DLL file: " << provider;
                version = L"?";
            }
            records.push_back(
                MakeRecord(COMPONENT_TYPE_FILE, COMPONENT_ID_AMSI_PROVIDER, kVersionWordsFile, 2, version, provider));
        }
    }

    std::wstring configVersion;
    if (sources.pDriver && Succeeded(sources.pDriver->GetDriverConfigVersion(configVersion)))
        records.push_back(MakeRecord(COMPONENT_TYPE_CONFIG, COMPONENT_ID_DRIVER_CONFIG, kVersionWordsConfig, 1,
                                     configVersion, L"qxcomm.cfg"));
    return records;
}

std::wstring SystemDriversFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        LOG_ERROR << L"GetSystemDirectory() failed. error =" << static_cast<uint32_t>(GetLastError());
        return {};
    }
    std::wstring drivers(folder, length);
    if (drivers.back() != L'\\')
        drivers += L'\\';
    return drivers + L"drivers\\";
}
