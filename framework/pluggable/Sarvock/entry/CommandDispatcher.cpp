// The dispatcher: one table from function id to handler. Ids that are not in
// it answer 0xE016000E.
#include <algorithm>
#include <iterator>

#include "ExceptionBoundary.h"
#include "SystemAdapterInterface.h"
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
        {NOTIFY_ID_ACCEPTED_2013, &I::OnAccepted},
        {NOTIFY_ID_ACCEPTED_2014, &I::OnAccepted},
        {NOTIFY_ID_ACCEPTED_2015, &I::OnAccepted},
        {NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE, &I::OnQuerySystemBusyState},
        {NOTIFY_ID_POST_EVENT, &I::OnPlatformEventConfigChange},
        {NOTIFY_ID_DISPATCH_EVENT, &I::OnPlatformEventConfigChange},
        {NOTIFY_ID_ADD_REGISTERED_PID, &I::OnAddRegisteredPid},
        {NOTIFY_ID_REMOVE_REGISTERED_PID, &I::OnRemoveRegisteredPid},
        {NOTIFY_ID_REFUSED_5E37, &I::OnRefused},
        {NOTIFY_ID_PEM_PROCESS_TERMINATED, &I::OnPemProcessTerminated},
        {NOTIFY_ID_REGISTER_RAW_EVENTS, &I::OnRegisterRawEvents},
        {NOTIFY_ID_UNREGISTER_RAW_EVENTS, &I::OnUnregisterRawEvents},
        {NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION, &I::OnQueryRawEventRegistration},
        {NOTIFY_ID_QUERY_THREAD_POOL_STARTED, &I::OnQueryThreadPoolStarted},
        {NOTIFY_ID_UPDATE_THREAD_CONTEXT, &I::OnUpdateThreadContext},
        {NOTIFY_ID_GET_THREAD_CONTEXT, &I::OnGetThreadContext},
        {NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK, &I::OnEnableOnAccess},
        {NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK, &I::OnDisableOnAccess},
        {NOTIFY_ID_SYSTEM_EVENT, &I::OnSystemEvent},
        {NOTIFY_ID_ENABLE_EVENT_DESCRIPTION_LOG, &I::OnEnableEventDescriptionLog},
        {NOTIFY_ID_DISABLE_EVENT_DESCRIPTION_LOG, &I::OnDisableEventDescriptionLog},
        {NOTIFY_ID_ON_ACCESS_NOTHING_ACB2, &I::OnNothing},
        {NOTIFY_ID_SHUTDOWN_SYSTEM_HOOK, &I::OnShutdownSystemHook},
        {NOTIFY_ID_IS_NON_MSI_INSTALLER_CANDIDATE, &I::OnIsNonMsiInstallerCandidate},
        {NOTIFY_ID_GET_TOP_BUSY_PROCESSES, &I::OnGetTopBusyProcesses},
        {NOTIFY_ID_ACCEPTED_21600001, &I::OnAccepted},
        {NOTIFY_ID_GET_KERNEL_PROCESS_EXCLUSION_COUNT, &I::OnGetKernelProcessExclusionCount},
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
