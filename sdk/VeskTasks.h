#pragma once
// The platform task manager ({4, 41}): its functions, the task ids this plug-in
// schedules or handles, and the request record of a timed task.
#include <cstddef>
#include <cstdint>

#include "VeskFunctionIds.h"
#include "VeskMsg.h"
#include "VeskMsgItems.h"

// Adds a ScheduledTaskRequest (function of ID_INTERFACE_TASK_MANAGER; its
// registration functions and the task ids are in VeskFunctionIds.h).
inline constexpr uint32_t NOTIFY_ID_ADD_SCHEDULED_TASK = 34102;

// The installer task's items: the process id (MSG_ITEM_PROCESS_ID, u32) and
// its image path (MSG_ITEM_TASK_IMAGE_PATH, a wide string), in VeskMsgItems.h.

// A task-handler registration message: MSG_ITEM_COMMAND_ID (the task id),
// MSG_ITEM_MODULE_ID, MSG_ITEM_INTERFACE_ID, and this item with this value.
inline constexpr uint32_t MSG_ITEM_TASK_HANDLER_RESERVED = 0x2070F;
inline constexpr uint32_t TASK_HANDLER_RESERVED_VALUE = 1000;

// The open-document task's item: the application's file name, a wide string.
inline constexpr uint32_t MSG_ITEM_TASK_APP_NAME = 0x20A61;

// A request to run a task later. All bytes not named here are zero. The sender
// keeps a message wrapper object at offset 968; receivers read only the data
// handle that follows its table pointer. The task manager hands the record
// back to the plug-in when the task fires.
struct ScheduledTaskRequest {
    uint8_t reserved0[920];
    uint32_t uiTaskId;  // 920
    uint8_t reserved924[44];
    void* pDataWrapperTable;    // 968: the sender's wrapper, never read by receivers
    VESK_DataHandle hTaskData;  // 976: the task's data items
    uint8_t reserved992[288];
    int64_t llDueTime;  // 1280: 100-ns units, negative = relative to now
    uint8_t reserved1288[8];
};
static_assert(offsetof(ScheduledTaskRequest, uiTaskId) == 920);
static_assert(offsetof(ScheduledTaskRequest, pDataWrapperTable) == 968);
static_assert(offsetof(ScheduledTaskRequest, hTaskData) == 976);
static_assert(offsetof(ScheduledTaskRequest, llDueTime) == 1280);
static_assert(sizeof(ScheduledTaskRequest) == 1296);

// The due time of a task that fires the given number of seconds from now,
// computed in 64 bits so that no count of seconds overflows.
constexpr int64_t RelativeDueTime(uint32_t seconds) noexcept
{
    return -static_cast<int64_t>(seconds) * 10'000'000;
}
