// The registrations in the plug-in's runtime data: written at an export and
// registered again at an import. Raw registrations only; an integration
// registration is refused by RegRawEvents when it comes back.
#include <map>
#include <utility>
#include <vector>

#include "DataHandleWrapper.h"
#include "RegistrationTable.h"

namespace {

constexpr uint32_t MSG_REGISTRATION_GROUP = 0x101DB;
constexpr uint32_t MSG_REGISTRATION_CALLER = 0x101D9;
constexpr uint32_t MSG_REGISTRATION_ENTRY = 0x101DA;
constexpr uint32_t MSG_ITEM_RESERVED = 0x20001;
constexpr uint32_t MSG_ITEM_FIRST = 1;
constexpr uint32_t MSG_ITEM_SECOND = 2;

VESK_DataHandleWrapper* EmptyChild(std::unique_ptr<VESK_DataHandleWrapper>& holder)
{
    holder = std::make_unique<VESK_DataHandleWrapper>(static_cast<const VESK_DataHandle*>(nullptr));
    return holder.get();
}

}  // namespace

VESKSTATUS CRegistrationTable::ExportRawEventRegistrations(VESK_DataHandleWrapper& message) const
{
    std::map<std::pair<uint32_t, uint32_t>, std::vector<VESK_SysEventInfo>> byCaller;
    for (uint32_t id = 0; id < EVENT_ID_COUNT; ++id) {
        std::lock_guard guard(m_lock);
        for (const EventHandlerRecord& record : m_master[id])
            byCaller[{record.uiModuleId, record.uiInterfaceId}].push_back({id, record.uiPriority});
    }
    for (const auto& [caller, entries] : byCaller) {
        VESK_DataHandleWrapper group(MSG_REGISTRATION_GROUP);
        VESK_DataHandleWrapper header(MSG_REGISTRATION_CALLER);
        header.PutUInt32(MSG_ITEM_RESERVED, 0);
        header.PutUInt32(MSG_ITEM_FIRST, caller.first);
        header.PutUInt32(MSG_ITEM_SECOND, caller.second);
        group.PutData(header);
        for (const VESK_SysEventInfo& entry : entries) {
            VESK_DataHandleWrapper item(MSG_REGISTRATION_ENTRY);
            item.PutUInt32(MSG_ITEM_RESERVED, 0);
            item.PutUInt32(MSG_ITEM_FIRST, entry.uiEventType);
            item.PutUInt32(MSG_ITEM_SECOND, entry.uiPriority);
            group.PutData(item);
        }
        message.PutData(group);
    }
    return VESK_OK;
}

VESKSTATUS CRegistrationTable::ImportRawEventRegistrations(VESK_DataHandleWrapper& message)
{
    for (;;) {
        std::unique_ptr<VESK_DataHandleWrapper> groupHolder;
        VESK_DataHandleWrapper& group = *EmptyChild(groupHolder);
        if (Failed(message.ReadDataAt(MSG_REGISTRATION_GROUP, group)))
            break;
        std::unique_ptr<VESK_DataHandleWrapper> headerHolder;
        VESK_DataHandleWrapper& header = *EmptyChild(headerHolder);
        InterfaceKey caller{};
        if (Failed(group.ReadDataAt(MSG_REGISTRATION_CALLER, header)) ||
            Failed(header.GetUInt32At(MSG_ITEM_FIRST, &caller.uiModuleId)) ||
            Failed(header.GetUInt32At(MSG_ITEM_SECOND, &caller.uiInterfaceId)))
            continue;
        std::vector<VESK_SysEventInfo> infos;
        for (;;) {
            std::unique_ptr<VESK_DataHandleWrapper> itemHolder;
            VESK_DataHandleWrapper& item = *EmptyChild(itemHolder);
            if (Failed(group.ReadDataAt(MSG_REGISTRATION_ENTRY, item)))
                break;
            VESK_SysEventInfo info{};
            if (Succeeded(item.GetUInt32At(MSG_ITEM_FIRST, &info.uiEventType)) &&
                Succeeded(item.GetUInt32At(MSG_ITEM_SECOND, &info.uiPriority)))
                infos.push_back(info);
        }
        if (!infos.empty())
            RegRawEvents(0, infos.data(), static_cast<uint32_t>(infos.size()), caller);
    }
    return VESK_OK;
}
