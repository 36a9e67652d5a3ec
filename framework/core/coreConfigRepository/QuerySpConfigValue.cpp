#include <cwchar>

#include "RegistryValues.h"
#include "SysConfigManager.h"
#include "VeskConfig.h"

namespace {

constexpr wchar_t kVeskKey[] = L"SOFTWARE\\Orlith\\VESK";
constexpr wchar_t kInstallDirValue[] = L"InstallDir";
constexpr wchar_t kFileName[] = L"system_config.cfg";
constexpr wchar_t kGroup[] = L"VESK_ALL";

struct SpSwitch {
    uint32_t uiId;
    const wchar_t* pwszName;
};
constexpr SpSwitch kSwitches[] = {
    {SP_CONFIG_RESTART_ND_REVERT, L"VESK_CFG_SP_RESTART_ND_REVERT"},
    {SP_CONFIG_MODULE_LOAD, L"VESK_CFG_SP_MODULE_LOAD"},
    {SP_CONFIG_MAIN_OBJECTIVE, L"VESK_CFG_SP_MAIN_OBJECTIVE"},
};

const wchar_t* SwitchName(uint32_t id)
{
    for (const SpSwitch& entry : kSwitches)
        if (entry.uiId == id)
            return entry.pwszName;
    return nullptr;
}

}  // namespace

int32_t QuerySpConfigValue(uint32_t id, const wchar_t* folder)
{
    try {
        std::wstring installDir;
        if (!folder || !*folder) {
            if (!ReadRegistryString(installDir, kVeskKey, kInstallDirValue))
                return 0;
            folder = installDir.c_str();
        }
        const wchar_t* name = SwitchName(id);
        if (!name)
            return 0;

        SysConfigManager repository(folder, kFileName);
        repository.Load();
        std::wstring value;  // unread, it counts as 0
        repository.GetSysConfig(kGroup, name, value);
        repository.Unload();
        // The C library's reading: leading blanks, zeros and trailing text are accepted.
        return std::wcstol(value.c_str(), nullptr, 10) == 1 ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}
