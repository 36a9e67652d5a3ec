// On-access commands that reach the manager as configuration commands; each
// is relayed to the interface object's dispatcher.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "CommonPluginInterface.h"
#include "LogLine.h"
#include "QxSysEvt.h"
#include "SystemAdapterMgr.h"
#include "VeskFunctionIds.h"
#include "VeskMsgItems.h"

namespace {

uint32_t ReadUInt32Or0(const VESK_DataHandleWrapper& message, uint32_t nameId)
{
    uint32_t value = 0;
    message.GetUInt32At(nameId, &value);
    return value;
}

// The function id travels as a signed 32-bit item.
uint32_t ReadFunctionId(const VESK_DataHandleWrapper& message)
{
    int32_t value = 0;
    VESK_Msg_GetInt32At(message.Handle(), MSG_ITEM_CONFIG_FUNCTION_ID, 0, &value);
    return static_cast<uint32_t>(value);
}

// A protected item as its configuration child describes it. A path stays
// owned by the child, which the caller keeps alive while the list is in use.
ProtectedItem ReadProtectedItem(const VESK_DataHandleWrapper& child)
{
    ProtectedItem item{};
    item.Type = ReadUInt32Or0(child, MSG_ITEM_PROTECTED_KIND);
    if (item.Type == PROTECTED_ITEM_PID) {
        item.Pid = ReadUInt32Or0(child, MSG_ITEM_PROCESS_ID);
        item.PathLength = ReadUInt32Or0(child, MSG_ITEM_PROTECTED_FLAGS);
    } else if (item.Type >= PROTECTED_ITEM_REG_PATH && item.Type <= PROTECTED_ITEM_IMAGE_PATH) {
        item.pwszPath = VESK_Msg_GetConstWstrAt(child.Handle(), MSG_ITEM_PROTECTED_PATH, 0, 0);
        item.PathLength = ReadUInt32Or0(child, MSG_ITEM_PROTECTED_LENGTH);
        item.Flags = ReadUInt32Or0(child, MSG_ITEM_PROTECTED_FLAGS);
    }
    return item;
}

}  // namespace

VESKSTATUS CSystemAdapterMgr::Relay(uint32_t functionId, void* in) const
{
    ICommonPluginInterface* object = m_pImpl ? m_pImpl->Interface() : nullptr;
    return object ? object->CallFunc(functionId, in, nullptr) : VESK_E_NO_INTERFACE_OBJECT;
}

VESKSTATUS CSystemAdapterMgr::ExecuteConfigCommand(uint32_t, VESK_DataHandleWrapper& message,
                                                   VESK_DataHandleWrapper& reply)
{
    VESKSTATUS status = VESK_E_UNKNOWN_ONACCESS_COMMAND;
    const uint32_t functionId = ReadFunctionId(message);
    switch (functionId) {
        case NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID:
            status = OnAccessExclusion(true, message);
            break;
        case NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID:
            status = OnAccessExclusion(false, message);
            break;
        case NOTIFY_ID_ON_ACCESS_NOTHING_ACB2:
            status = SendOnAccessRecord(message);
            break;
        case NOTIFY_ID_ADD_PROTECTED_ITEMS:
        case NOTIFY_ID_REMOVE_PROTECTED_ITEMS:
            status = SendProtectedItems(functionId, message);
            break;
        default:
            break;
    }
    reply.PutInt32(MSG_ITEM_STATUS, static_cast<int32_t>(status));
    return VESK_OK;
}

VESKSTATUS CSystemAdapterMgr::OnAccessExclusion(bool bAdd, VESK_DataHandleWrapper& message)
{
    const uint32_t pid = ReadUInt32Or0(message, MSG_ITEM_CONFIG_PID);
    const bool bWithChildren = bAdd && ReadUInt32Or0(message, MSG_ITEM_PROTECTED_FLAGS) != 0;
    const wchar_t* name = bAdd ? L"NotifyIdOnAccessAddExclusionProcByPid" : L"NotifyIdOnAccessRemoveExclusionProcByPid";
    LOG_INFO << L"==> " << name << L", uiPid = " << pid;
    const uint32_t functionId =
        bAdd ? NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID : NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID;
    const VESKSTATUS status = Relay(functionId, reinterpret_cast<void*>(static_cast<uintptr_t>(pid)));
    if (IEventPoolPort* pool = ReadyPool())
        pool->AddRemoveExcludedProc(bAdd, pid, bWithChildren);
    LOG_INFO << L"<== " << name << L", uiPid = " << pid << L", asStatus = " << status;
    return status;
}

VESKSTATUS CSystemAdapterMgr::SendOnAccessRecord(VESK_DataHandleWrapper& message)
{
    uint32_t record[3] = {};
    VESK_DataHandleWrapper child(nullptr);
    if (Succeeded(message.ReadDataAt(MSG_NAME_ON_ACCESS_RECORD, child))) {
        record[0] = ReadUInt32Or0(child, MSG_ITEM_ON_ACCESS_WORD1);
        record[1] = ReadUInt32Or0(child, MSG_ITEM_ON_ACCESS_WORD2);
        record[2] = ReadUInt32Or0(child, MSG_ITEM_ON_ACCESS_WORD3);
    }
    return Relay(NOTIFY_ID_ON_ACCESS_NOTHING_ACB2, record);
}

VESKSTATUS CSystemAdapterMgr::SendProtectedItems(uint32_t functionId, VESK_DataHandleWrapper& message)
{
    const uint32_t count = ReadUInt32Or0(message, MSG_ITEM_PROTECTED_LENGTH);
    const size_t size = ProtectedItemListSize(count);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]());
    if (!buffer)
        return VESK_E_OUT_OF_MEMORY;
    auto* list = reinterpret_cast<ProtectedItemList*>(buffer.get());
    list->Count = count;
    // The children hold the paths the items point to until the list is sent.
    std::vector<std::unique_ptr<VESK_DataHandleWrapper>> children;
    ProtectedItem* items = list->Items;
    for (uint32_t i = 0; i < count; ++i) {
        auto child = std::make_unique<VESK_DataHandleWrapper>(nullptr);
        if (Failed(message.ReadDataAt(MSG_NAME_PROTECTED_ITEM, *child)))
            continue;  // a missing child leaves its item zero
        items[i] = ReadProtectedItem(*child);
        children.push_back(std::move(child));
    }
    return Relay(functionId, list);
}
