#include "SystemAdapterConfigCmdHandler.h"

#include "ExceptionBoundary.h"
#include "SystemAdapterMgr.h"

VESKSTATUS SystemAdapterConfigCmdHandler::HandleCommand(IConfigCommand* command) noexcept
{
    if (!command || !m_pManager)
        return VESK_E_NOT_INITIALIZED;
    return GuardedCall(L"SystemAdapterConfigCmdHandler::HandleCommand", VESK_E_OUT_OF_MEMORY, [&] {
        // The command's value is shared into the request; without one the request is an empty message.
        VESK_DataHandleWrapper request(nullptr);
        if (Failed(command->GetValue(request)))
            VESK_Msg_CreateDataHandle(0, &request.Handle());
        VESK_DataHandleWrapper reply;
        const VESKSTATUS answer = m_pManager->ExecuteConfigCommand(0, request, reply);
        command->SetValue(reply);
        return answer;
    });
}

VESKSTATUS SystemAdapterConfigCmdHandler::RefuseCommand(IConfigCommand*) noexcept
{
    return VESK_E_NOT_INITIALIZED;
}
