#pragma once
// The ten functions a plug-in exports to its host, by name.
#include <cstdint>

#include "PluginHost.h"
#include "VeskStatus.h"

class ICommonPluginInterface;

using PFN_Plugin_Interface_Initialize = VESKSTATUS (*)(PluginInterfaceOrganizer* host);
using PFN_Plugin_Interface_PostInitialize = VESKSTATUS (*)();
using PFN_Plugin_Interface_PreUninitialize = VESKSTATUS (*)();
using PFN_Plugin_Interface_Uninitialize = VESKSTATUS (*)();
using PFN_Plugin_Interface_OnNotify = VESKSTATUS (*)(uint32_t id, void* in, void* out);
using PFN_Plugin_Interface_CallFunc = VESKSTATUS (*)(ICommonPluginInterface* object, uint32_t functionId, void* in,
                                                     void* out);
using PFN_Plugin_Interface_QueryInterface = ICommonPluginInterface* (*)(uint32_t interfaceId);
using PFN_Plugin_Interface_Release = VESKSTATUS (*)();
using PFN_Plugin_Interface_GetModuleID = uint32_t (*)();
using PFN_Plugin_Interface_GetModuleVersion = void (*)(uint32_t* version);

// Host notifications (Plugin_Interface_OnNotify).
inline constexpr uint32_t NOTIFY_ID_SHUTDOWN = 0x1008;
inline constexpr uint32_t NOTIFY_ID_SHUTDOWN_NOTHING = 0x1009;
inline constexpr uint32_t NOTIFY_ID_SHUTDOWN_QUERY = 0x100B;
inline constexpr uint32_t NOTIFY_ID_QUERY_UPDATE_COMPONENTS = 0x100C;
inline constexpr uint32_t NOTIFY_ID_QUERY_MODULE_INFO = 0x100D;
inline constexpr uint32_t NOTIFY_ID_SET_SYSEVT_LOG_FOLDER = 0x100E;
inline constexpr uint32_t NOTIFY_ID_UNINSTALL_CLEANUP = 0x100F;
inline constexpr uint32_t NOTIFY_ID_REFUSED_1012 = 0x1012;
inline constexpr uint32_t NOTIFY_ID_REFUSED_1013 = 0x1013;
inline constexpr uint32_t NOTIFY_ID_COMPONENT_UPDATED = 0x1014;
inline constexpr uint32_t NOTIFY_ID_SHUTDOWN_LATE = 0x1015;
inline constexpr uint32_t NOTIFY_ID_QUERY_COMPONENT_VERSIONS = 0x1016;
// Also the configuration-handler service's functions of the same names.
inline constexpr uint32_t NOTIFY_ID_REGISTER_CONFIG_HANDLER = 0x12171;
inline constexpr uint32_t NOTIFY_ID_UNREGISTER_CONFIG_HANDLER = 0x12172;
