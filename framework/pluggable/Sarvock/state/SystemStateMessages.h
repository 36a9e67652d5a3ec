#pragma once
// The messages the state monitor sends: the state record, the registration of
// its task handler, and the request of a timed state check.
#include <cstdint>

#include "DataHandleWrapper.h"
#include "VeskTasks.h"

// {first word, state mask}: the first word is 0 as this system sends it.
struct SystemStateWords {
    uint32_t uiFirstWord;
    uint32_t uiState;
};

// Puts a system-state record with the two words into the target message.
VESKSTATUS BuildSystemStateRecord(VESK_DataHandleWrapper& target, const SystemStateWords& words) noexcept;

// Items of the registration of this plug-in's handler for a task id.
VESKSTATUS BuildTaskHandlerRegistration(VESK_DataHandleWrapper& message, uint32_t taskId) noexcept;

// Owner of one task request: the record and the data handle it carries. The
// handle is given back when the owner goes, whatever the task manager did.
class CScheduledTask {
public:
    CScheduledTask(uint32_t taskId, int64_t dueTime) noexcept;
    ~CScheduledTask();
    CScheduledTask(const CScheduledTask&) = delete;
    CScheduledTask& operator=(const CScheduledTask&) = delete;

    // The task's data; the request's handle shares it.
    VESK_DataHandleWrapper& Data() noexcept { return m_data; }
    ScheduledTaskRequest* Request() noexcept { return &m_request; }

private:
    VESK_DataHandleWrapper m_data;
    ScheduledTaskRequest m_request{};
};
