// The handlers of the dispatcher's core ids. A handler whose prerequisites are
// missing (no manager, no input or output where one is needed) keeps the
// status word as it is.
#include "CallerMessage.h"
#include "DataHandleWrapper.h"
#include "HostRecords.h"
#include "LogLine.h"
#include "RegistrationTable.h"
#include "ExceptionBoundary.h"
#include "SystemAdapterInterface.h"
#include "SystemAdapterMgr.h"
#include "VeskMsgItems.h"

namespace {

uint32_t ReadUInt32Or0(const VESK_DataHandleWrapper& message, uint32_t nameId)
{
    uint32_t value = 0;
    message.GetUInt32At(nameId, &value);
    return value;
}

}  // namespace

IEventPoolPort* ISystemAdapterInterface::ReadyPool(VESKSTATUS& missing) const noexcept
{
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    missing = !pool ? VESK_E_NO_POOL_FACADE : !pool->HasPool() ? VESK_E_POOL_IMPL_MISSING : VESK_OK;
    return Succeeded(missing) ? pool : nullptr;
}

HandlerResult ISystemAdapterInterface::OnReadyInitialize(void*, void*)
{
    LOG_FORMAT(LOG_LEVEL_INFO, L"nActionId = NOTIFY_ID_READY_INITIALIZE");
    CSystemAdapterMgr* manager = Manager();
    if (!manager)
        return HandlerResult::Keep();
    // A step that throws counts as one that failed: hooking is still switched on.
    GuardedCall(L"ISystemAdapterInterface::LoadSystemConfig", [this] { LoadSystemConfig(); });
    GuardedCall(L"CSystemAdapterMgr::SetupProcessInfoTable", [manager] { manager->SetupProcessInfoTable(); });
    const VESKSTATUS status = manager->EnableOnAccess();
    if (Failed(status))
        LOG_FORMAT(LOG_LEVEL_ERROR, L"Enable on-access failed, return code=%x\n", status);
    return HandlerResult::Store(status);
}

HandlerResult ISystemAdapterInterface::OnSerializeRuntimeData(void*, void* out)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !out)
        return HandlerResult::Keep();
    VESK_DataHandleWrapper reply = SharedMessage(out);
    return HandlerResult::Store(manager->ExportRawEventRegistrations(reply));
}

HandlerResult ISystemAdapterInterface::OnDeserializeRuntimeData(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    VESK_DataHandleWrapper message = SharedMessage(in);
    return HandlerResult::Store(manager->ImportRawEventRegistrations(message));
}

HandlerResult ISystemAdapterInterface::OnAccepted(void*, void*)
{
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::OnRefused(void*, void*)
{
    return HandlerResult::Store(VESK_E_NOT_SUPPORTED);
}

HandlerResult ISystemAdapterInterface::OnNothing(void*, void*)
{
    return HandlerResult::Keep();
}

HandlerResult ISystemAdapterInterface::OnUnknown(void*, void*)
{
    return HandlerResult::Store(VESK_E_UNKNOWN_FUNCTION_ID);
}

HandlerResult ISystemAdapterInterface::OnQuerySystemBusyState(void*, void* out)
{
    if (!out) {
        LOG_ERROR << L"pOutput is NULL";
        return HandlerResult::Store(VESK_E_INVALID_ARG);
    }
    VESK_DataHandleWrapper reply(MSG_NAME_SYSTEM_BUSY_STATE_REPLY);
    reply.PutUInt32(MSG_ITEM_SYSTEM_BUSY_STATE, m_nSystemBusyState.load(std::memory_order_acquire));
    reply.PutInt32(MSG_ITEM_STATUS, static_cast<int32_t>(VESK_OK));
    auto* record = static_cast<CommandRecord*>(out);
    record->uiReplyNameId = MSG_NAME_SYSTEM_BUSY_STATE_REPLY;
    VESK_Msg_DuplicateDataHandle(reply.Handle(), &record->hReply);
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::ForRegisteredPid(void* in, VESKSTATUS (IEventPoolPort::*operation)(uint32_t))
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    if (!manager->Impl())
        return HandlerResult::Store(VESK_E_NO_MANAGER_IMPL);
    VESKSTATUS missing = VESK_OK;
    IEventPoolPort* pool = ReadyPool(missing);
    if (!pool)
        return HandlerResult::Store(missing);
    return HandlerResult::Store((pool->*operation)(*static_cast<const uint32_t*>(in)));
}

HandlerResult ISystemAdapterInterface::OnAddRegisteredPid(void* in, void*)
{
    return ForRegisteredPid(in, &IEventPoolPort::AddRegisteredPid);
}

HandlerResult ISystemAdapterInterface::OnRemoveRegisteredPid(void* in, void*)
{
    return ForRegisteredPid(in, &IEventPoolPort::RemoveRegisteredPid);
}

HandlerResult ISystemAdapterInterface::OnPemProcessTerminated(void* in, void*)
{
    return ForRegisteredPid(in, &IEventPoolPort::AddPemTerminatedQueue);
}

HandlerResult ISystemAdapterInterface::OnRegisterRawEvents(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    return HandlerResult::Store(manager->RegisterEventsFromMessage(SharedMessage(in)));
}

HandlerResult ISystemAdapterInterface::OnUnregisterRawEvents(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in)
        return HandlerResult::Keep();
    return HandlerResult::Store(manager->UnregisterEventsFromMessage(SharedMessage(in)));
}

HandlerResult ISystemAdapterInterface::OnQueryRawEventRegistration(void* in, void* out)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in || !out)
        return HandlerResult::Keep();
    if (!manager->Impl())
        return HandlerResult::Store(VESK_E_MANAGER_NOT_INITIALIZED);

    const VESK_DataHandleWrapper query = SharedMessage(in);
    const uint32_t index = ReadUInt32Or0(query, MSG_ITEM_REGISTRATION_INDEX);
    const InterfaceKey handler{ReadUInt32Or0(query, MSG_ITEM_MODULE_ID), ReadUInt32Or0(query, MSG_ITEM_INTERFACE_ID)};

    VESKSTATUS result = VESK_OK;
    IEventPoolPort* pool = ReadyPool(result);
    bool found = false;
    uint32_t priority = 0;
    if (pool && index >= EVENT_ID_COUNT)
        result = VESK_E_INVALID_ARG;
    else if (pool)
        found = pool->FindHandlerPriority(index, handler, priority);

    VESK_DataHandleWrapper reply = SharedMessage(out);
    reply.PutInt32(MSG_ITEM_REGISTRATION_FOUND, found ? 1 : 0);
    reply.PutUInt32(MSG_ITEM_REGISTRATION_FILTER, found ? priority : 0);
    return HandlerResult::Store(result);
}

HandlerResult ISystemAdapterInterface::OnQueryThreadPoolStarted(void*, void* out)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !out)
        return HandlerResult::Keep();
    VESK_DataHandleWrapper reply = SharedMessage(out);
    return HandlerResult::Store(manager->QueryThreadPoolStarted(reply));
}

HandlerResult ISystemAdapterInterface::OnUpdateThreadContext(void* in, void*)
{
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Keep();
    if (!in)
        return HandlerResult::Return(VESK_E_INVALID_ARG);
    const auto* context = static_cast<const uint32_t*>(in);
    pool->UpdateThreadContext(context[0], context[1], context[2]);
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::OnGetThreadContext(void* in, void* out)
{
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Keep();
    if (!in || !out)
        return HandlerResult::Return(VESK_E_INVALID_ARG);
    pool->GetThreadContext(*static_cast<const uint32_t*>(in), static_cast<uint32_t*>(out));
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::SetEventDescriptionLog(bool bOn)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager)
        return HandlerResult::Keep();
    VESKSTATUS missing = VESK_OK;
    if (IEventPoolPort* pool = manager->Impl() ? ReadyPool(missing) : nullptr)
        pool->SetLogEventDescription(bOn);
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::OnEnableEventDescriptionLog(void*, void*)
{
    return SetEventDescriptionLog(true);
}

HandlerResult ISystemAdapterInterface::OnDisableEventDescriptionLog(void*, void*)
{
    return SetEventDescriptionLog(false);
}

HandlerResult ISystemAdapterInterface::OnEnableOnAccess(void*, void*)
{
    CSystemAdapterMgr* manager = Manager();
    return manager ? HandlerResult::Store(manager->EnableOnAccess()) : HandlerResult::Keep();
}

HandlerResult ISystemAdapterInterface::OnDisableOnAccess(void* in, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager)
        return HandlerResult::Keep();
    const bool bKeepRTSCache = in && *static_cast<const uint8_t*>(in) != 0;
    return HandlerResult::Store(manager->DisableOnAccess(false, bKeepRTSCache));
}

HandlerResult ISystemAdapterInterface::OnShutdownSystemHook(void*, void*)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager)
        return HandlerResult::Keep();
    m_asStatus.store(manager->DisableOnAccess(true, false), std::memory_order_release);
    return HandlerResult::Store(manager->DeInitialize(true));
}

// The driver-event road: hand the event to the manager, which only queues it.
HandlerResult ISystemAdapterInterface::OnSystemEvent(void* in, void* out)
{
    CSystemAdapterMgr* manager = Manager();
    if (!manager || !in || !out)
        return HandlerResult::Keep();
    const auto* record = static_cast<const SystemEventRecord*>(in);
    auto* queued = static_cast<uint8_t*>(out);
    CSystemAdapterMgrImpl* impl = manager->Impl();
    *queued = impl && impl->OnSystemEvent(record->uiEventClass, record->pEventReport) ? 1 : 0;
    return *queued ? HandlerResult::Keep() : HandlerResult::Store(VESK_E_QUEUE_ALLOC_FAILED);
}
