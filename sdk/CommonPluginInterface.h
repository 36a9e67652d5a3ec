#pragma once
// ICommonPluginInterface: the interface object a plug-in hands to its host.
// Its slot order is the host's, and the host is built with Microsoft's
// compiler, which gives a virtual destructor one slot; this compiler would give
// it two. So slot 0 is an ordinary virtual function with the meaning of that
// compiler's scalar deleting destructor, and the real destructor is not virtual.
#include <cstdint>

#include "VeskStatus.h"

class ICommonPluginInterface {
public:
    // Slot 0: destroys the object; frees it too when bit 0 of the flags is set.
    virtual void* DeletingDestructor(uint32_t flags) noexcept = 0;
    virtual uint32_t GetModuleID() noexcept = 0;                                // slot 1
    virtual uint32_t GetInterfaceID() noexcept = 0;                             // slot 2
    virtual void GetModuleVersion(uint32_t* version) noexcept = 0;              // slot 3: three numbers
    virtual VESKSTATUS CallFunc(uint32_t functionId, void* in, void* out) = 0;  // slot 4

protected:
    ICommonPluginInterface() = default;
    ~ICommonPluginInterface() = default;
    ICommonPluginInterface(const ICommonPluginInterface&) = default;
    ICommonPluginInterface& operator=(const ICommonPluginInterface&) = default;
};

inline constexpr uint32_t COMMON_PLUGIN_INTERFACE_SLOT_CALLFUNC = 4;
