#pragma once
// The platform's installation library: the installed folder, the state of a
// driver service, the recovery of a driver file, the driver installer, and two
// file helpers (a folder with its trailing backslash, a copy of one file over another).
#include <windows.h>

#include <cstdint>
#include <string>

#include "VeskApi.h"
#include "VeskComponentInfo.h"
#include "VeskStatus.h"

#ifdef VESK_INSTALL_EXPORTS
#define VESK_INSTALL_API VESK_DLLEXPORT
#else
#define VESK_INSTALL_API VESK_DLLIMPORT
#endif

// Install actions of the driver installer.
inline constexpr uint32_t INSTALL_ACTION_INSTALL = 0;
inline constexpr uint32_t INSTALL_ACTION_UNINSTALL = 2;

struct VESK_INST_USER_CALLBACL_DATA;
using InstallDriverWrapperHandle = void*;

extern "C" {
// The installed folder, ending in a backslash; `chars` counts the terminator.
VESK_INSTALL_API VESKSTATUS Install_GetInstalledFolder(wchar_t* folder, uint32_t chars);
// Fills the service's status record (its second field the current state) and an error word.
VESK_INSTALL_API VESKSTATUS Install_QueryStatus(const wchar_t* serviceName, SERVICE_STATUS* status, uint32_t* error);
VESK_INSTALL_API BOOL Install_IsStarted(const SERVICE_STATUS* status);
VESK_INSTALL_API VESKSTATUS Install_RecoveryDriverFileToWindowsDrvDirByAUID(uint32_t componentId);
// 1 when the worker threads are to follow the processor count; 0 for the fixed weights.
VESK_INSTALL_API VESKSTATUS Install_GetAutoDetectCPUMode(uint8_t* mode);

VESK_INSTALL_API InstallDriverWrapperHandle Install_DriverWrapper_Create(const wchar_t* folder,
                                                                         ComponentInfoHandle componentInfo,
                                                                         const COMPONENT_INFO* component,
                                                                         VESK_INST_USER_CALLBACL_DATA* callbackData);
VESK_INSTALL_API VESKSTATUS Install_DriverWrapper_Initialize(InstallDriverWrapperHandle wrapper);
VESK_INSTALL_API VESKSTATUS Install_DriverWrapper_DoAction(InstallDriverWrapperHandle wrapper, uint32_t action,
                                                           BOOL force);
VESK_INSTALL_API VESKSTATUS Install_DriverWrapper_Uninitialize(InstallDriverWrapperHandle wrapper);
VESK_INSTALL_API void Install_DriverWrapper_Destroy(InstallDriverWrapperHandle wrapper);

// The folder ending in exactly one backslash; `chars` counts the terminator.
VESK_INSTALL_API VESKSTATUS Install_CoordinateBackSlash(const wchar_t* folder, wchar_t* out, uint32_t chars);
// Copies source onto target (over an existing target when `replace`); FALSE with the Windows error in *error.
VESK_INSTALL_API BOOL Install_Copy(const wchar_t* target, const wchar_t* source, BOOL replace, uint32_t* error);
}

inline bool GetInstalledFolder(std::wstring& folder)
{
    wchar_t buffer[MAX_PATH] = {};
    if (Failed(Install_GetInstalledFolder(buffer, MAX_PATH)))
        return false;
    folder = buffer;
    return true;
}

inline bool QueryStatus(const wchar_t* serviceName, SERVICE_STATUS& status, uint32_t& error)
{
    return Succeeded(Install_QueryStatus(serviceName, &status, &error));
}

inline bool IsStarted(const SERVICE_STATUS& status)
{
    return Install_IsStarted(&status) != FALSE;
}

inline VESKSTATUS RecoveryDriverFileToWindowsDrvDirByAUID(uint32_t componentId)
{
    return Install_RecoveryDriverFileToWindowsDrvDirByAUID(componentId);
}

// An empty result when the folder does not fit.
inline std::wstring CoordinateBackSlash(const std::wstring& folder)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (Failed(Install_CoordinateBackSlash(folder.c_str(), buffer, MAX_PATH + 1)))
        return {};
    return buffer;
}

inline bool Copy(const std::wstring& target, const std::wstring& source, bool replace, uint32_t& error)
{
    return Install_Copy(target.c_str(), source.c_str(), replace ? TRUE : FALSE, &error) != FALSE;
}

inline VESKSTATUS GetAutoDetectCPUMode(uint8_t* mode)
{
    return Install_GetAutoDetectCPUMode(mode);
}

namespace InstallComm {

// The driver installer of one component; owns its handle.
class DriverWrapper {
public:
    DriverWrapper(const std::wstring& folder, CComponentInfo& componentInfo, const COMPONENT_INFO& component,
                  VESK_INST_USER_CALLBACL_DATA* callbackData)
        : m_hWrapper(Install_DriverWrapper_Create(folder.c_str(), componentInfo.Handle(), &component, callbackData))
    {
    }
    ~DriverWrapper() { Install_DriverWrapper_Destroy(m_hWrapper); }
    DriverWrapper(const DriverWrapper&) = delete;
    DriverWrapper& operator=(const DriverWrapper&) = delete;

    VESKSTATUS Initialize() { return Install_DriverWrapper_Initialize(m_hWrapper); }
    VESKSTATUS DoAction(uint32_t action, bool force)
    {
        return Install_DriverWrapper_DoAction(m_hWrapper, action, force);
    }
    VESKSTATUS Uninitialize() { return Install_DriverWrapper_Uninitialize(m_hWrapper); }

private:
    InstallDriverWrapperHandle m_hWrapper;
};

}  // namespace InstallComm
