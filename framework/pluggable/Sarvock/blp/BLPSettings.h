#pragma once
// Settings of the crash-loop prevention: the manager's and one module's.
#include <cstdint>
#include <string>

inline constexpr wchar_t BLP_MODULE_QXDORN[] = L"QXDORN";  // the kernel event driver
inline constexpr wchar_t BLP_MODULE_QXOSK[] = L"QXOSK";    // the user-mode hooking component

inline constexpr uint32_t BLP_DEFAULT_THRESHOLD = 3;
inline constexpr uint32_t BLP_DEFAULT_AUTO_RESET_SECONDS = 600;

struct BLPSettings {
    uint32_t Enable = 0;  // 0 off, anything else on
    uint32_t AutoResetSeconds = BLP_DEFAULT_AUTO_RESET_SECONDS;
    std::wstring ResetTimestamp;  // a new non-empty mark asks for one reset of all failure counts
    std::wstring ModuleNames = std::wstring(BLP_MODULE_QXDORN) + L";" + BLP_MODULE_QXOSK;

    bool operator==(const BLPSettings&) const = default;
};

struct BLPModuleSettings {
    std::wstring wstrModuleName;
    uint32_t uiBlpSwitch = 0;     // a copy of BLPSettings::Enable
    uint32_t uiModuleSwitch = 0;  // the module's own switch
    uint32_t Threshold = BLP_DEFAULT_THRESHOLD;
    uint32_t AutoResetSeconds = BLP_DEFAULT_AUTO_RESET_SECONDS;

    bool SameNumbers(const BLPModuleSettings& other) const noexcept
    {
        return uiBlpSwitch == other.uiBlpSwitch && uiModuleSwitch == other.uiModuleSwitch &&
               Threshold == other.Threshold && AutoResetSeconds == other.AutoResetSeconds;
    }
};

// A module's settings as it applies them: switches 0 or 1, the threshold within
// 1 to 255 and the reset period within five minutes and one day.
BLPModuleSettings NormalizeModuleSettings(const BLPModuleSettings& settings) noexcept;
inline uint32_t EffectiveSwitch(const BLPModuleSettings& settings) noexcept
{
    return settings.uiBlpSwitch && settings.uiModuleSwitch ? 1 : 0;
}
