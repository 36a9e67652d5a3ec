// Requests of other plug-ins that the dispatcher hands to the driver helper.
// A handler whose manager or input is missing keeps the status word; the
// driver-data handlers answer a missing record with 0xE0FF0007 unstored.
#include <vector>

#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "SystemAdapterInterface.h"
#include "SystemAdapterMgr.h"
#include "VeskFunctionIds.h"

namespace {

// The check of the list's items refused it: nothing of it may take effect.
bool IsRefusedList(VESKSTATUS status) noexcept
{
    // These two codes alone hold the pool back. Another failure from the driver helper still lets
    // ChangeProtectedItems update the patterns.
    return status == VESK_E_INVALID_ARG || status == VESK_E_PROTECTED_ITEM_IS_DEFAULT;
}

// The protected-process paths of a list, in item order; an item without a path names nothing.
std::vector<std::wstring> ImagePathsOf(const ProtectedItemList& list)
{
    // Items must point to at least Count elements; it is not read when Count is 0. The paths are
    // copied into strings of their own, so the result does not depend on the caller's buffers.
    std::vector<std::wstring> paths;
    const ProtectedItem* items = list.Items;
    // The order of the tests matters: the type says whether the path applies, and the pointer is
    // checked before its first character is read.
    for (uint32_t i = 0; i < list.Count; ++i)
        if (items[i].Type == PROTECTED_ITEM_IMAGE_PATH && items[i].pwszPath && *items[i].pwszPath)
            paths.emplace_back(items[i].pwszPath);
    return paths;
}

// The same status answers each missing record, so the line passed in is what tells the requests
// apart in the log.
HandlerResult MissingRecord(const wchar_t* line)
{
    LOG_ERROR << line;
    return HandlerResult::Return(VESK_E_INVALID_ARG);
}

}  // namespace

HandlerResult ISystemAdapterInterface::OnSetEventSendConfig(void* in, void*)
{
    if (!Manager() || !in)
        return HandlerResult::Keep();
    return HandlerResult::Store(m_pSysEvtHelper->SetEventSendConfig(*static_cast<const EventSendConfig*>(in)));
}

// The helper's own status is reduced to two values: each success becomes VESK_OK and each failure
// VESK_E_HELPER_CALL_FAILED, so the caller sees no finer cause.
HandlerResult ISystemAdapterInterface::OnQueryFuncInterface(void* in, void*)
{
    if (!Manager() || !in)
        return HandlerResult::Keep();
    const auto* query = static_cast<const FuncInterfaceQuery*>(in);
    const VESKSTATUS status = m_pSysEvtHelper->QueryFuncInterface(query->ullFirst, query->ullSecond);
    return HandlerResult::Store(Succeeded(status) ? VESK_OK : VESK_E_HELPER_CALL_FAILED);
}

// The outcome is given twice, as a byte in out (1 for replied, 0 for not) and as the stored
// status. Both come from bReplied and cannot disagree. When an argument is missing the byte is not
// written.
HandlerResult ISystemAdapterInterface::OnReplyEventReport(void* in, void* out)
{
    if (!Manager() || !in || !out)
        return HandlerResult::Keep();
    const auto* reply = static_cast<const EventReportReply*>(in);
    const bool bReplied = Succeeded(m_pSysEvtHelper->ReplyEventReport(reply->pReport, reply->uiAnswer));
    *static_cast<uint8_t*>(out) = bReplied ? 1 : 0;
    return HandlerResult::Store(bReplied ? VESK_OK : VESK_E_HELPER_CALL_FAILED);
}

// The caller passes the process id itself as `in`; an id of 0 counts as missing.
HandlerResult ISystemAdapterInterface::SendProcessExclusion(void* in, uint32_t configId)
{
    if (!Manager() || !in)
        return HandlerResult::Keep();
    ProcessExclusionRecord record{reinterpret_cast<uintptr_t>(in)};
    // The helper gets the address of a local record, which is valid only until this call returns.
    return HandlerResult::Store(m_pSysEvtHelper->SetConfigToDevice(configId, &record));
}

// Adding and removing share one path and differ in the configuration id alone, so both send the
// same record layout.
HandlerResult ISystemAdapterInterface::OnAddExclusionProcByPid(void* in, void*)
{
    return SendProcessExclusion(in, DRIVER_CONFIG_ADD_EXCLUDED_PID);
}

HandlerResult ISystemAdapterInterface::OnRemoveExclusionProcByPid(void* in, void*)
{
    return SendProcessExclusion(in, DRIVER_CONFIG_REMOVE_EXCLUDED_PID);
}

// Here `out` is a second input: it points to the event-type mask, is only read, and gets no
// answer. `in` is the process id itself, as in SendProcessExclusion. A missing manager is stored
// as an error, whereas the handlers without types keep the status word.
HandlerResult ISystemAdapterInterface::SendProcessExclusionTypes(void* in, void* out, uint32_t configId)
{
    if (!Manager()) {
        LOG_ERROR << L"m_pImpl is NULL";
        return HandlerResult::Store(VESK_E_PLUGIN_NOT_AVAILABLE);
    }
    if (!in || !out)
        return HandlerResult::Keep();
    const uint32_t mask = *static_cast<const uint32_t*>(out);
    ProcessExclusionTypesRecord record{};
    record.ullProcessId = reinterpret_cast<uintptr_t>(in);
    // A mask equal to EXCLUSION_EVENT_TYPES_ALL_MASK is sent as the separate value
    // EXCLUSION_EVENT_TYPES_ALL. Each other mask loses the bits outside the known ones, so one
    // made up of unknown bits alone is sent as 0.
    record.uiEventTypes =
        mask == EXCLUSION_EVENT_TYPES_ALL_MASK ? EXCLUSION_EVENT_TYPES_ALL : mask & EXCLUSION_EVENT_TYPES_ALL_MASK;
    return HandlerResult::Store(m_pSysEvtHelper->SetConfigToDevice(configId, &record));
}

HandlerResult ISystemAdapterInterface::OnAddExclusionProcByPidEx(void* in, void* out)
{
    return SendProcessExclusionTypes(in, out, DRIVER_CONFIG_ADD_EXCLUDED_PID_TYPES);
}

HandlerResult ISystemAdapterInterface::OnRemoveExclusionProcByPidEx(void* in, void* out)
{
    return SendProcessExclusionTypes(in, out, DRIVER_CONFIG_REMOVE_EXCLUDED_PID_TYPES);
}

// The driver's answer is the status. A list the item check refused changes
// nothing here either; otherwise the pool's protected-process patterns follow
// the driver's list and the process protection is applied again.
HandlerResult ISystemAdapterInterface::ChangeProtectedItems(void* in, bool bAdd)
{
    if (!Manager() || !in)
        return HandlerResult::Keep();
    const auto* list = static_cast<const ProtectedItemList*>(in);
    // The driver is asked first because its status decides whether the pool may follow.
    const VESKSTATUS status =
        bAdd ? m_pSysEvtHelper->AddProtectedItems(list) : m_pSysEvtHelper->RemoveProtectedItems(list);
    // The pointer is loaded once, so the null test and the calls below use the same pool even if
    // another thread changes the member meanwhile. The acquire order makes what a releasing store
    // published visible here.
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    // Without a pool the driver's answer is all there is to report.
    if (IsRefusedList(status) || !pool)
        return HandlerResult::Store(status);
    // The pool re-applies the protection; a removal first takes every process out of it.
    if (bAdd)
        pool->AddProtectedProcessPatterns(ImagePathsOf(*list));
    else
        pool->RemoveProtectedProcessPatterns(ImagePathsOf(*list));
    // What the pool did has no influence on the status; the caller learns the driver's answer
    // only.
    return HandlerResult::Store(status);
}

// The list travels in `in`; the flag alone picks the direction, so the refusal rule and the pool
// update cannot differ between adding and removing.
HandlerResult ISystemAdapterInterface::OnAddProtectedItems(void* in, void*)
{
    return ChangeProtectedItems(in, true);
}

HandlerResult ISystemAdapterInterface::OnRemoveProtectedItems(void* in, void*)
{
    return ChangeProtectedItems(in, false);
}

// The manager is tested first, so without one the status word is kept and nothing is logged, even
// when a parameter is missing too.
HandlerResult ISystemAdapterInterface::OnBackupReadFile(void* in, void* out)
{
    if (!Manager())
        return HandlerResult::Keep();
    if (!in || !out)
        return MissingRecord(L"Invalid BackupReadFile parameter! pInParam or pOutParam is NULL");
    return HandlerResult::Store(m_pSysEvtHelper->BackupReadFile(static_cast<const BackupReadFileInParam*>(in),
                                                                static_cast<BackupReadFileOutParam*>(out)));
}

// Both records go on untyped; their layout is a matter between the caller and the helper.
HandlerResult ISystemAdapterInterface::OnGetProcessForensicData(void* in, void* out)
{
    if (!Manager())
        return HandlerResult::Keep();
    if (!in || !out)
        return MissingRecord(L"Invalid GetProcessForensicData parameter! pInParam or pOutParam is NULL");
    return HandlerResult::Store(m_pSysEvtHelper->GetProcessForensicData(in, out));
}

// Only `in` is needed; `out` plays no part in this request.
HandlerResult ISystemAdapterInterface::OnAdcSetExtInclusion(void* in, void*)
{
    if (!Manager())
        return HandlerResult::Keep();
    if (!in)
        return MissingRecord(L"Invalid AdcSetExtInclusion parameter! pInParam or pOutParam is NULL");
    const auto* request = static_cast<const ExtInclusionRequest*>(in);
    // The request is split in two: its data fields go into the record, whose last member is set to
    // 0, and uiValue travels as a separate argument.
    const ExtInclusionRecord record{request->ullData, request->uiData, 0};
    return HandlerResult::Store(m_pSysEvtHelper->ADCSetExtInclusion(&record, request->uiValue));
}

HandlerResult ISystemAdapterInterface::OnFileCsiSetPidInclusion(void* in, void*)
{
    if (!Manager())
        return HandlerResult::Keep();
    if (!in)
        return MissingRecord(L"Invalid FileCSISetPidInclusion parameter! pInParam or pOutParam is NULL");
    const auto* request = static_cast<const PidInclusionRequest*>(in);
    // The helper takes the id by address, so it gets a local copy and no pointer into the caller's
    // request.
    const uint32_t pid = request->uiPid;
    return HandlerResult::Store(m_pSysEvtHelper->FileCSISetPidInclusion(&pid, request->uiValue));
}

HandlerResult ISystemAdapterInterface::OnAddDenyListEntry(void* in, void*)
{
    return HandlerResult::Store(m_pSysEvtHelper->AddDenyListEntry(static_cast<const DenyListRequest*>(in)));
}

HandlerResult ISystemAdapterInterface::OnRemoveDenyListEntry(void* in, void*)
{
    return HandlerResult::Store(m_pSysEvtHelper->RemoveDenyListEntry(static_cast<const DenyListRequest*>(in)));
}

HandlerResult ISystemAdapterInterface::OnClearDenyListEntries(void* in, void*)
{
    return HandlerResult::Store(m_pSysEvtHelper->ClearDenyListEntries(static_cast<const DenyListRequest*>(in)));
}

// The input is tested before the manager, the reverse of the handlers above, so a null record is
// answered with VESK_E_INVALID_ARG even when there is no manager. The record itself is passed on
// without being read here.
HandlerResult ISystemAdapterInterface::OnSetDriverData(void* in, void*)
{
    if (!in)
        return HandlerResult::Return(VESK_E_INVALID_ARG);
    if (!Manager())
        return HandlerResult::Keep();
    return HandlerResult::Store(m_pSysEvtHelper->SetConfigToDevice(DRIVER_CONFIG_DRIVER_DATA, in));
}

// `out` is the table the helper fills; `in` is ignored. A missing table is refused without a log
// line.
HandlerResult ISystemAdapterInterface::OnCopyRcmData(void*, void* out)
{
    if (!Manager())
        return HandlerResult::Keep();
    if (!out)
        return HandlerResult::Return(VESK_E_INVALID_ARG);
    return HandlerResult::Store(m_pSysEvtHelper->CopyRCMData(static_cast<RCM_API_TABLE*>(out)));
}

HandlerResult ISystemAdapterInterface::OnCheckNonSharedPath(void* in, void* out)
{
    if (!Manager())
        return HandlerResult::Keep();
    if (!in || !out)
        return HandlerResult::Return(VESK_E_INVALID_ARG);
    // The byte is cleared before the call, so the caller reads 0 and no leftover value when the
    // helper fails without writing it.
    auto* notShared = static_cast<uint8_t*>(out);
    *notShared = 0;
    return HandlerResult::Store(m_pSysEvtHelper->CheckNonSharedPath(static_cast<const wchar_t*>(in), notShared));
}

HandlerResult ISystemAdapterInterface::OnExecuteDriverCommand(void* in, void* out)
{
    // Unlike the record handlers above, this refusal is stored, so it replaces the status word.
    if (!in) {
        LOG_ERROR << L"Input buffer is empty for command!";
        return HandlerResult::Store(VESK_E_INVALID_ARG);
    }
    return HandlerResult::Store(
        m_pSysEvtHelper->ExecuteCommand(static_cast<const SysEvtCommand*>(in), static_cast<uint32_t*>(out)));
}

HandlerResult ISystemAdapterInterface::OnSetProcessExclusionLimit(void* in, void*)
{
    if (!in)
        return HandlerResult::Keep();
    // The request arrives as a message handle inside the command record; the wrapper is given the
    // address of the caller's handle, so the record must stay valid while it is in use.
    const VESK_DataHandleWrapper request(&static_cast<const CommandRecord*>(in)->hRequest);
    // Starts at 0 so that the helper gets a defined limit whether or not the item could be read.
    uint32_t limit = 0;
    request.GetUInt32At(MSG_ITEM_PROCESS_EXCLUSION_LIMIT, &limit);
    return HandlerResult::Store(m_pSysEvtHelper->SetProcessExclusionLimit(limit));
}
