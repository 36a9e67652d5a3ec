// The dispatcher: one table from function id to handler. Ids that are not in
// it answer 0xE016000E.
#include <algorithm>
#include <iterator>

#include "ExceptionBoundary.h"
#include "SystemAdapterInterface.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"

struct DispatchTable {
    struct Entry {
        uint32_t uiFunctionId;
        ISystemAdapterInterface::Handler pfHandler;
    };
    using I = ISystemAdapterInterface;

    // Sorted by id.
    static constexpr Entry kEntries[] = {
        {NOTIFY_ID_READY_INITIALIZE, &I::OnReadyInitialize},
        {NOTIFY_ID_SERIALIZE_RUNTIME_DATA, &I::OnSerializeRuntimeData},
        {NOTIFY_ID_DESERIALIZE_RUNTIME_DATA, &I::OnDeserializeRuntimeData},
        {NOTIFY_ID_CONFIG_BATCH_GET, &I::OnConfigBatch},
        {NOTIFY_ID_CONFIG_BATCH_SET, &I::OnConfigBatch},
        {NOTIFY_ID_ACCEPTED_2013, &I::OnAccepted},
        {NOTIFY_ID_ACCEPTED_2014, &I::OnAccepted},
        {NOTIFY_ID_ACCEPTED_2015, &I::OnAccepted},
        {NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE, &I::OnQuerySystemBusyState},
        {NOTIFY_ID_POST_EVENT, &I::OnPlatformEvent},
        {NOTIFY_ID_DISPATCH_EVENT, &I::OnPlatformEvent},
        {NOTIFY_ID_ADD_REGISTERED_PID, &I::OnAddRegisteredPid},
        {NOTIFY_ID_REMOVE_REGISTERED_PID, &I::OnRemoveRegisteredPid},
        {NOTIFY_ID_REFUSED_5E37, &I::OnRefused},
        {NOTIFY_ID_PEM_PROCESS_TERMINATED, &I::OnPemProcessTerminated},
        {NOTIFY_ID_REGISTER_RAW_EVENTS, &I::OnRegisterRawEvents},
        {NOTIFY_ID_UNREGISTER_RAW_EVENTS, &I::OnUnregisterRawEvents},
        {NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION, &I::OnQueryRawEventRegistration},
        {NOTIFY_ID_QUERY_THREAD_POOL_STARTED, &I::OnQueryThreadPoolStarted},
        {NOTIFY_ID_TASK_CHECK_SYSTEM_STATE, &I::OnTaskCheckSystemState},
        {NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION, &I::OnTaskInstallAppRemoveKernelException},
        {NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE, &I::OnTaskOpenDocExitBusyState},
        {NOTIFY_ID_UPDATE_THREAD_CONTEXT, &I::OnUpdateThreadContext},
        {NOTIFY_ID_GET_THREAD_CONTEXT, &I::OnGetThreadContext},
        {NOTIFY_ID_TASK_RESET_BLP_FAILURE_COUNT, &I::OnTaskResetBlpFailureCount},
        {NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK, &I::OnEnableOnAccess},
        {NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK, &I::OnDisableOnAccess},
        {NOTIFY_ID_SET_EVENT_SEND_CONFIG, &I::OnSetEventSendConfig},
        {NOTIFY_ID_SYSTEM_EVENT, &I::OnSystemEvent},
        {NOTIFY_ID_QUERY_FUNC_INTERFACE, &I::OnQueryFuncInterface},
        {NOTIFY_ID_REPLY_EVENT_REPORT, &I::OnReplyEventReport},
        {NOTIFY_ID_ENABLE_EVENT_DESCRIPTION_LOG, &I::OnEnableEventDescriptionLog},
        {NOTIFY_ID_DISABLE_EVENT_DESCRIPTION_LOG, &I::OnDisableEventDescriptionLog},
        {NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID, &I::OnAddExclusionProcByPid},
        {NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID_EX, &I::OnAddExclusionProcByPidEx},
        {NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID, &I::OnRemoveExclusionProcByPid},
        {NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID_EX, &I::OnRemoveExclusionProcByPidEx},
        {NOTIFY_ID_ON_ACCESS_NOTHING_ACB2, &I::OnNothing},
        {NOTIFY_ID_SHUTDOWN_SYSTEM_HOOK, &I::OnShutdownSystemHook},
        {NOTIFY_ID_ADD_PROTECTED_ITEMS, &I::OnAddProtectedItems},
        {NOTIFY_ID_REMOVE_PROTECTED_ITEMS, &I::OnRemoveProtectedItems},
        {NOTIFY_ID_BACKUP_READ_FILE, &I::OnBackupReadFile},
        {NOTIFY_ID_GET_PROCESS_FORENSIC_DATA, &I::OnGetProcessForensicData},
        {NOTIFY_ID_ADC_SET_EXT_INCLUSION, &I::OnAdcSetExtInclusion},
        {NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION, &I::OnFileCsiSetPidInclusion},
        {NOTIFY_ID_ADD_DENY_LIST_ENTRY, &I::OnAddDenyListEntry},
        {NOTIFY_ID_REMOVE_DENY_LIST_ENTRY, &I::OnRemoveDenyListEntry},
        {NOTIFY_ID_CLEAR_DENY_LIST_ENTRIES, &I::OnClearDenyListEntries},
        {NOTIFY_ID_SET_DRIVER_DATA_ACC4, &I::OnSetDriverData},
        {CMD_COPY_RCM_DATA, &I::OnCopyRcmData},
        {CMD_COPY_RCM_DATA_ALT, &I::OnCopyRcmData},
        {CMD_CHECK_NON_SHARED_PATH, &I::OnCheckNonSharedPath},
        {CMD_IS_NON_MSI_INSTALLER_CANDIDATE, &I::OnIsNonMsiInstallerCandidate},
        {CMD_EXECUTE_DRIVER_COMMAND, &I::OnExecuteDriverCommand},
        {CMD_GET_TOP_BUSY_PROCESSES, &I::OnGetTopBusyProcesses},
        {CMD_SET_AMSI_EXCLUDE_APPNAME, &I::OnSetAmsiExcludeAppname},
        {CMD_SET_PROCESS_EXCLUSION_LIMIT, &I::OnSetProcessExclusionLimit},
        {NOTIFY_ID_ACCEPTED_21600001, &I::OnAccepted},
        {CMD_GET_ADAPTER_METRICS, &I::OnGetAdapterMetrics},
        {CMD_RESET_BLP_FAILURE_COUNT, &I::OnResetBlpFailureCount},
        {CMD_GET_BLP_DRIVERS_STATUS, &I::OnGetBlpDriversStatus},
        {CMD_GET_BLP_DRIVERS_STATUS_FAST, &I::OnGetBlpDriversStatusFast},
        {CMD_GET_KERNEL_PROCESS_EXCLUSION_COUNT, &I::OnGetKernelProcessExclusionCount},
    };

    static ISystemAdapterInterface::Handler Find(uint32_t functionId) noexcept
    {
        const Entry* it = std::lower_bound(std::begin(kEntries), std::end(kEntries), functionId,
                                           [](const Entry& e, uint32_t id) { return e.uiFunctionId < id; });
        return it != std::end(kEntries) && it->uiFunctionId == functionId ? it->pfHandler : &I::OnUnknown;
    }
};

static_assert(std::is_sorted(std::begin(DispatchTable::kEntries), std::end(DispatchTable::kEntries),
                             [](const DispatchTable::Entry& a, const DispatchTable::Entry& b) {
                                 return a.uiFunctionId < b.uiFunctionId;
                             }),
              "the dispatch table is searched by halves");

VESKSTATUS ISystemAdapterInterface::CallFunc(uint32_t functionId, void* in, void* out) noexcept
{
    return GuardedCall(L"ISystemAdapterInterface::CallFunc", VESK_E_OUT_OF_MEMORY, [&] {
        const HandlerResult result = (this->*DispatchTable::Find(functionId))(in, out);
        switch (result.kind) {
            case HandlerResult::Kind::Stored:
                m_asStatus.store(result.status, std::memory_order_release);
                return result.status;
            case HandlerResult::Kind::Returned:
                return result.status;
            case HandlerResult::Kind::Unchanged:
                break;
        }
        return m_asStatus.load(std::memory_order_acquire);
    });
}
