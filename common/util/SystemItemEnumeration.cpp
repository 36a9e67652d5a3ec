#include "SystemItemEnumeration.h"

#include <json/json.h>

#include <cwchar>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "CodePage.h"
#include "ExceptionBoundary.h"
#include "ItemEnumeration.h"
#include "PluginInterfaceClass.h"

namespace {

// Lives on the caller's stack for the length of EnumerateSystemItems.
struct ItemCallbackContext {
    uintptr_t uContext1;
    uintptr_t uContext2;
    uint32_t uiFlags;
    PFN_SystemItemCallback pfCallback;
};

struct TypeName {
    const wchar_t* name;
    SystemItemType type;
};
constexpr TypeName kTypeNames[] = {
    {L"process", SYSTEM_ITEM_PROCESS},
    {L"module", SYSTEM_ITEM_MODULE},
    {L"folder", SYSTEM_ITEM_FOLDER},
    {L"file", SYSTEM_ITEM_FILE},
    {L"ads", SYSTEM_ITEM_ADS},
    {L"autorun", SYSTEM_ITEM_AUTORUN},
    {L"cmdlinefile", SYSTEM_ITEM_CMDLINE_FILE},
};

const Json::Value* Member(const Json::Value& object, std::string_view name)
{
    return object.find(name.data(), name.data() + name.size());
}

// Reads the members of one item; the first member of the wrong kind marks the
// whole item as unusable.
class ItemReader {
public:
    explicit ItemReader(const Json::Value& item) : m_item(item) {}

    bool Usable() const { return m_bUsable; }

    const wchar_t* String(const char* name)
    {
        const Json::Value* member = Member(m_item, name);
        if (member == nullptr || member->isNull())
            return nullptr;
        if (!member->isString()) {
            m_bUsable = false;
            return nullptr;
        }
        std::wstring& text = m_strings.emplace_back();
        if (Failed(NS_StringUtils::MultiByteToWide(member->asString(), text, CP_UTF8)))
            m_bUsable = false;
        return text.c_str();
    }

    bool Has(const char* name) const { return Member(m_item, name) != nullptr; }

    uint32_t Number(const char* name)
    {
        const Json::Value* member = Member(m_item, name);
        if (member == nullptr || member->isNull())
            return 0;
        if (member->isBool())
            return member->asBool() ? 1 : 0;
        if (member->isIntegral()) {
            if (member->isUInt())
                return member->asUInt();
        } else if (member->isDouble()) {
            const double value = member->asDouble();
            if (value >= 0.0 && value <= 4294967295.0)
                return static_cast<uint32_t>(value);
        }
        m_bUsable = false;
        return 0;
    }

private:
    const Json::Value& m_item;
    std::deque<std::wstring> m_strings;  // stable addresses while the record is in use
    bool m_bUsable = true;
};

std::optional<Json::Value> ParseItem(const wchar_t* itemJson)
{
    std::string text;
    if (Failed(NS_StringUtils::WideToMultiByte(itemJson, text, CP_UTF8)))
        return std::nullopt;
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value item;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &item, &errors) || !item.isObject())
        return std::nullopt;
    return item;
}

VESKSTATUS DeliverItem(const Json::Value& item, const ItemCallbackContext& context)
{
    const Json::Value* typeMember = Member(item, "Type");
    if (typeMember == nullptr || !typeMember->isString())
        return VESK_OK;
    std::wstring typeText;
    if (Failed(NS_StringUtils::MultiByteToWide(typeMember->asString(), typeText, CP_UTF8)))
        return VESK_OK;
    const SystemItemType type = ParseSystemItemType(typeText.c_str());
    if (type == SYSTEM_ITEM_NONE)
        return VESK_OK;
    if (type == SYSTEM_ITEM_PROCESS && (context.uiFlags & SYSTEM_ITEM_FLAG_ENUM_MODULE) != 0)
        return VESK_OK;  // with modules asked for, processes are not passed on

    ItemReader read(item);
    const uintptr_t c1 = context.uContext1;
    const uintptr_t c2 = context.uContext2;
    const auto deliver = [&](const auto& record) {
        return read.Usable() ? context.pfCallback(type, &record) : VESK_OK;
    };
    switch (type) {
        case SYSTEM_ITEM_PROCESS: {
            const ProcessItemRecord record{read.String("ImagePath"), read.Number("PID"), read.Number("ParentPID"), c1,
                                           c2};
            return deliver(record);
        }
        case SYSTEM_ITEM_MODULE: {
            ModuleItemRecord record{};
            record.uiPid = read.Number("PID");
            record.uiParentPid = read.Number("ParentPID");
            record.pwszImagePath = read.String("ImagePath");
            record.pwszModulePath = read.String("ModulePath");
            record.uiOrderNum = read.Number("OrderNum");
            record.ullBaseAddress = read.Number("ModuleBaseAddress");
            if (read.Has("ModuleBaseAddressUpper"))
                record.ullBaseAddress |= static_cast<uint64_t>(read.Number("ModuleBaseAddressUpper")) << 32;
            record.uiModuleSize = read.Number("ModuleSize");
            record.uContext1 = c1;
            record.uContext2 = c2;
            return deliver(record);
        }
        case SYSTEM_ITEM_FOLDER: {
            const FolderItemRecord record{read.String("FilePath"), read.Number("FileAttributes"), 0, c1, c2};
            return deliver(record);
        }
        case SYSTEM_ITEM_FILE: {
            FileItemRecord record{};
            record.pwszFileFolder = read.String("FileFolder");
            record.pwszFileName = read.String("FileName");
            record.uiFileAttributes = read.Number("FileAttributes");
            record.uiFileSizeHigh = read.Number("FileSizeHigh");
            record.uiFileSizeLow = read.Number("FileSizeLow");
            record.uContext1 = c1;
            record.uContext2 = c2;
            return deliver(record);
        }
        case SYSTEM_ITEM_ADS: {
            const AdsItemRecord record{read.String("FilePath"), c1, c2};
            return deliver(record);
        }
        case SYSTEM_ITEM_AUTORUN: {
            AutorunItemRecord record{};
            record.pwszImagePath = read.String("ImagePath");
            record.pwszLocation = read.String("Location");
            record.pwszItemName = read.String("ItemName");
            record.uiGroupId = read.Number("GroupId");
            record.uContext1 = c1;
            record.uContext2 = c2;
            record.uiFlags = context.uiFlags;
            return deliver(record);
        }
        case SYSTEM_ITEM_CMDLINE_FILE: {
            CmdLineFileItemRecord record{};
            record.uiPid = read.Number("PID");
            record.pwszImagePath = read.String("ImagePath");
            record.pwszFilePath = read.String("FilePath");
            record.uContext1 = c1;
            record.uContext2 = c2;
            return deliver(record);
        }
        case SYSTEM_ITEM_NONE:
            break;
    }
    return VESK_OK;
}

std::wstring BuildRequest(uint32_t flags)
{
    Json::Value request(Json::objectValue);
    request["Action"] = "process";
    request["SchemaVersion"] = 1;
    request["FlagEnumModule"] = (flags & SYSTEM_ITEM_FLAG_ENUM_MODULE) != 0;
    request["FlagEnumCmdLineFile"] = (flags & SYSTEM_ITEM_FLAG_ENUM_CMDLINE_FILE) != 0;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::wstring wide;
    NS_StringUtils::MultiByteToWide(Json::writeString(writer, request), wide, CP_UTF8);
    return wide;
}

}  // namespace

SystemItemType ParseSystemItemType(const wchar_t* typeText)
{
    if (typeText == nullptr)
        return SYSTEM_ITEM_NONE;
    for (const TypeName& entry : kTypeNames) {
        if (wcscmp(entry.name, typeText) == 0)
            return entry.type;
    }
    return SYSTEM_ITEM_NONE;
}

VESKSTATUS OnSystemItemJson(const wchar_t* itemJson, void* context)
{
    return GuardedCall(L"OnSystemItemJson", VESK_OK, [&]() -> VESKSTATUS {
        const auto* callbackContext = static_cast<const ItemCallbackContext*>(context);
        if (callbackContext == nullptr || callbackContext->pfCallback == nullptr || itemJson == nullptr)
            return VESK_OK;
        const std::optional<Json::Value> item = ParseItem(itemJson);
        if (!item)
            return VESK_OK;
        return DeliverItem(*item, *callbackContext);
    });
}

VESKSTATUS EnumerateSystemItems(PluginInterfaceOrganizer* host, const SystemItemRequest* request,
                                PFN_SystemItemCallback callback)
{
    if (host == nullptr || request == nullptr || callback == nullptr)
        return VESK_E_INVALID_ARG;
    const PluginInterfaceClass enumeration(host, ID_INTERFACE_ITEM_ENUMERATION);
    if (!enumeration.IsAvailable())
        return VESK_E_PLUGIN_NOT_AVAILABLE;

    std::wstring requestText = BuildRequest(request->uiFlags);
    ItemCallbackContext context{request->uContext1, request->uContext2, request->uiFlags, callback};
    ItemEnumerationCallback pair{OnSystemItemJson, &context};
    return enumeration.CallFunc(ITEM_ENUM_FUNC_ENUMERATE, requestText.data(), &pair);
}
