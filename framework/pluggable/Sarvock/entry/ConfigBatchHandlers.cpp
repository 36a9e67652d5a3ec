// The configuration repository's batches of commands, and this plug-in's
// registration as their handler with the configuration-handler service.
#include "CallerMessage.h"
#include "ConfigBatchCommands.h"
#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "PluginExports.h"
#include "PluginInterfaceClass.h"
#include "SystemAdapterConfigCmdHandler.h"
#include "SystemAdapterInterface.h"
#include "VeskModule.h"

// A batch answers 0x20160004 when a command other than a query succeeded, else
// 0x20FF0000; every command's status and reply travel back in `out`.
HandlerResult ISystemAdapterInterface::OnConfigBatch(void* in, void* out)
{
    if (!in || !out)
        return HandlerResult::Store(VESK_E_INVALID_ARG);
    const VESK_DataHandleWrapper message = SharedMessage(in);
    CConfigBatchCommands batch(message);
    if (!batch.Impl())
        return HandlerResult::Store(VESK_E_INVALID_ARG);

    SystemAdapterConfigCmdHandler handler(Manager());
    VESKSTATUS result = VESK_OK;
    for (const auto& [id, command] : batch.Impl()->m_mapCommands) {
        if (!command)
            continue;
        const VESKSTATUS status = command->Execute(&handler);
        if (Succeeded(status) && command->GetCommandType() != CONFIG_COMMAND_KIND_QUERY)
            result = VESK_S_CONFIG_BATCH_CHANGED;
    }
    VESK_DataHandleWrapper answer(nullptr);
    batch.PutToMessage(answer);
    // The caller's wrapper receives the answered batch as its handle.
    auto* target = static_cast<VESK_DataHandleWrapperLayout*>(out);
    VESK_Msg_DestroyDataHandle(&target->handle);
    VESK_Msg_ShareDataHandle(answer.Handle(), &target->handle);
    return HandlerResult::Store(result);
}

VESKSTATUS ISystemAdapterInterface::SendConfigHandlerRegistration(uint32_t functionId)
{
    VESK_DataHandleWrapper message;
    message.PutInt32(MSG_ITEM_CONFIG_HANDLER_GROUP, CONFIG_HANDLER_GROUP);
    message.PutInt32(MSG_ITEM_CONFIG_HANDLER_WORD, CONFIG_HANDLER_WORD);
    message.PutInt32(MSG_ITEM_MODULE_ID, static_cast<int32_t>(SARVOCK_MODULE_ID));
    message.PutInt32(MSG_ITEM_INTERFACE_ID, static_cast<int32_t>(SARVOCK_INTERFACE_ID));
    const PluginInterfaceClass service(m_pPluginOrg, ID_INTERFACE_CONFIG_MANAGER);
    return service.CallFunc(functionId, &message, nullptr);
}

VESKSTATUS ISystemAdapterInterface::RegisterConfigHandler()
{
    return SendConfigHandlerRegistration(NOTIFY_ID_REGISTER_CONFIG_HANDLER);
}

VESKSTATUS ISystemAdapterInterface::UnregisterConfigHandler()
{
    return SendConfigHandlerRegistration(NOTIFY_ID_UNREGISTER_CONFIG_HANDLER);
}
