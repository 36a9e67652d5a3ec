#include "PluginInterfaceClass.h"

PluginInterfaceClass::PluginInterfaceClass(PluginInterfaceOrganizer* host, uint32_t moduleId,
                                           uint32_t interfaceId) noexcept
    : m_pHost(host)
{
    if (m_pHost && m_pHost->pfQueryInterface) {
        m_hInterface = m_pHost->pfQueryInterface(m_pHost, MakeInterfaceKey(moduleId, interfaceId));
        m_bAvailable = m_hInterface != nullptr;
    }
}

PluginInterfaceClass::~PluginInterfaceClass()
{
    if (m_pHost && m_pHost->pfReleaseInterface)
        m_pHost->pfReleaseInterface(m_pHost, m_hInterface);
}

VESKSTATUS PluginInterfaceClass::CallFunc(uint32_t functionId, void* input, void* output) const noexcept
{
    if (!m_pHost || !m_hInterface || !m_pHost->pfCallFunc)
        return VESK_E_INTERFACE_NOT_AVAILABLE;
    return m_pHost->pfCallFunc(m_pHost, m_hInterface, functionId, input, output);
}
