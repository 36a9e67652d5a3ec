#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ItemEnumeration.h"
#include "SystemItemEnumeration.h"
#include "VeskModule.h"

namespace {

// A stand-in for the item-enumeration plug-in behind a small host table: it
// answers the request by calling back once for each of its item documents,
// the process items always and the module items only when the request asks
// for modules. It keeps what the client answered for each item.
struct EnumerationHost {
    PluginInterfaceOrganizer table{};
    bool available = true;
    std::vector<std::wstring> processItems;
    std::vector<std::wstring> moduleItems;
    std::wstring lastRequest;
    std::vector<VESKSTATUS> answers;
    int tag = 0;

    EnumerationHost()
    {
        table.pfQueryInterface = [](PluginInterfaceOrganizer* t, uint64_t key) -> HostInterfaceHandle {
            auto* self = reinterpret_cast<EnumerationHost*>(t);
            return self->available && key == MakeInterfaceKey(ID_INTERFACE_ITEM_ENUMERATION) ? &self->tag : nullptr;
        };
        table.pfReleaseInterface = [](PluginInterfaceOrganizer*, HostInterfaceHandle) {};
        table.pfCallFunc = [](PluginInterfaceOrganizer* t, HostInterfaceHandle, uint32_t id, void* in,
                              void* out) -> VESKSTATUS {
            auto* self = reinterpret_cast<EnumerationHost*>(t);
            if (id != ITEM_ENUM_FUNC_ENUMERATE || in == nullptr || out == nullptr)
                return VESK_E_INVALID_ARG;
            self->lastRequest = static_cast<const wchar_t*>(in);
            const auto* callback = static_cast<const ItemEnumerationCallback*>(out);
            const bool modules = self->lastRequest.find(L"\"FlagEnumModule\":true") != std::wstring::npos;
            for (const std::wstring& item : self->processItems)
                self->answers.push_back(callback->pfOnItem(item.c_str(), callback->pContext));
            if (modules) {
                for (const std::wstring& item : self->moduleItems)
                    self->answers.push_back(callback->pfOnItem(item.c_str(), callback->pContext));
            }
            return 0x20FF0042;  // the plug-in's own status goes back to the caller
        };
    }
};
static_assert(offsetof(EnumerationHost, table) == 0);

// What the caller's callback saw, copied out while the strings were alive.
struct Seen {
    int32_t kind;
    std::wstring text1, text2;
    uint64_t number1, number2, number3;
    uintptr_t context1, context2;
};
std::vector<Seen> g_seen;
VESKSTATUS g_answer = VESK_OK;

std::wstring Text(const wchar_t* s)
{
    return s != nullptr ? s : L"(null)";
}

VESKSTATUS Collect(int32_t kind, const void* record)
{
    Seen seen{kind, {}, {}, 0, 0, 0, 0, 0};
    switch (kind) {
        case SYSTEM_ITEM_PROCESS: {
            const auto* r = static_cast<const ProcessItemRecord*>(record);
            seen = {kind, Text(r->pwszImagePath), {}, r->uiPid, r->uiParentPid, 0, r->uContext1, r->uContext2};
            break;
        }
        case SYSTEM_ITEM_MODULE: {
            const auto* r = static_cast<const ModuleItemRecord*>(record);
            seen = {kind,
                    Text(r->pwszImagePath),
                    Text(r->pwszModulePath),
                    r->ullBaseAddress,
                    r->uiModuleSize,
                    r->uiOrderNum,
                    r->uContext1,
                    r->uContext2};
            break;
        }
        case SYSTEM_ITEM_FILE: {
            const auto* r = static_cast<const FileItemRecord*>(record);
            seen = {kind,
                    Text(r->pwszFileFolder),
                    Text(r->pwszFileName),
                    r->uiFileAttributes,
                    r->uiFileSizeHigh,
                    r->uiFileSizeLow,
                    r->uContext1,
                    r->uContext2};
            break;
        }
        case SYSTEM_ITEM_AUTORUN: {
            const auto* r = static_cast<const AutorunItemRecord*>(record);
            seen = {kind, Text(r->pwszLocation), Text(r->pwszItemName), r->uiGroupId, r->uiFlags,
                    0,    r->uContext1,          r->uContext2};
            break;
        }
        default:
            break;
    }
    g_seen.push_back(seen);
    return g_answer;
}

class ItemEnumeration : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_answer = VESK_OK;
    }
    VESKSTATUS Enumerate(uint32_t flags)
    {
        const SystemItemRequest request{flags, 0x11, 0x22};
        return EnumerateSystemItems(&m_host.table, &request, Collect);
    }
    EnumerationHost m_host;
};

TEST_F(ItemEnumeration, ProcessesOnlyWithoutTheModuleFlag)
{
    m_host.processItems = {LR"({"Type":"process","ImagePath":"C:\\Windows\\explorer.exe","PID":1234,"ParentPID":8})"};
    m_host.moduleItems = {LR"({"Type":"module","PID":1234,"ModulePath":"C:\\x.dll"})"};
    EXPECT_EQ(Enumerate(0), 0x20FF0042u);
    EXPECT_EQ(m_host.lastRequest,
              LR"({"Action":"process","FlagEnumCmdLineFile":false,"FlagEnumModule":false,"SchemaVersion":1})");
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].kind, SYSTEM_ITEM_PROCESS);
    EXPECT_EQ(g_seen[0].text1, L"C:\\Windows\\explorer.exe");
    EXPECT_EQ(g_seen[0].number1, 1234u);
    EXPECT_EQ(g_seen[0].number2, 8u);
    EXPECT_EQ(g_seen[0].context1, 0x11u);
    EXPECT_EQ(g_seen[0].context2, 0x22u);
}

TEST_F(ItemEnumeration, WithModulesProcessesAreHeldBackAndBaseAddressesHave64Bits)
{
    m_host.processItems = {LR"({"Type":"process","PID":1})"};
    m_host.moduleItems = {
        LR"({"Type":"module","ImagePath":"C:\\a.exe","ModulePath":"C:\\b.dll","ModuleBaseAddress":4096,)"
        LR"("ModuleBaseAddressUpper":1,"ModuleSize":8192,"OrderNum":3})",
        LR"({"Type":"module","ModuleBaseAddress":4096})",
    };
    Enumerate(SYSTEM_ITEM_FLAG_ENUM_MODULE | SYSTEM_ITEM_FLAG_ENUM_CMDLINE_FILE);
    EXPECT_NE(m_host.lastRequest.find(L"\"FlagEnumCmdLineFile\":true"), std::wstring::npos);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].kind, SYSTEM_ITEM_MODULE);
    EXPECT_EQ(g_seen[0].text2, L"C:\\b.dll");
    EXPECT_EQ(g_seen[0].number1, 0x100001000ull);
    EXPECT_EQ(g_seen[0].number2, 8192u);
    EXPECT_EQ(g_seen[0].number3, 3u);
    EXPECT_EQ(g_seen[1].number1, 0x1000ull);
    EXPECT_EQ(g_seen[1].text1, L"(null)");  // a missing string is null
}

TEST_F(ItemEnumeration, NumbersMayBeBooleansOrNonNegativeReals)
{
    m_host.processItems = {
        LR"({"Type":"file","FileFolder":"C:\\d","FileName":"\u00e9t\u00e9.txt","FileAttributes":true,)"
        LR"("FileSizeHigh":4294967295.0,"FileSizeLow":12.9})",
        LR"({"Type":"autorun","Location":"HKLM\\Run","ItemName":"x","GroupId":false})",
    };
    Enumerate(0);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].text2, L"\u00e9t\u00e9.txt");
    EXPECT_EQ(g_seen[0].number1, 1u);
    EXPECT_EQ(g_seen[0].number2, 4294967295u);
    EXPECT_EQ(g_seen[0].number3, 12u);
    EXPECT_EQ(g_seen[1].kind, SYSTEM_ITEM_AUTORUN);
    EXPECT_EQ(g_seen[1].number1, 0u);
    EXPECT_EQ(g_seen[1].number2, 0u);  // the request's flags
}

TEST_F(ItemEnumeration, MalformedItemsAreSkippedAndTheRestStillArrive)
{
    m_host.processItems = {
        L"",
        L"{\"Type\":\"process\",\"PID\":",  // cut
        L"[1,2,3]",
        L"\"process\"",
        LR"({"Type":"Process","PID":1})",
        LR"({"Type":"processes","PID":1})",
        LR"({"Type":7,"PID":1})",
        LR"({"PID":1})",
        LR"({"Type":"process","PID":-1})",
        LR"({"Type":"process","PID":4294967296})",
        LR"({"Type":"process","PID":"12"})",
        LR"({"Type":"process","PID":[1]})",
        LR"({"Type":"process","ImagePath":5})",
        LR"({"Type":"process","ImagePath":{"a":1}})",
        LR"({"Type":"process","PID":1e300})",
        LR"({"Type":"process","PID":9} trailing)",
        LR"({"Type":"process","PID":77})",
    };
    Enumerate(0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].number1, 77u);
    EXPECT_EQ(m_host.answers, std::vector<VESKSTATUS>(m_host.processItems.size(), VESK_OK));
}

TEST_F(ItemEnumeration, TheCallersAnswerGoesBackToThePlugIn)
{
    m_host.processItems = {LR"({"Type":"process","PID":1})"};
    g_answer = 0xE0FF0099;
    Enumerate(0);
    EXPECT_EQ(m_host.answers, std::vector<VESKSTATUS>{0xE0FF0099});
    EXPECT_EQ(OnSystemItemJson(LR"({"Type":"process"})", nullptr), VESK_OK);
}

TEST_F(ItemEnumeration, MissingArgumentsAndAMissingPlugIn)
{
    const SystemItemRequest request{0, 0, 0};
    EXPECT_EQ(EnumerateSystemItems(nullptr, &request, Collect), VESK_E_INVALID_ARG);
    EXPECT_EQ(EnumerateSystemItems(&m_host.table, nullptr, Collect), VESK_E_INVALID_ARG);
    EXPECT_EQ(EnumerateSystemItems(&m_host.table, &request, nullptr), VESK_E_INVALID_ARG);
    m_host.available = false;
    EXPECT_EQ(EnumerateSystemItems(&m_host.table, &request, Collect), VESK_E_PLUGIN_NOT_AVAILABLE);
}

TEST(ItemType, ExactNamesOnly)
{
    const std::pair<const wchar_t*, SystemItemType> cases[] = {
        {L"process", SYSTEM_ITEM_PROCESS},
        {L"module", SYSTEM_ITEM_MODULE},
        {L"folder", SYSTEM_ITEM_FOLDER},
        {L"file", SYSTEM_ITEM_FILE},
        {L"ads", SYSTEM_ITEM_ADS},
        {L"autorun", SYSTEM_ITEM_AUTORUN},
        {L"cmdlinefile", SYSTEM_ITEM_CMDLINE_FILE},
        {L"Process", SYSTEM_ITEM_NONE},
        {L"files", SYSTEM_ITEM_NONE},
        {L"", SYSTEM_ITEM_NONE},
        {nullptr, SYSTEM_ITEM_NONE},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(ParseSystemItemType(text), type) << (text ? text : L"(null)");
}

}  // namespace
