#include "SystemStateMessages.h"

#include <initializer_list>
#include <utility>

#include "VeskModule.h"
#include "VeskSystemState.h"

VESKSTATUS BuildSystemStateRecord(VESK_DataHandleWrapper& target, const SystemStateWords& words) noexcept
{
    VESK_DataHandleWrapper record(MSG_RECORD_SYSTEM_STATE);
    for (const auto& [itemId, value] : {std::pair{MSG_ITEM_RECORD_VERSION, words.uiFirstWord},
                                        std::pair{MSG_ITEM_SYSTEM_STATE_FIRST_WORD, words.uiFirstWord},
                                        std::pair{MSG_ITEM_SYSTEM_BUSY_STATE, words.uiState}})
        if (const VESKSTATUS status = record.PutUInt32(itemId, value); Failed(status))
            return status;
    return target.PutData(record);
}

VESKSTATUS BuildTaskHandlerRegistration(VESK_DataHandleWrapper& message, uint32_t taskId) noexcept
{
    for (const auto& [itemId, value] :
         {std::pair{MSG_ITEM_COMMAND_ID, taskId},
          std::pair{MSG_ITEM_TASK_HANDLER_RESERVED, TASK_HANDLER_RESERVED_VALUE},
          std::pair{MSG_ITEM_MODULE_ID, SARVOCK_MODULE_ID}, std::pair{MSG_ITEM_INTERFACE_ID, SARVOCK_INTERFACE_ID}})
        if (const VESKSTATUS status = message.PutUInt32(itemId, value); Failed(status))
            return status;
    return VESK_OK;
}

CScheduledTask::CScheduledTask(uint32_t taskId, int64_t dueTime) noexcept
{
    m_request.uiTaskId = taskId;
    m_request.llDueTime = dueTime;
    VESK_Msg_ShareDataHandle(m_data.Handle(), &m_request.hTaskData);
}

CScheduledTask::~CScheduledTask()
{
    VESK_Msg_DestroyDataHandle(&m_request.hTaskData);
}
