#pragma once
// Module identity and the interface keys {module id, interface id} of the
// platform's plug-ins. A key travels as one u64: module id low, interface id high.
#include <cstdint>

struct InterfaceKey {
    uint32_t uiModuleId;
    uint32_t uiInterfaceId;
};

constexpr uint64_t MakeInterfaceKey(uint32_t moduleId, uint32_t interfaceId) noexcept
{
    return static_cast<uint64_t>(moduleId) | (static_cast<uint64_t>(interfaceId) << 32);
}
constexpr uint64_t MakeInterfaceKey(InterfaceKey key) noexcept
{
    return MakeInterfaceKey(key.uiModuleId, key.uiInterfaceId);
}

inline constexpr uint32_t SARVOCK_MODULE_ID = 20001;
inline constexpr uint32_t SARVOCK_INTERFACE_ID = 200011;
inline constexpr uint32_t SARVOCK_VERSION[3] = {6, 6, 6764};

inline constexpr InterfaceKey ID_INTERFACE_COMMAND_MANAGER{2, 21};
inline constexpr InterfaceKey ID_INTERFACE_EVENT_PROCESSOR{3, 31};
inline constexpr InterfaceKey ID_INTERFACE_TASK_MANAGER{4, 41};
inline constexpr InterfaceKey ID_INTERFACE_CONFIG_MANAGER{5, 51};
inline constexpr InterfaceKey ID_INTERFACE_BRASK_ENGINE{10004, 100041};
inline constexpr InterfaceKey ID_INTERFACE_WHITELIST_ENGINE{10015, 100151};
inline constexpr InterfaceKey ID_INTERFACE_FILE_REPUTATION{10005, 100053};
inline constexpr InterfaceKey ID_INTERFACE_SARVOCK{SARVOCK_MODULE_ID, SARVOCK_INTERFACE_ID};
inline constexpr InterfaceKey ID_INTERFACE_QXOSK_ADAPTER{20019, 200191};
inline constexpr InterfaceKey ID_INTERFACE_INSTALLER_FILE_CHECK{30004, 300041};
inline constexpr InterfaceKey ID_INTERFACE_ITEM_ENUMERATION{40001, 400011};
inline constexpr InterfaceKey ID_INTERFACE_UTIL_SYSINFO{40002, 400021};
inline constexpr InterfaceKey ID_INTERFACE_UTIL_EXCEPTION{40003, 400031};
