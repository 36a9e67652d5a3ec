#include "StateTestHost.h"

#include <cstddef>

#include "DataHandleWrapper.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

RecordedTask ReadSystemStateRecord(const VESK_DataHandle& message)
{
    RecordedTask words{0, 0, ~0u, ~0u};
    VESK_DataHandle record{};
    if (Failed(VESK_Msg_GetDataAt(message, MSG_RECORD_SYSTEM_STATE, 0, &record)))
        return words;
    uint32_t version = ~0u;
    VESK_Msg_GetUInt32At(record, MSG_ITEM_RECORD_VERSION, 0, &version);
    VESK_Msg_GetUInt32At(record, MSG_ITEM_SYSTEM_STATE_FIRST_WORD, 0, &words.uiFirstWord);
    VESK_Msg_GetUInt32At(record, MSG_ITEM_SYSTEM_BUSY_STATE, 0, &words.uiState);
    if (version != words.uiFirstWord)
        words.uiFirstWord = ~0u;
    VESK_Msg_DestroyDataHandle(&record);
    return words;
}

StateTestHost::StateTestHost()
{
    static_assert(offsetof(Bridge, table) == 0);
    m_bridge.self = this;
    m_bridge.table.pfQueryInterface = [](PluginInterfaceOrganizer* t, uint64_t key) -> HostInterfaceHandle {
        StateTestHost& self = Self(t);
        std::lock_guard guard(self.m_lock);
        HostInterfaceHandle handle = nullptr;
        if (key == MakeInterfaceKey(ID_INTERFACE_TASK_MANAGER) && self.bHasTaskManager)
            handle = &self.m_taskManagerTag;
        if (key == MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR) && self.bHasEventProcessor)
            handle = &self.m_eventProcessorTag;
        if (handle)
            ++self.m_openInterfaces;
        return handle;
    };
    m_bridge.table.pfReleaseInterface = [](PluginInterfaceOrganizer* t, HostInterfaceHandle handle) {
        StateTestHost& self = Self(t);
        std::lock_guard guard(self.m_lock);
        if (handle)
            --self.m_openInterfaces;
    };
    m_bridge.table.pfCallFunc = [](PluginInterfaceOrganizer* t, HostInterfaceHandle handle, uint32_t functionId,
                                   void* input, void*) { return Self(t).Call(handle, functionId, input); };
}

StateTestHost& StateTestHost::Self(PluginInterfaceOrganizer* table)
{
    return *reinterpret_cast<Bridge*>(table)->self;
}

VESKSTATUS StateTestHost::Call(HostInterfaceHandle handle, uint32_t functionId, void* input)
{
    const VESKSTATUS status = Record(handle, functionId, input);
    if (Succeeded(status) && onCall &&
        (functionId == NOTIFY_ID_POST_EVENT || functionId == NOTIFY_ID_ADD_SCHEDULED_TASK))
        onCall(functionId);
    return status;
}

VESKSTATUS StateTestHost::Record(HostInterfaceHandle handle, uint32_t functionId, void* input)
{
    std::lock_guard guard(m_lock);
    if (handle == &m_eventProcessorTag && functionId == NOTIFY_ID_POST_EVENT) {
        if (Failed(postAnswer))
            return postAnswer;
        const auto* event = static_cast<const VESK_PostedEvent*>(input);
        const RecordedTask words = ReadSystemStateRecord(event->hData);
        m_posts.push_back({event->uiEventId, event->uiFormat, words.uiFirstWord, words.uiState});
        return VESK_OK;
    }
    if (handle != &m_taskManagerTag)
        return VESK_E_INVALID_ARG;
    if (functionId == NOTIFY_ID_ADD_SCHEDULED_TASK) {
        if (Failed(addTaskAnswer))
            return addTaskAnswer;
        const auto* request = static_cast<const ScheduledTaskRequest*>(input);
        RecordedTask task = ReadSystemStateRecord(request->hTaskData);
        task.uiTaskId = request->uiTaskId;
        task.llDueTime = request->llDueTime;
        m_tasks.push_back(task);
        return VESK_OK;
    }
    if (functionId == NOTIFY_ID_REGISTER_TASK_HANDLER || functionId == NOTIFY_ID_UNREGISTER_TASK_HANDLER) {
        if (Failed(registerAnswer))
            return registerAnswer;
        const auto* message = static_cast<const VESK_DataHandleWrapper*>(input);
        RecordedRegistration r{functionId, 0, 0, 0, 0};
        message->GetUInt32At(MSG_ITEM_COMMAND_ID, &r.uiTaskId);
        message->GetUInt32At(MSG_ITEM_TASK_HANDLER_RESERVED, &r.uiReserved);
        message->GetUInt32At(MSG_ITEM_MODULE_ID, &r.uiModuleId);
        message->GetUInt32At(MSG_ITEM_INTERFACE_ID, &r.uiInterfaceId);
        m_registrations.push_back(r);
        return VESK_OK;
    }
    return VESK_E_INVALID_ARG;
}

std::vector<uint32_t> StateTestHost::PostedMasks() const
{
    std::lock_guard guard(m_lock);
    std::vector<uint32_t> masks;
    for (const RecordedPost& post : m_posts)
        masks.push_back(post.uiMask);
    return masks;
}

std::vector<RecordedPost> StateTestHost::Posts() const
{
    std::lock_guard guard(m_lock);
    return m_posts;
}

std::vector<RecordedTask> StateTestHost::Tasks() const
{
    std::lock_guard guard(m_lock);
    return m_tasks;
}

std::vector<RecordedRegistration> StateTestHost::Registrations() const
{
    std::lock_guard guard(m_lock);
    return m_registrations;
}

int StateTestHost::OpenInterfaces() const
{
    std::lock_guard guard(m_lock);
    return m_openInterfaces;
}

void StateTestHost::ClearRecords()
{
    std::lock_guard guard(m_lock);
    m_posts.clear();
    m_tasks.clear();
    m_firedTasks = 0;
    m_registrations.clear();
}

bool StateTestHost::FireNextTask(CSystemStateMonitor& monitor)
{
    RecordedTask task{};
    {
        std::lock_guard guard(m_lock);
        if (m_firedTasks == m_tasks.size())
            return false;
        task = m_tasks[m_firedTasks++];
    }
    const uint32_t words[2] = {task.uiFirstWord, task.uiState};
    monitor.OnScheduleCheckState(words);
    return true;
}
