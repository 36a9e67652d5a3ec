#pragma once
// A host table for the state tests: a task manager and an event processor that
// record what the monitor sends, each of which can be missing or refuse.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "PluginHost.h"
#include "SystemStateMonitor.h"
#include "VeskMsg.h"

struct RecordedTask {
    uint32_t uiTaskId;
    int64_t llDueTime;
    uint32_t uiFirstWord;
    uint32_t uiState;
};

struct RecordedRegistration {
    uint32_t uiFunctionId;
    uint32_t uiTaskId;
    uint32_t uiReserved;
    uint32_t uiModuleId;
    uint32_t uiInterfaceId;
};

struct RecordedPost {
    uint32_t uiEventId;
    uint32_t uiFormat;
    uint32_t uiFirstWord;
    uint32_t uiMask;
};

// {first word, mask} of the system-state record in a message; {~0, ~0} without one.
RecordedTask ReadSystemStateRecord(const VESK_DataHandle& message);

class StateTestHost {
public:
    StateTestHost();
    StateTestHost(const StateTestHost&) = delete;
    StateTestHost& operator=(const StateTestHost&) = delete;

    PluginInterfaceOrganizer* Table() noexcept { return &m_bridge.table; }

    // What the plug-ins do; set before the monitor calls.
    bool bHasTaskManager = true;
    bool bHasEventProcessor = true;
    VESKSTATUS registerAnswer = VESK_OK;
    VESKSTATUS addTaskAnswer = VESK_OK;
    VESKSTATUS postAnswer = VESK_OK;
    // A neighbour's own work inside an accepted add-task or post call, after
    // it is recorded (the function id tells which); no lock of the host held.
    std::function<void(uint32_t functionId)> onCall;

    std::vector<uint32_t> PostedMasks() const;
    std::vector<RecordedPost> Posts() const;
    std::vector<RecordedTask> Tasks() const;
    std::vector<RecordedRegistration> Registrations() const;
    int OpenInterfaces() const;
    void ClearRecords();

    // Fires the oldest pending task, as the task manager and the dispatcher do;
    // false when none is pending.
    bool FireNextTask(CSystemStateMonitor& monitor);

private:
    struct Bridge {
        PluginInterfaceOrganizer table{};
        StateTestHost* self = nullptr;
    };
    static StateTestHost& Self(PluginInterfaceOrganizer* table);
    VESKSTATUS Call(HostInterfaceHandle handle, uint32_t functionId, void* input);
    VESKSTATUS Record(HostInterfaceHandle handle, uint32_t functionId, void* input);

    Bridge m_bridge;
    int m_taskManagerTag = 0;
    int m_eventProcessorTag = 0;
    mutable std::mutex m_lock;
    std::vector<RecordedPost> m_posts;
    std::vector<RecordedTask> m_tasks;
    size_t m_firedTasks = 0;
    std::vector<RecordedRegistration> m_registrations;
    int m_openInterfaces = 0;
};
