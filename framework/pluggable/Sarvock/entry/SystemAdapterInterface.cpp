#include "SystemAdapterInterface.h"

#include <new>

#include "VeskModule.h"

ISystemAdapterInterface::ISystemAdapterInterface(IDriverHelperPort* pSysEvtHelper, PluginInterfaceOrganizer* pPluginOrg,
                                                 VESKSTATUS status) noexcept
    : m_pSysEvtHelper(pSysEvtHelper),
      m_asStatus(status),
      m_pPluginOrg(pPluginOrg),
      m_driverLists(pSysEvtHelper, pPluginOrg),
      m_eventTypes(pSysEvtHelper)
{
}

// The object is gone afterwards either way; the caller only frees or reuses the memory.
void* ISystemAdapterInterface::DeletingDestructor(uint32_t flags) noexcept
{
    if (flags & 1) {
        delete this;
        return nullptr;
    }
    this->~ISystemAdapterInterface();
    return this;
}

uint32_t ISystemAdapterInterface::GetModuleID() noexcept
{
    return Manager() ? SARVOCK_MODULE_ID : 0;
}

uint32_t ISystemAdapterInterface::GetInterfaceID() noexcept
{
    return Manager() ? SARVOCK_INTERFACE_ID : 0;
}

void ISystemAdapterInterface::GetModuleVersion(uint32_t* version) noexcept
{
    if (!Manager() || !version)
        return;
    for (const uint32_t part : SARVOCK_VERSION)
        *version++ = part;
}

bool ISystemAdapterInterface::LinkManager(CSystemAdapterMgr* pManager) noexcept
{
    CSystemAdapterMgr* expected = nullptr;
    return m_pImpl.compare_exchange_strong(expected, pManager, std::memory_order_acq_rel);
}
