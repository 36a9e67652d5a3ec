// The host's notifications about the plug-in's own life.
#include "LogLine.h"
#include "PluginExports.h"
#include "PluginModule.h"
#include "VeskFunctionIds.h"

VESKSTATUS CPluginModule::OnNotify(uint32_t id, void* in, void* out)
{
    ISystemAdapterInterface* iface = m_pSystemAdapterInterface.get();
    switch (id) {
        case NOTIFY_ID_SHUTDOWN:
        case NOTIFY_ID_SHUTDOWN_LATE:
            ShutdownSysHook();
            return VESK_I_SHUTDOWN_DONE;
        case NOTIFY_ID_SHUTDOWN_NOTHING:
            return VESK_I_SHUTDOWN_DONE;
        case NOTIFY_ID_SHUTDOWN_QUERY:
            return IsSysHookStopped() ? VESK_I_SHUTDOWN_DONE : VESK_I_PENDING_SHUTDOWN;
        case NOTIFY_ID_READY_INITIALIZE:
            if (m_pBraskHelper)
                m_pBraskHelper->SetConfigToDevice(DRIVER_CONFIG_CLEAR_LIST, nullptr);
            return iface ? iface->CallFunc(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr) : VESK_E_PLUGIN_INIT_FAILED;
        case NOTIFY_ID_SERIALIZE_RUNTIME_DATA: {
            if (!iface)
                return VESK_E_PLUGIN_INIT_FAILED;
            const VESKSTATUS status = iface->CallFunc(id, nullptr, out);
            LOG_INFO << L"NOTIFY_ID_SERIALIZE_RUNTIME_DATA, asStatus = " << status << L", pOutputParam ? "
                     << (out ? 1u : 0u);
            return status;
        }
        case NOTIFY_ID_DESERIALIZE_RUNTIME_DATA: {
            if (!iface)
                return VESK_E_PLUGIN_INIT_FAILED;
            const VESKSTATUS status = iface->CallFunc(id, in, nullptr);
            LOG_INFO << L"NOTIFY_ID_DESERIALIZE_RUNTIME_DATA, asStatus = " << status << L", pInputParam ? "
                     << (in ? 1u : 0u);
            return status;
        }
        default:
            return VESK_E_NOT_SUPPORTED;
    }
}
