// On-access commands that arrive as configuration commands and are relayed to
// the dispatcher.
#include <iterator>
#include <string>
#include <vector>

#include "AdapterFixture.h"
#include "QxSysEvt.h"
#include "VeskFunctionIds.h"
#include "VeskMsgItems.h"

namespace {

// Records what the manager relays, copying protected-item lists while they live.
class RecordingInterface final : public ICommonPluginInterface {
public:
    void* DeletingDestructor(uint32_t) noexcept override { return this; }
    uint32_t GetModuleID() noexcept override { return 0; }
    uint32_t GetInterfaceID() noexcept override { return 0; }
    void GetModuleVersion(uint32_t*) noexcept override {}
    VESKSTATUS CallFunc(uint32_t functionId, void* in, void*) override
    {
        uiFunctionId = functionId;
        pIn = in;
        if (functionId == NOTIFY_ID_ADD_PROTECTED_ITEMS || functionId == NOTIFY_ID_REMOVE_PROTECTED_ITEMS) {
            const auto* list = static_cast<const ProtectedItemList*>(in);
            uiCount = list->Count;
            const ProtectedItem* items = list->Items;
            for (uint32_t i = 0; i < list->Count; ++i) {
                vecItems.push_back(items[i]);
                vecPaths.push_back(items[i].Type != PROTECTED_ITEM_PID && items[i].pwszPath ? items[i].pwszPath : L"");
            }
        }
        if (functionId == NOTIFY_ID_ON_ACCESS_NOTHING_ACB2)
            std::copy_n(static_cast<const uint32_t*>(in), 3, record);
        return answer;
    }

    VESKSTATUS answer = 0x20FF0042;
    uint32_t uiFunctionId = 0;
    void* pIn = nullptr;
    uint32_t uiCount = 0xFFFF;
    std::vector<ProtectedItem> vecItems;
    std::vector<std::wstring> vecPaths;
    uint32_t record[3] = {};
};

class ConfigCommandTest : public AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        auto impl = std::make_unique<CSystemAdapterMgrImpl>(&relay, &driver, HostStandin_Table(), TestCallback);
        auto made = std::make_unique<FakePool>(journal);
        pool = made.get();
        impl->AttachPool(std::move(made));
        manager = std::make_unique<CSystemAdapterMgr>(VESK_OK);
        manager->SetImpl(std::move(impl));
    }

    VESKSTATUS Execute(VESK_DataHandleWrapper& message)
    {
        return manager->ExecuteConfigCommand(0x21000001, message, reply);
    }
    int32_t ReplyStatus()
    {
        int32_t status = 0;
        VESK_Msg_GetInt32At(reply.Handle(), MSG_ITEM_STATUS, 0, &status);
        return status;
    }

    RecordingInterface relay;
    VESK_DataHandleWrapper reply;
};

TEST_F(ConfigCommandTest, UnknownCommandAnswersSuccessWithItsRefusalInTheReply)
{
    VESK_DataHandleWrapper message;
    message.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, 0xACAF);
    EXPECT_EQ(Execute(message), VESK_OK);
    EXPECT_EQ(static_cast<VESKSTATUS>(ReplyStatus()), VESK_E_UNKNOWN_ONACCESS_COMMAND);
    EXPECT_EQ(relay.uiFunctionId, 0u);
}

TEST_F(ConfigCommandTest, ExclusionByProcessIdGoesToTheDispatcherAndThePool)
{
    VESK_DataHandleWrapper message;
    message.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID);
    message.PutUInt32(MSG_ITEM_CONFIG_PID, 1234);
    message.PutUInt32(MSG_ITEM_PROTECTED_FLAGS, 1);
    EXPECT_EQ(Execute(message), VESK_OK);
    EXPECT_EQ(relay.uiFunctionId, NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(relay.pIn), 1234u);
    EXPECT_EQ(static_cast<VESKSTATUS>(ReplyStatus()), 0x20FF0042u);
    EXPECT_EQ(journal.Count("exclude 1234 with children"), 1u);

    VESK_DataHandleWrapper removal;
    removal.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID);
    removal.PutUInt32(MSG_ITEM_CONFIG_PID, 1234);
    removal.PutUInt32(MSG_ITEM_PROTECTED_FLAGS, 1);  // ignored: a removal never includes children
    EXPECT_EQ(Execute(removal), VESK_OK);
    EXPECT_EQ(journal.Count("include 1234"), 1u);
}

TEST_F(ConfigCommandTest, ProtectedItemsAreReadFromTheirChildren)
{
    VESK_DataHandleWrapper message;
    message.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_ADD_PROTECTED_ITEMS);
    message.PutUInt32(MSG_ITEM_PROTECTED_LENGTH, 3);  // the third child is missing
    VESK_DataHandleWrapper pidItem(MSG_NAME_PROTECTED_ITEM), fileItem(MSG_NAME_PROTECTED_ITEM);
    pidItem.PutUInt32(MSG_ITEM_PROTECTED_KIND, PROTECTED_ITEM_PID);
    pidItem.PutUInt32(MSG_ITEM_PROCESS_ID, 4242);
    pidItem.PutUInt32(MSG_ITEM_PROTECTED_FLAGS, 7);
    fileItem.PutUInt32(MSG_ITEM_PROTECTED_KIND, PROTECTED_ITEM_FILE_PATH);
    fileItem.PutWString(MSG_ITEM_PROTECTED_PATH, L"C:\\VESK\\*");
    fileItem.PutUInt32(MSG_ITEM_PROTECTED_LENGTH, 9);
    fileItem.PutUInt32(MSG_ITEM_PROTECTED_FLAGS, 1);
    message.PutData(pidItem);
    message.PutData(fileItem);
    pidItem.Release();
    fileItem.Release();  // the message holds the only references now

    EXPECT_EQ(Execute(message), VESK_OK);
    ASSERT_EQ(relay.uiCount, 3u);
    EXPECT_EQ(relay.vecItems[0].Pid, 4242u);
    EXPECT_EQ(relay.vecItems[0].PathLength, 7u);
    EXPECT_EQ(relay.vecItems[0].Flags, 0u);
    EXPECT_EQ(relay.vecItems[1].Type, PROTECTED_ITEM_FILE_PATH);
    EXPECT_EQ(relay.vecPaths[1], L"C:\\VESK\\*");
    EXPECT_EQ(relay.vecItems[1].PathLength, 9u);
    EXPECT_EQ(relay.vecItems[1].Flags, 1u);
    EXPECT_EQ(relay.vecItems[2].Type, 0u);

    VESK_DataHandleWrapper empty;
    empty.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_REMOVE_PROTECTED_ITEMS);
    relay.vecItems.clear();
    EXPECT_EQ(Execute(empty), VESK_OK);
    EXPECT_EQ(relay.uiFunctionId, NOTIFY_ID_REMOVE_PROTECTED_ITEMS);
    EXPECT_EQ(relay.uiCount, 0u);
}

TEST_F(ConfigCommandTest, RecordOfThreeWordsFromItsChild)
{
    VESK_DataHandleWrapper message, child(MSG_NAME_ON_ACCESS_RECORD);
    message.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_ON_ACCESS_NOTHING_ACB2);
    child.PutUInt32(MSG_ITEM_ON_ACCESS_WORD1, 1);
    child.PutUInt32(MSG_ITEM_ON_ACCESS_WORD3, 3);
    message.PutData(child);
    EXPECT_EQ(Execute(message), VESK_OK);
    EXPECT_EQ(relay.record[0], 1u);
    EXPECT_EQ(relay.record[1], 0u);
    EXPECT_EQ(relay.record[2], 3u);

    CSystemAdapterMgr bare(VESK_OK);  // no implementation: nothing to relay to
    VESK_DataHandleWrapper bareReply;
    EXPECT_EQ(bare.ExecuteConfigCommand(0, message, bareReply), VESK_OK);
    int32_t status = 0;
    VESK_Msg_GetInt32At(bareReply.Handle(), MSG_ITEM_STATUS, 0, &status);
    EXPECT_EQ(static_cast<VESKSTATUS>(status), VESK_E_NO_INTERFACE_OBJECT);
}

// The commands as another module writes them: every item id a literal. Each
// kind of protected item takes the items of its own kind only; kinds outside
// 1 to 4 stay zero past their kind.
TEST_F(ConfigCommandTest, ItemIdsOfTheCommandsAsTheyAreSent)
{
    VESK_DataHandleWrapper exclusion;
    exclusion.PutInt32(0xB0008, 0xACAE);
    exclusion.PutUInt32(0xB0001, 1234);
    exclusion.PutUInt32(0x20A94, 1);
    EXPECT_EQ(Execute(exclusion), 0x20FF0000u);
    EXPECT_EQ(relay.uiFunctionId, 0xACAEu);
    EXPECT_EQ(journal.Count("exclude 1234 with children"), 1u);
    int32_t status = 0;
    EXPECT_EQ(VESK_Msg_GetInt32At(reply.Handle(), 0x20708, 0, &status), VESK_OK);
    EXPECT_EQ(static_cast<VESKSTATUS>(status), 0x20FF0042u);

    VESK_DataHandleWrapper words, child(0x10118);
    words.PutInt32(0xB0008, 0xACB2);
    child.PutUInt32(0xB0065, 5);
    child.PutUInt32(0xB0066, 6);
    child.PutUInt32(0xB0067, 7);
    words.PutData(child);
    EXPECT_EQ(Execute(words), 0x20FF0000u);
    EXPECT_EQ(relay.uiFunctionId, 0xACB2u);
    EXPECT_EQ((std::vector<uint32_t>{relay.record[0], relay.record[1], relay.record[2]}),
              (std::vector<uint32_t>{5, 6, 7}));

    struct Row {
        uint32_t kind;
        uint64_t pid;
        const wchar_t* path;
        uint32_t length;
        uint32_t flags;
    };
    const Row rows[] = {
        {0, 0, L"", 0, 0}, {1, 11, L"", 33, 0}, {2, 0, L"K", 22, 33}, {4, 0, L"K", 22, 33}, {5, 0, L"", 0, 0},
    };
    VESK_DataHandleWrapper items;
    items.PutInt32(0xB0008, 0xACB5);
    items.PutUInt32(0x20A38, std::size(rows));
    for (const Row& row : rows) {
        VESK_DataHandleWrapper item(0x10119);
        item.PutUInt32(0x20384, row.kind);
        item.PutUInt32(0x20A60, 11);
        item.PutWString(0x20B03, L"K");
        item.PutUInt32(0x20A38, 22);
        item.PutUInt32(0x20A94, 33);
        items.PutData(item);
    }
    EXPECT_EQ(Execute(items), 0x20FF0000u);
    EXPECT_EQ(relay.uiFunctionId, 0xACB5u);
    ASSERT_EQ(relay.vecItems.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const ProtectedItem& item = relay.vecItems[i];
        EXPECT_EQ(item.Type, rows[i].kind);
        if (rows[i].kind == 1 || rows[i].path[0] == L'\0')
            EXPECT_EQ(item.Pid, rows[i].pid) << rows[i].kind;  // no pointer where no path belongs
        EXPECT_EQ(relay.vecPaths[i], rows[i].path) << rows[i].kind;
        EXPECT_EQ(item.PathLength, rows[i].length) << rows[i].kind;
        EXPECT_EQ(item.Flags, rows[i].flags) << rows[i].kind;
    }
}

}  // namespace
