// The platform events the plug-in subscribes to, the task manager's callbacks
// and the registration of the task ids. Events and callbacks arrive on host
// threads; the on-access switches go through this object's own dispatcher.
#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "PlatformRecords.h"
#include "PluginInterfaceClass.h"
#include "SystemAdapterInterface.h"
#include "SystemAdapterMgr.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

// The task ids the plug-in's own parts schedule; the state monitor registers its own.
constexpr uint32_t kTaskIds[] = {NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION,
                                 NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE, NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT};

// The task's data: the task manager hands back the request it was given.
VESK_DataHandleWrapper TaskMessage(void* in)
{
    return VESK_DataHandleWrapper(&static_cast<const ScheduledTaskRequest*>(in)->hTaskData);
}

}  // namespace

HandlerResult ISystemAdapterInterface::OnPlatformEvent(void* in, void*)
{
    if (!in) {
        LOG_FORMAT(LOG_LEVEL_INFO, L"Receive invalid event.");
        return HandlerResult::Store(VESK_E_INVALID_ARG);
    }
    const auto* event = static_cast<const EventNotifyRecord*>(in);
    VESK_DataHandleWrapper message(&event->hEvent);
    CSystemAdapterMgr* manager = Manager();
    switch (event->uiEventId) {
        case VESK_EVENT_ID_CONFIG_CHANGE:
            return HandlerResult::Store(SystemConfigChange(message));
        case VESK_EVENT_ID_SYSTEM_STATE_CHANGE: {
            SystemStateRecord record;
            ReadSystemStateRecord(message, record);
            m_nSystemBusyState.store(record.uiBusyStateMask, std::memory_order_release);
            LOG_INFO << L"[DUMon] " << L"VESK_EVENT_ID_SYSTEM_STATE_CHANGE: m_nSystemBusyState = "
                     << record.uiBusyStateMask;
            if (IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire))
                pool->SetPoolModeFlags(record.uiBusyStateMask);
            return HandlerResult::Store(VESK_OK);
        }
        case VESK_EVENT_ID_POWER_STATE_CHANGE:
            return OnPowerStateChange(message);
        case VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED:
            LOG_INFO << L"Received a VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED event";
            return HandlerResult::Store(manager ? manager->OnExceptionItemsAdded() : VESK_OK);
        case VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED:
            LOG_INFO << L"Received a VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED event";
            return HandlerResult::Store(manager ? manager->OnExceptionItemsRemoved() : VESK_OK);
        case VESK_EVENT_ID_EXCEPTION_PATTERN_RELOADED:
            LOG_INFO << L"Received a VESK_EVENT_ID_EXCEPTION_PATTERN_RELOADED event";
            return HandlerResult::Store(manager ? manager->OnExceptionPatternReloaded() : VESK_OK);
        default:
            return HandlerResult::Store(VESK_OK);
    }
}

// A suspend that asks for it switches on-access hooking off and keeps the scan
// cache; the matching resume end rebuilds the process table, reloads the
// exception patterns and switches hooking on again. Only the first of the
// three steps whose bit is set is acted on.
HandlerResult ISystemAdapterInterface::OnPowerStateChange(VESK_DataHandleWrapper& message)
{
    LOG_NOTICE << L"[PVX] [CS] Received a VESK_EVENT_ID_POWER_STATE_CHANGE event";
    CSystemAdapterMgr* manager = Manager();
    if (!manager)
        return HandlerResult::Store(VESK_OK);
    PowerStateRecord record;
    ReadPowerStateRecord(message, record);
    if (record.uiVersion < 1 || !(record.uiFlags & POWER_STATE_DISABLE_ONACCESS))
        return HandlerResult::Store(VESK_OK);

    if (record.uiFlags & POWER_STATE_SUSPEND) {
        LOG_NOTICE << L"[PVX] SUSPEND + DISABLE_ONACCESS --> Disable on-access system hooking...";
        bool bKeepRTSCache = true;
        return HandlerResult::Store(CallFunc(NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK, &bKeepRTSCache, nullptr));
    }
    if (record.uiFlags & POWER_STATE_RESUME_SUSPEND_BEGIN) {
        LOG_NOTICE << L"[PVX] RESUME_SUSPEND_BEGIN";
        return HandlerResult::Store(VESK_OK);
    }
    if (!(record.uiFlags & POWER_STATE_RESUME_SUSPEND_END))
        return HandlerResult::Store(VESK_OK);

    LOG_NOTICE << L"[PVX] RESUME_SUSPEND_END";
    // Their answers do not matter; a neighbour that is not there is skipped,
    // and the exception list is refreshed whether or not the other one is.
    PluginInterfaceClass sysInfo(m_pPluginOrg, ID_INTERFACE_UTIL_SYSINFO);
    if (sysInfo.IsAvailable())
        sysInfo.CallFunc(SYSINFO_CMD_REFRESH_AFTER_RESUME, nullptr, nullptr);
    PluginInterfaceClass exceptions(m_pPluginOrg, ID_INTERFACE_UTIL_EXCEPTION);
    if (exceptions.IsAvailable())
        exceptions.CallFunc(EXCEPTION_CMD_REFRESH_AFTER_RESUME, nullptr, nullptr);
    manager->SetupProcessInfoTable();
    manager->OnExceptionPatternReloaded();
    LOG_NOTICE << L"[PVX] RESUME_SUSPEND_END + DISABLE_ONACCESS --> Enable on-access system hooking...";
    const VESKSTATUS status = CallFunc(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK, nullptr, nullptr);
    if (Failed(status))
        LOG_ERROR << L"[PVX] CallFunc(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK) failed. m_asStatus = " << status;
    return HandlerResult::Store(status);
}

HandlerResult ISystemAdapterInterface::OnTaskCheckSystemState(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    VESK_DataHandleWrapper message = TaskMessage(in);
    SystemStateRecord record;
    ReadSystemStateRecord(message, record);
    manager->OnScheduleCheckState(record.uiVersion, record.uiBusyStateMask);
    return HandlerResult::Keep();
}

HandlerResult ISystemAdapterInterface::OnTaskInstallAppRemoveKernelException(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    const VESK_DataHandleWrapper message = TaskMessage(in);
    uint32_t pid = 0;
    std::wstring imagePath;
    message.GetUInt32At(MSG_ITEM_PROCESS_ID, &pid);
    message.GetWStringAt(MSG_ITEM_TASK_IMAGE_PATH, imagePath);
    manager->NotifyIdInstallAppRemoveKernelException(pid, imagePath);
    return HandlerResult::Keep();
}

HandlerResult ISystemAdapterInterface::OnTaskOpenDocExitBusyState(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    const VESK_DataHandleWrapper message = TaskMessage(in);
    std::wstring application;
    message.GetWStringAt(MSG_ITEM_TASK_APP_NAME, application);
    manager->OnOpenDocAppExitBusyState(application);
    return HandlerResult::Keep();
}

HandlerResult ISystemAdapterInterface::OnTaskResetBlpFailureCount(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    manager->RefreshBLPDriversStatus(m_pBlp);
    return HandlerResult::Keep();
}

VESKSTATUS ISystemAdapterInterface::RegisterTaskHandler(bool bRegister)
{
    PluginInterfaceClass taskManager(m_pPluginOrg, ID_INTERFACE_TASK_MANAGER);
    if (!taskManager.IsAvailable()) {
        LOG_ERROR << L"RegisterTaskHandler: ID_INTERFACE_TASK_MANAGER is not ready";
        return VESK_E_NEIGHBOUR_NOT_READY;
    }
    VESK_DataHandleWrapper message;
    for (const uint32_t taskId : kTaskIds)
        message.PutInt32(MSG_ITEM_COMMAND_ID, static_cast<int32_t>(taskId));
    message.PutInt32(MSG_ITEM_MODULE_ID, static_cast<int32_t>(SARVOCK_MODULE_ID));
    message.PutInt32(MSG_ITEM_INTERFACE_ID, static_cast<int32_t>(SARVOCK_INTERFACE_ID));
    return taskManager.CallFunc(bRegister ? NOTIFY_ID_REGISTER_TASK_HANDLER : NOTIFY_ID_UNREGISTER_TASK_HANDLER,
                                &message, nullptr);
}
