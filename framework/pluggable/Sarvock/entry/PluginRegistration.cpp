// The plug-in's registration with the host's managers, and its withdrawal.
#include <windows.h>

#include <vector>

#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "PluginModule.h"
#include "UniqueHandle.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskMsgItems.h"

namespace {

// The command ids routed to the plug-in by the command manager, in this order.
constexpr uint32_t kCommandIds[] = {0xACA4,     0xACA5, 0xACAC,   0xACAD,   0x21800002, 0x21800003, 0x21800004,
                                    0x21800005, 0x2069, 0x210000, 0x220000, 0x21800006, 0x220001};
constexpr uint32_t kEventIds[] = {VESK_EVENT_ID_CONFIG_CHANGE, VESK_EVENT_ID_POWER_STATE_CHANGE,
                                  VESK_EVENT_ID_SYSTEM_STATE_CHANGE};
constexpr uint32_t kExceptionEventIds[] = {VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED, VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED,
                                           VESK_EVENT_ID_EXCEPTION_PATTERN_RELOADED};
constexpr wchar_t kServerSharesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";

template <size_t N>
void PutIds(VESK_DataHandleWrapper& message, uint32_t nameId, const uint32_t (&ids)[N], bool bWithIdentity)
{
    for (const uint32_t id : ids)
        message.PutUInt32(nameId, id);
    if (bWithIdentity) {
        message.PutUInt32(MSG_ITEM_MODULE_ID, SARVOCK_MODULE_ID);
        message.PutUInt32(MSG_ITEM_INTERFACE_ID, SARVOCK_INTERFACE_ID);
    }
}

std::vector<std::wstring> ReadServerShareNames()
{
    std::vector<std::wstring> names;
    unique_hkey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServerSharesKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return names;
    DWORD count = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0; i < count; ++i) {
        wchar_t name[256] = {};
        DWORD length = 255;
        if (RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            names.emplace_back(name, length);
    }
    return names;
}

// One event-id message, with the module identity, to the event processor.
template <size_t N>
VESKSTATUS SendEventIds(PluginInterfaceClass& eventManager, uint32_t notifyId, const uint32_t (&ids)[N])
{
    VESK_DataHandleWrapper message;
    PutIds(message, MSG_ITEM_EVENT_ID, ids, true);
    return eventManager.CallFunc(notifyId, &message, nullptr);
}

}  // namespace

VESKSTATUS CPluginModule::PostInitialize()
{
    VESK_DataHandleWrapper commands;
    PutIds(commands, MSG_ITEM_COMMAND_ID, kCommandIds, true);
    PluginInterfaceClass commandManager(m_pPluginOrg, ID_INTERFACE_COMMAND_MANAGER);
    if (commandManager.IsAvailable())
        commandManager.CallFunc(NOTIFY_ID_REGISTER_COMMAND_IDS, &commands, nullptr);

    PluginInterfaceClass eventManager(m_pPluginOrg, ID_INTERFACE_EVENT_PROCESSOR);
    if (!eventManager.IsAvailable()) {
        LOG_ERROR << L"query event manager interface failed!!";
    } else {
        if (Failed(SendEventIds(eventManager, NOTIFY_ID_REGISTER_EVENTS, kEventIds)))
            LOG_ERROR << L"register event failed!!";
        if (Failed(SendEventIds(eventManager, NOTIFY_ID_REGISTER_EVENTS, kExceptionEventIds)))
            LOG_ERROR << L"register exception event failed!!";
    }

    if (m_pBraskHelper)
        m_pBraskHelper->AddServerShares(ReadServerShareNames());
    if (m_pSystemAdapterInterface)
        m_pSystemAdapterInterface->RegisterTaskHandler(true);
    return VESK_OK;
}

VESKSTATUS CPluginModule::PreUninitialize()
{
    if (m_pSystemAdapterInterface)
        m_pSystemAdapterInterface->RegisterTaskHandler(false);
    VESK_DataHandleWrapper commands;
    PutIds(commands, MSG_ITEM_COMMAND_ID, kCommandIds, false);
    PluginInterfaceClass commandManager(m_pPluginOrg, ID_INTERFACE_COMMAND_MANAGER);
    VESKSTATUS status = commandManager.CallFunc(NOTIFY_ID_UNREGISTER_COMMAND_IDS, &commands, nullptr);
    if (Failed(status)) {
        status = VESK_E_UNREGISTER_COMMANDS;
        LOG_FORMAT(LOG_LEVEL_ERROR, L"Unreg command ids failed, return code=%x", status);
    }

    PluginInterfaceClass eventManager(m_pPluginOrg, ID_INTERFACE_EVENT_PROCESSOR);
    if (!eventManager.IsAvailable()) {
        LOG_ERROR << L"query event manager interface failed!!";
    } else {
        if (Failed(SendEventIds(eventManager, NOTIFY_ID_UNREGISTER_EVENTS, kEventIds)))
            LOG_ERROR << L"un-register event failed!!";
        status = SendEventIds(eventManager, NOTIFY_ID_UNREGISTER_EVENTS, kExceptionEventIds);
        if (Failed(status))
            LOG_ERROR << L"un-register exception event failed!!";
    }
    LOG_INFO << L"<== Plugin_Interface_PreUninitialize, asStatus = " << status;
    return status;
}
