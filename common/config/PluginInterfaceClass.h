#pragma once
// Holder of one interface of another plug-in, asked for through the host table
// on construction and released on destruction. Belongs to the thread that made it.
#include <cstdint>

#include "PluginHost.h"
#include "VeskModule.h"

class PluginInterfaceClass {
public:
    PluginInterfaceClass(PluginInterfaceOrganizer* host, uint32_t moduleId, uint32_t interfaceId) noexcept;
    PluginInterfaceClass(PluginInterfaceOrganizer* host, InterfaceKey key) noexcept
        : PluginInterfaceClass(host, key.uiModuleId, key.uiInterfaceId)
    {
    }
    virtual ~PluginInterfaceClass();
    PluginInterfaceClass(const PluginInterfaceClass&) = delete;
    PluginInterfaceClass& operator=(const PluginInterfaceClass&) = delete;

    bool IsAvailable() const noexcept { return m_bAvailable; }
    HostInterfaceHandle Handle() const noexcept { return m_hInterface; }

    // 0xE0FF000D when there is no host table or no interface.
    VESKSTATUS CallFunc(uint32_t functionId, void* input, void* output) const noexcept;

private:
    PluginInterfaceOrganizer* m_pHost;
    HostInterfaceHandle m_hInterface = nullptr;
    bool m_bAvailable = false;
};
