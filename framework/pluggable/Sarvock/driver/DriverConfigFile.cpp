// The driver's configuration file qxcomm.cfg: applied when its version differs
// from the one the driver's registry configuration records. The helper library
// reads the file; this side only compares versions and asks for the apply.
#include <cstring>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "RegKey.h"

namespace {

// Decides whether qxcomm.cfg must be applied and has the driver take it over. Both driver requests
// first pass a common check, then send the file's path through the command export. The decision
// goes from cheap to costly: helper version, then file version, then the version stored in the
// registry. Start-up and the update path both build on that decision but act on it differently.
constexpr wchar_t kConfigFileName[] = L"qxcomm.cfg";
constexpr wchar_t kParametersKey[] = L"SYSTEM\\CurrentControlSet\\services\\qxdorn\\Parameters";
constexpr REGSAM kParametersReadAccess = 0x20019;  // KEY_READ

// From helper library 8.55 on the driver needs no configuration file.
constexpr bool IsConfigFileRequired(const uint32_t* version)
{
    // The minor number counts only when the major number is 8: 7.90 and 8.54 need the file, 8.55
    // and 9.0 do not.
    return !(version[0] > 8 || (version[0] == 8 && version[1] >= 55));
}

constexpr bool IsErrorStatus(QXCESTATUS status)
{
    return (status & 0xC0000000) == 0xC0000000;
}

CWideStream& operator<<(CWideStream& stream, const DriverConfigVersion& version)
{
    return stream << version.auiNumber[0] << L"." << version.auiNumber[1] << L"." << version.auiNumber[2];
}

}  // namespace

std::wstring CBraskSysEvtHelper::ConfigFilePath() const
{
    return ModuleDir() + L"\\" + kConfigFileName;
}

// The checks that both requests make first: the command export and the file.
VESKSTATUS CBraskSysEvtHelper::CheckConfigFile(const wchar_t*)
{
    if (!m_api.pfExecuteCommand) {
        LOG_ERROR << L"m_pfBraskHelperExecuteCommand is NULL";
        return VESK_E_HELPER_CALL_FAILED;
    }
    if (GetFileAttributesW(ConfigFilePath().c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        LOG_ERROR << L"Get config file attributes failed, error = " << error;
        // Only this one error code is reported as a missing file; others, such as a missing
        // folder, come back as the general failure.
        return error == ERROR_FILE_NOT_FOUND ? VESK_E_HELPER_FILE_NOT_FOUND : VESK_E_HELPER_UNSUCCESSFUL;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::QueryConfigVersion(DriverConfigVersion& version)
{
    if (const VESKSTATUS check = CheckConfigFile(L"QueryConfigVersion"); Failed(check))
        return check;
    const std::wstring path = ConfigFilePath();
    DriverConfigVersion answer{};
    uint64_t size = sizeof answer;
    // The check above read the member separately, so the copy used for the call is tested again.
    const auto pfExecuteCommand = ReadOnce(m_api.pfExecuteCommand);
    if (!pfExecuteCommand)
        return VESK_E_HELPER_CALL_FAILED;
    // The length is in bytes and leaves out the terminating null: a path of 10 characters is
    // passed as 20.
    const QXCESTATUS status = pfExecuteCommand(SYS_CMD_QUERY_CONFIG_VERSION_INFO, path.c_str(),
                                               path.size() * sizeof(wchar_t), &answer, &size);
    const VESKSTATUS translated = TranslateStatus(status);
    if (Succeeded(status)) {
        // The caller's version is written only on success, so a failed query leaves it as it was.
        version = answer;
        LOG_INFO << L"The version of config file (" << kConfigFileName << L") is " << answer;
    } else {
        LOG_ERROR << L"SYS_CMD_QUERY_CONFIG_VERSION_INFO failed! QXCESTATUS = " << status << L" VESKSTATUS = "
                  << translated;
    }
    return translated;
}

VESKSTATUS CBraskSysEvtHelper::SetDriverConfig()
{
    if (const VESKSTATUS check = CheckConfigFile(L"SetDriverConfig"); Failed(check))
        return check;
    const std::wstring path = ConfigFilePath();
    LOG_INFO << L"Set driver config from: " << path;
    const auto pfExecuteCommand = ReadOnce(m_api.pfExecuteCommand);
    if (!pfExecuteCommand)
        return VESK_E_HELPER_CALL_FAILED;
    const QXCESTATUS status =
        pfExecuteCommand(SYS_CMD_SET_DRIVER_CONFIG_REG, path.c_str(), path.size() * sizeof(wchar_t), nullptr, nullptr);
    const VESKSTATUS translated = TranslateStatus(status);
    // Decides only about logging; callers must judge the returned status.
    if (IsErrorStatus(status))
        LOG_ERROR << L"SYS_CMD_SET_DRIVER_CONFIG_REG failed! QXCESTATUS = " << status << L" VESKSTATUS = "
                  << translated;
    return translated;
}

VESKSTATUS CBraskSysEvtHelper::NeedToSetConfig()
{
    // Has three kinds of outcome: VESK_OK for nothing to do, VESK_S_DRIVER_CONFIG_REQUIRED for an
    // apply, or a failure from reading the file's version. The required code is a success code, so
    // callers must compare for it by name and not rely on Succeeded or Failed.
    LOG_ENTER(L"CBraskSysEvtHelper::NeedToSetConfig");
    // The lambda lets every early return pass through the one leave line below.
    const VESKSTATUS result = [&]() -> VESKSTATUS {
        const uint32_t* helperVersion = HelperFileVersion();
        LOG_INFO << L"Dorn driver version = " << helperVersion[0] << L"." << helperVersion[1] << L"."
                 << helperVersion[2];
        if (!IsConfigFileRequired(helperVersion)) {
            LOG_INFO << L"qxcomm.cfg is NOT required, skip configuration";
            return VESK_OK;
        }
        DriverConfigVersion fileVersion{};
        if (const VESKSTATUS status = QueryConfigVersion(fileVersion); Failed(status))
            return status;

        RegKey key;
        if (const LONG opened = key.Open(HKEY_LOCAL_MACHINE, kParametersKey, kParametersReadAccess);
            opened != ERROR_SUCCESS) {
            LOG_NOTICE << L"Open DRIVER_CONFIG_REG_PATH registry failed. error code = " << opened;
            // A key that cannot be opened counts as no configuration recorded, which asks for an
            // apply and is not an error.
            return VESK_S_DRIVER_CONFIG_REQUIRED;
        }
        DriverConfigVersion stored{};
        DWORD size = sizeof stored;
        if (const LONG read = key.QueryBinaryValue(L"DriverConfigVersion", &stored, size);
            read != ERROR_SUCCESS || size != sizeof stored) {
            LOG_NOTICE << L"QueryValue DriverConfigVersion failed. error code = " << read;
            return VESK_S_DRIVER_CONFIG_REQUIRED;
        }
        LOG_INFO << L"RegConfigVersion = " << stored;
        // Tests for equality, not for newer: with 8.4.0 in the registry and 8.3.1 in the file, the
        // older file is still applied.
        return std::memcmp(&stored, &fileVersion, sizeof stored) == 0 ? VESK_OK : VESK_S_DRIVER_CONFIG_REQUIRED;
    }();
    LOG_LEAVE(L"CBraskSysEvtHelper::NeedToSetConfig") << L"asRet = " << result;
    return result;
}

VESKSTATUS CBraskSysEvtHelper::GetDriverConfigVersion(std::wstring& version)
{
    // Uses the global helper when there is one and falls back to this object, so the call also
    // works on an instance that is not the global one.
    CBraskSysEvtHelper& helper = g_pBraskSysEvtHelper ? *g_pBraskSysEvtHelper : *this;
    DriverConfigVersion answer{};
    if (const VESKSTATUS status = helper.QueryConfigVersion(answer); Failed(status))
        return status;
    version = std::to_wstring(answer.auiNumber[0]) + L"." + std::to_wstring(answer.auiNumber[1]) + L"." +
              std::to_wstring(answer.auiNumber[2]);
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::UpdateDriverConfig()
{
    CBraskSysEvtHelper& helper = g_pBraskSysEvtHelper ? *g_pBraskSysEvtHelper : *this;
    const VESKSTATUS need = helper.NeedToSetConfig();
    if (need == VESK_S_DRIVER_CONFIG_REQUIRED) {
        // Where the driver may be stopped, nothing is written now. The next start-up makes the
        // same comparison, applies the file and stops and starts the driver itself.
        if (helper.m_bAllowToStopDornDriver) {
            LOG_INFO << L"Need to restart VESK to update qxcomm.cfg.";
            return VESK_S_RESTART_TO_UPDATE_CONFIG;
        }
        if (Succeeded(helper.SetDriverConfig())) {
            LOG_INFO << L"Set driver config success. Reboot require";
            return VESK_S_CONFIG_SET_REBOOT_REQUIRED;
        }
        LOG_ERROR << L"set driver config failed. But update still success";
        // A failed apply is only logged and does not fail the update. The registry is not known to
        // hold the new version then, so a later comparison decides again.
        return VESK_OK;
    }
    if (Failed(need))
        LOG_ERROR << L"NeedToSetConfig error = " << need << L", update qxcomm.cfg failed.";
    // Either VESK_OK, when no apply was needed, or the failure that kept the versions from being
    // compared.
    return need;
}
