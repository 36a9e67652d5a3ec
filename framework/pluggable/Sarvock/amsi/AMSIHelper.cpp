#include "AMSIHelper.h"

#include <shlobj.h>

#include "AMSIProviderViews.h"
#include "FileUtils.h"
#include "FileVersion.h"
#include "LogLine.h"
#include "SignCheckGate.h"
#include "VeskInstall.h"

namespace {
constexpr UINT kFolderChars = MAX_PATH;

// The mask the engine reads now: an absent value or key means 0; a value that
// is there but not a DWORD leaves the mask unknown, so the next request writes.
std::optional<uint32_t> ReadStoredExcludeMask()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kBraskKeyPath, kAmsiExcludeAppnameValue, RRF_RT_REG_DWORD,
                                        nullptr, &value, &size);
    if (status == ERROR_SUCCESS)
        return value;
    if (status == ERROR_FILE_NOT_FOUND)
        return 0;
    return std::nullopt;
}
}  // namespace

std::optional<AMSISystemFolders> QueryAMSISystemFolders()
{
    wchar_t buffer[kFolderChars] = {};
    if (const HRESULT result = SHGetFolderPathW(nullptr, CSIDL_SYSTEMX86, nullptr, SHGFP_TYPE_CURRENT, buffer);
        FAILED(result)) {
        LOG_ERROR << L"SHGetFolderPath() failed. Result = " << static_cast<uint32_t>(result) << L". error = "
                  << GetLastError();
        return std::nullopt;
    }
    AMSISystemFolders folders;
    folders.wstrSystemX86 = buffer;

    const UINT length = GetSystemDirectoryW(buffer, kFolderChars);
    if (length == 0 || length >= kFolderChars) {
        LOG_ERROR << L"GetSystemDirectory() failed. error = " << GetLastError();
        return std::nullopt;
    }
    folders.wstrSystem = buffer;
    return folders;
}

CAMSIHelper::CAMSIHelper() : CAMSIHelper([](const std::wstring& path) { return QXSignCheck(path.c_str()); }) {}

CAMSIHelper::CAMSIHelper(ProviderSignatureCheck signCheck) : CAMSIHelper(std::move(signCheck), QueryAMSISystemFolders())
{
}

CAMSIHelper::CAMSIHelper(ProviderSignatureCheck signCheck, const std::optional<AMSISystemFolders>& folders)
    : m_signCheck(std::move(signCheck))
{
    m_settings.m_uiAmsiExcludeAppname = ReadStoredExcludeMask();
    if (!folders)
        return;

    // The installation library ends each folder with its backslash.
    const auto fill = [this](const AMSIProviderView& view, const std::wstring& systemFolder) {
        const std::wstring system = CoordinateBackSlash(systemFolder);
        m_settings.*view.pFolder = system + kAMSIFolderName;
        m_settings.*view.pFile = m_settings.*view.pFolder + view.pwszFileName;
        m_settings.*view.pRegsvr32Cmd = L"\"" + system + kRegsvr32Name + L"\"";
        return !system.empty();
    };
    const bool filled64 = fill(kView64, folders->wstrSystem);
    const bool filled32 = fill(kView32, folders->wstrSystemX86);
    m_settings.m_bIsReady = filled64 && filled32;
}

VESKSTATUS CAMSIHelper::UpdateAMSIProvider(const std::wstring& sourceFolder)
{
    LOG_INFO << L"CAMSIHelper::UpdateAMSIProvider" << L" : AMSISrcFolderPath = " << sourceFolder;
    if (!m_settings.m_bIsReady || sourceFolder.empty())
        return VESK_E_AMSI_PROVIDER_UPDATE;

    for (const AMSIProviderView& view : kProviderViews)
        if (const VESKSTATUS status = UpdateView(view, sourceFolder); Failed(status))
            return status;

    if (m_settings.m_bRegistered.load() && !RegOrUnRegAMSI(true))
        return VESK_E_AMSI_PROVIDER_UPDATE;
    return VESK_OK;
}

VESKSTATUS CAMSIHelper::UpdateView(const AMSIProviderView& view, const std::wstring& sourceFolder)
{
    const std::wstring source = sourceFolder + view.pwszFileName;
    const std::wstring& target = m_settings.*view.pFile;
    const std::wstring& folder = m_settings.*view.pFolder;

    // Equal text only: a shipped file that is older but different still replaces the installed one.
    std::wstring installed;
    std::wstring shipped;
    if (Succeeded(GetFileVersion(target, installed)) && Succeeded(GetFileVersion(source, shipped)) &&
        installed == shipped) {
        LOG_INFO << view.pwszNewestText << installed;
        return VESK_OK;
    }

    if (!CopyAMSIFile(source, target, folder))
        return VESK_E_AMSI_PROVIDER_UPDATE;
    if (const VESKSTATUS status = SelfHealing(source, target, folder); Failed(status)) {
        RemoveViewKeys(view);
        return status;
    }
    return VESK_OK;
}

VESKSTATUS CAMSIHelper::HealInstalledProviders(const std::wstring& sourceFolder)
{
    if (!m_settings.m_bIsReady || sourceFolder.empty())
        return VESK_E_NOT_INITIALIZED;

    VESKSTATUS result = VESK_OK;
    for (const AMSIProviderView& view : kProviderViews) {
        const VESKSTATUS status =
            SelfHealing(sourceFolder + view.pwszFileName, m_settings.*view.pFile, m_settings.*view.pFolder);
        if (Failed(status)) {
            RemoveViewKeys(view);
            if (Succeeded(result))
                result = status;
        }
    }
    return result;
}

void CAMSIHelper::UninstallAMSIProvider()
{
    if (!m_settings.m_bIsReady)
        return;
    LOG_ENTER(L"CAMSIHelper::UninstallAMSIProvider");
    if (!RegOrUnRegAMSI(false)) {
        RemoveAMSIReg64();
        RemoveAMSIReg32();
    }
    // The QxAMSI folders stay: a renamed file in use waits there for the next restart.
    for (const AMSIProviderView& view : kProviderViews)
        DeleteOrRenameAMSIFile(m_settings.*view.pFile, m_settings.*view.pFolder);
    LOG_LEAVE(L"CAMSIHelper::UninstallAMSIProvider");
}

VESKSTATUS CAMSIHelper::GetFileVersion(const std::wstring& file, std::wstring& version) const
{
    if (!FormatVersionString(file.c_str(), version)) {
        LOG_NOTICE << L"Cannot get the version of file: " << file;
        return VESK_E_NOT_INITIALIZED;
    }
    return VESK_OK;
}

bool CAMSIHelper::IsAcceptedProvider(const std::wstring& path) const
{
    // The signature check lets every path pass while it is switched off or
    // early after boot; a provider that is not there must still be installed.
    return FileExists(path.c_str()) && !IsDirectory(path.c_str()) && m_signCheck && m_signCheck(path);
}

VESKSTATUS CAMSIHelper::SelfHealing(const std::wstring& source, const std::wstring& target,
                                    const std::wstring& targetFolder)
{
    LOG_INFO << L"CAMSIHelper::SelfHealing" << L" : wstrAMSISrcFile = " << source << L", wsrtAMSIDstFile = " << target;
    if (IsAcceptedProvider(target))
        return VESK_OK;

    if (FileExists(source.c_str()) && CopyAMSIFile(source, target, targetFolder)) {
        if (IsAcceptedProvider(target))
            return VESK_OK;
        LOG_ERROR << L"AMSI Sign check failed. file = " << target;
    } else {
        LOG_INFO << L"AMSI file copy failed. wstrAMSISrcFile = " << source << L", wsrtAMSIDstFile = " << target;
    }
    // No process may load a provider that is missing or not the maker's; the
    // caller removes this view's registration.
    DeleteOrRenameAMSIFile(target, targetFolder);
    return VESK_E_SIGNATURE_INVALID;
}
