// The host's notifications about the plug-in's own life, and its questions
// about the plug-in's components. Messages the host passes are wrapper
// objects; only their handles are read or written here.
#include "CallerMessage.h"
#include "ComponentInfo.h"
#include "ComponentRecords.h"
#include "FileVersion.h"
#include "LogLine.h"
#include "OSVersion.h"
#include "PluginExports.h"
#include "PluginModule.h"
#include "RegKey.h"
#include "VeskFunctionIds.h"
#include "VeskInstall.h"
#include "VeskModule.h"
#include "VeskRecordItems.h"

namespace {

constexpr wchar_t kBraskKey[] = L"SOFTWARE\\Orlith\\BRASK";
constexpr wchar_t kSysEvtLogFolderValue[] = L"SysEvtLogFolder";
// A failed provider update is written at the error level and once more at this one.
constexpr uint32_t kProviderUpdateSecondLevel = 4;

// The answer goes into the host's message as one child.
template <typename Writer>
VESKSTATUS AnswerInto(void* out, Writer write)
{
    // Refused before the writer runs, so a writer can count on having a message.
    if (!out)
        return VESK_E_INVALID_ARG;
    VESK_DataHandleWrapper message = SharedMessage(out);
    write(message);
    return VESK_OK;
}

}  // namespace

// The interface object may be missing. The cases that need it then answer
// VESK_E_PLUGIN_INIT_FAILED, while shutdown, the log folder, the uninstall and the component
// questions work without it.
VESKSTATUS CPluginModule::OnNotify(uint32_t id, void* in, void* out)
{
    ISystemAdapterInterface* iface = m_pSystemAdapterInterface.get();
    switch (id) {
        // Either id runs the shutdown, so ShutdownSysHook can be called twice in one life of the
        // plug-in.
        case NOTIFY_ID_SHUTDOWN:
        case NOTIFY_ID_SHUTDOWN_LATE:
            ShutdownSysHook();
            return VESK_I_SHUTDOWN_DONE;
        case NOTIFY_ID_SHUTDOWN_NOTHING:
            return VESK_I_SHUTDOWN_DONE;
        // Only reports the state and starts nothing, so the host can ask repeatedly until the
        // answer is no longer pending.
        case NOTIFY_ID_SHUTDOWN_QUERY:
            return IsSysHookStopped() ? VESK_I_SHUTDOWN_DONE : VESK_I_PENDING_SHUTDOWN;
        case NOTIFY_ID_READY_INITIALIZE:
            // The clear goes out before the interface object hears of the notification, so
            // whatever that object then sends to the driver is not wiped by it. The status of the
            // clear is not looked at.
            if (m_pBraskHelper)
                m_pBraskHelper->SetConfigToDevice(DRIVER_CONFIG_CLEAR_LIST, nullptr);
            return iface ? iface->CallFunc(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr) : VESK_E_PLUGIN_INIT_FAILED;
        case NOTIFY_ID_QUERY_UPDATE_COMPONENTS:
            return AnswerInto(out, [](VESK_DataHandleWrapper& message) { WriteUpdateComponentTable(message); });
        case NOTIFY_ID_QUERY_MODULE_INFO:
            return AnswerInto(out, [](VESK_DataHandleWrapper& message) { WriteModuleInfo(message); });
        case NOTIFY_ID_SET_SYSEVT_LOG_FOLDER:
            SetSysEvtLogFolder();
            return VESK_OK;
        case NOTIFY_ID_UNINSTALL_CLEANUP:
            UninstallCleanup();
            return VESK_OK;
        case NOTIFY_ID_SERIALIZE_RUNTIME_DATA: {
            if (!iface)
                return VESK_E_PLUGIN_INIT_FAILED;
            // Serializing passes only the output message on and deserializing only the input; the
            // other argument is null in each case.
            const VESKSTATUS status = iface->CallFunc(id, nullptr, out);
            LOG_INFO << L"NOTIFY_ID_SERIALIZE_RUNTIME_DATA, asStatus = " << status << L", pOutputParam ? "
                     << (out ? 1u : 0u);
            return status;
        }
        case NOTIFY_ID_DESERIALIZE_RUNTIME_DATA: {
            if (!iface)
                return VESK_E_PLUGIN_INIT_FAILED;
            const VESKSTATUS status = iface->CallFunc(id, in, nullptr);
            LOG_INFO << L"NOTIFY_ID_DESERIALIZE_RUNTIME_DATA, asStatus = " << status << L", pInputParam ? "
                     << (in ? 1u : 0u);
            return status;
        }
        case NOTIFY_ID_COMPONENT_UPDATED:
            return ApplyUpdatedComponent(in);
        case NOTIFY_ID_QUERY_COMPONENT_VERSIONS:
            return QueryComponentVersions(out);
        case NOTIFY_ID_REGISTER_CONFIG_HANDLER:
            return iface ? iface->RegisterConfigHandler() : VESK_E_PLUGIN_INIT_FAILED;
        case NOTIFY_ID_UNREGISTER_CONFIG_HANDLER:
            return iface ? iface->UnregisterConfigHandler() : VESK_E_PLUGIN_INIT_FAILED;
        default:
            return VESK_E_NOT_SUPPORTED;
    }
}

// Two components have work to do here; a record for another one, or one whose helper is missing,
// is answered with VESK_OK and no action. The driver configuration's status goes back to the host,
// while a failed AMSI provider update is only logged.
VESKSTATUS CPluginModule::ApplyUpdatedComponent(void* in)
{
    if (!in)
        return VESK_E_INVALID_ARG;
    VESK_DataHandleWrapper message = SharedMessage(in);
    ComponentInfoRecord record;
    ReadComponentInfoRecord(message, record);

    // Both type and id must match, and this branch always returns, so a driver configuration never
    // reaches the provider test below.
    if (m_pBraskHelper && record.nType == COMPONENT_TYPE_CONFIG && record.nId == COMPONENT_ID_DRIVER_CONFIG) {
        if (IsWindows7OrLater())
            return m_pBraskHelper->UpdateDriverConfig();
        LOG_INFO << L"OS version is below windows 7, won't set driver config";
        return VESK_OK;
    }
    if (m_pAMSIHelper && record.nType == COMPONENT_TYPE_FILE && record.nId == COMPONENT_ID_AMSI_PROVIDER) {
        if (const VESKSTATUS status = m_pAMSIHelper->UpdateAMSIProvider(m_wstrFolder); Failed(status)) {
            LOG_ERROR << L"Update AMSI Provider failed. asStatus = " << status;
            LOG_AT(kProviderUpdateSecondLevel) << L"Update AMSI Provider failed. asStatus = " << status;
        }
    }
    return VESK_OK;
}

// A missing organizer is reported before a missing message, so the host hears of the plug-in's
// unready state first.
VESKSTATUS CPluginModule::QueryComponentVersions(void* out)
{
    if (!m_pPluginOrg) {
        LOG_ERROR << L"Unable to query related update components because plugin interface organizer is not "
                     L"initialized!!!";
        return VESK_E_SYSINFO_NOT_READY;
    }
    if (!out)
        return VESK_E_INVALID_ARG;
    ComponentVersionSources sources;
    sources.wstrPluginFolder = m_wstrFolder;
    sources.wstrDriversFolder = SystemDriversFolder();
    // The version reader is handed over as a function, so the code that builds the records does
    // not call the file API by itself.
    sources.readFileVersion = [](const std::wstring& path, std::wstring& version) {
        return FormatVersionString(path.c_str(), version);
    };
    // Borrowed pointers: the module keeps ownership, and either may be null. The sources live only
    // as long as this call.
    sources.pAmsi = m_pAMSIHelper.get();
    sources.pDriver = m_pBraskHelper.get();
    const std::vector<ComponentInfoRecord> records = BuildComponentVersions(sources);

    // The list is filled completely before it is put into the host's message, so the message gets
    // it in one step as a child.
    VESK_DataHandleWrapper list(MSG_NAME_COMPONENT_VERSION_LIST);
    list.PutUInt32(MSG_ITEM_RECORD_VERSION, 0);
    WriteComponentInfoRecords(list, records);
    VESK_DataHandleWrapper message = SharedMessage(out);
    message.PutData(list);
    return VESK_OK;
}

// Failures are logged; the host's answer stays success.
void CPluginModule::SetSysEvtLogFolder()
{
    std::wstring folder;
    if (!GetInstalledFolder(folder)) {
        LOG_ERROR << L"InstallComm::Utility::GetInstalledFolder( ) failed.";
        return;
    }
    RegKey key;
    // Create opens the key or makes it when it does not exist yet, so the value can be written on
    // a machine that never had the key.
    if (key.Create(HKEY_LOCAL_MACHINE, kBraskKey, nullptr, 0, KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        LOG_ERROR << L"Open BRASK registry key failed.";
        return;
    }
    // No separator is added after the folder, so it has to end with a backslash: "C:\App\" and a
    // module id of 7 would give "C:\App\debug\7".
    const std::wstring logFolder = folder + L"debug\\" + std::to_wstring(SARVOCK_MODULE_ID);
    if (key.SetStringValue(logFolder.c_str(), kSysEvtLogFolderValue) != ERROR_SUCCESS)
        LOG_ERROR << L"Set QxSysEvt debug log registry value failed.";
}

void CPluginModule::UninstallCleanup()
{
    RegKey machine;
    // The delete is tried only when the parent key could be opened, and a failure of either step
    // gives the same error line. The whole key goes with its subkeys, including the log folder
    // value that SetSysEvtLogFolder writes there.
    const bool bDeleted = machine.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orlith", KEY_ALL_ACCESS) == ERROR_SUCCESS &&
                          machine.RecurseDeleteKey(L"BRASK") == ERROR_SUCCESS;
    if (bDeleted)
        LOG_INFO << L"Delete BRASK registry key successed.";
    else
        LOG_ERROR << L"Delete BRASK registry key failed.";
    // Runs whether or not the registry key could be deleted. AMSI exists only from Windows 10 on,
    // so older systems have no provider to remove.
    if (m_components.IsWindows10OrLater())
        m_components.UninstallAmsiProvider();
}
