#include "SelfProtectPolicy.h"

#include <windows.h>

#include "AMSIHelper.h"
#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "PathVariables.h"
#include "VeskIFEORegistry.h"
#include "VeskInstall.h"

namespace {

// The folder a path variable names, or empty when it does not resolve.
std::wstring ResolvedFolder(const wchar_t* variable)
{
    std::wstring folder;
    if (!NS_StringUtils::ReplaceVariables(variable, folder) || folder.find(L'%') != std::wstring::npos)
        return {};
    return folder;
}

}  // namespace

SelfProtectInputs QuerySelfProtectInputs(const CAMSIHelper* amsi, uint32_t ownPid, uint32_t watchDogPid)
{
    SelfProtectInputs inputs;
    if (!GetInstalledFolder(inputs.wstrInstallFolder))
        inputs.wstrInstallFolder.clear();
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        LOG_ERROR << L"Get windows directory failed.";
    else
        inputs.wstrWindowsFolder.assign(windows, length);
    inputs.wstrQuarantineFolder = ResolvedFolder(L"%vesk_quarantine_path%");
    inputs.wstrKmtFolder = ResolvedFolder(L"%vesk_kmt_path%");
    inputs.wstrQxfbeFolder = ResolvedFolder(L"%vesk_qxfbe_path%");
    if (amsi) {
        inputs.bHasAMSIHelper = true;
        inputs.bAMSIPathsResolved = amsi->IsReady();
        inputs.wstrAMSIFolder64 = amsi->Settings().m_wstrAMSIFolder64;
        inputs.wstrAMSIFolder32 = amsi->Settings().m_wstrAMSIFolder32;
    }
    inputs.uiOwnPid = ownPid;
    inputs.uiWatchDogPid = watchDogPid;
    return inputs;
}

bool CSelfProtectPolicy::SetSelfProtectPolicy(const SelfProtectInputs& inputs,
                                              const std::vector<std::wstring>& protectedProcessPaths,
                                              CBraskSysEvtHelper& driver)
{
    if (m_bSelfProtectMainObjective.load()) {
        if (const LONG error = DeleteVeskIFEORegistry(); error != ERROR_SUCCESS)
            LOG_INFO << L"DeleteVeskIFEORegistry error. Key might not exist. Error code: "
                     << static_cast<uint32_t>(error);
        if (const LONG error = CreateVeskIFEORegistry(); error != ERROR_SUCCESS)
            LOG_INFO << L"CreateVeskIFEORegistry error. Error code: " << static_cast<uint32_t>(error);
    }

    CSelfProtectItemList list = CSelfProtectItemList::Build(inputs);
    m_folders = list.Folders();
    if (const VESKSTATUS saved = driver.SaveDefaultProtectedItems(list.Items()); Failed(saved))
        LOG_ERROR << L"Failed to save default protected items. status=" << saved;

    for (const std::wstring& path : protectedProcessPaths)
        list.AppendImagePath(path);
    const VESKSTATUS added = driver.AddProtectedItems(list.Items());
    if (added != VESK_OK)
        LOG_ERROR << L"Add protected items unsuccessfully. status=" << added;
    return Succeeded(added);
}

void CSelfProtectPolicy::UpdateIFEORegistry(bool on)
{
    if (on != m_bSelfProtectMainObjective.load()) {
        if (const LONG error = DeleteVeskIFEORegistry(); error != ERROR_SUCCESS)
            LOG_INFO << L"DeleteVeskIFEORegistry failed. Key might not eixst. Error Code "
                     << static_cast<uint32_t>(error);
        if (on) {
            if (const LONG error = CreateVeskIFEORegistry(); error != ERROR_SUCCESS)
                LOG_INFO << L"CreateVeskIFEORegistry error. " << static_cast<uint32_t>(error);
        }
    }
    m_bSelfProtectMainObjective.store(on);
}

void CSelfProtectPolicy::DeleteIFEORegistryWhenOn()
{
    if (!m_bSelfProtectMainObjective.load())
        return;
    if (const LONG error = DeleteVeskIFEORegistry(); error != ERROR_SUCCESS)
        LOG_INFO << L"DeleteVeskIFEORegistry failed. Key might not eixst. Error Code " << static_cast<uint32_t>(error);
}
