// The dispatcher's pass-through commands: the records they build for the
// driver helper, their checks, and what a refused protected-item list leaves.
#include <vector>

#include "AdapterFixture.h"
#include "DataHandleWrapper.h"
#include "LogCapture.h"
#include "VeskFunctionIds.h"

namespace {

using PassThroughTest = AdapterFixture;

void* PidAsInput(uintptr_t pid)
{
    return reinterpret_cast<void*>(pid);
}

TEST_F(PassThroughTest, ExclusionByPidWithTypesSendsTheTypeFlagWord)
{
    Build();
    struct Case {
        uint32_t uiMask;
        uint32_t uiSent;
    };
    for (const Case c : {Case{0xF, 0x80000000}, Case{0x7, 0x7}, Case{0x1F, 0xF}}) {
        ProcessExclusionTypesRecord sent{};
        driver.onConfig = [&](uint32_t id, void* data) {
            EXPECT_EQ(id, DRIVER_CONFIG_ADD_EXCLUDED_PID_TYPES);
            sent = *static_cast<const ProcessExclusionTypesRecord*>(data);
            return 0x20FF0077u;
        };
        uint32_t mask = c.uiMask;
        EXPECT_EQ(Call(NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID_EX, PidAsInput(4242), &mask), 0x20FF0077u);
        EXPECT_EQ(sent.ullProcessId, 4242u);
        EXPECT_EQ(sent.uiEventTypes, c.uiSent) << c.uiMask;
        EXPECT_EQ(sent.uiReserved, 0u);
    }
}

TEST_F(PassThroughTest, ExclusionChecksLeaveOrSetTheStatusWord)
{
    LogCapture log;
    uint32_t mask = 0xF;
    // Without a manager the typed exclusion says so; the plain one does nothing.
    EXPECT_EQ(Call(NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID_EX, PidAsInput(1), &mask), 0xE0FF000Fu);
    EXPECT_TRUE(log.Contains(L"m_pImpl is NULL"));
    EXPECT_EQ(Call(NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID, PidAsInput(1)), 0xE0FF000Fu);

    Build();
    EXPECT_EQ(Call(NOTIFY_ID_ACCEPTED_2013), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID_EX, PidAsInput(1), nullptr), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID, nullptr), VESK_OK);  // pid 0 is no pid
    EXPECT_EQ(journal.Count("config " + std::to_string(DRIVER_CONFIG_ADD_EXCLUDED_PID)), 0u);

    ProcessExclusionRecord sent{};
    driver.onConfig = [&](uint32_t, void* data) {
        sent = *static_cast<const ProcessExclusionRecord*>(data);
        return VESK_OK;
    };
    EXPECT_EQ(Call(NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID, PidAsInput(0x1234)), VESK_OK);
    EXPECT_EQ(sent.ullProcessId, 0x1234u);
    EXPECT_EQ(journal.Count("config " + std::to_string(DRIVER_CONFIG_REMOVE_EXCLUDED_PID)), 1u);
}

// A list of items with their paths, laid out as the helper library reads it.
struct ItemList {
    explicit ItemList(std::vector<ProtectedItem> items) : storage(ProtectedItemListSize(items.size()) / 8 + 1)
    {
        auto* list = Get();
        list->Count = static_cast<uint32_t>(items.size());
        ProtectedItem* out = list->Items;
        for (size_t i = 0; i < items.size(); ++i)
            out[i] = items[i];
    }
    ProtectedItemList* Get() { return reinterpret_cast<ProtectedItemList*>(storage.data()); }
    std::vector<uint64_t> storage;
};

ProtectedItem PathItem(uint32_t type, const wchar_t* path)
{
    ProtectedItem item{};
    item.Type = type;
    item.pwszPath = path;
    return item;
}

ProtectedItem PidItem(uint64_t pid)
{
    ProtectedItem item{};
    item.Type = PROTECTED_ITEM_PID;
    item.Pid = pid;
    return item;
}

TEST_F(PassThroughTest, ProtectedItemsReachThePoolOnlyWhenTheDriverTookThem)
{
    Build();
    ItemList list({PidItem(7), PathItem(PROTECTED_ITEM_IMAGE_PATH, L"C:\\A\\*.exe"),
                   PathItem(PROTECTED_ITEM_IMAGE_PATH, L"C:\\B\\b.exe")});
    driver.answer = VESK_OK;
    EXPECT_EQ(Call(NOTIFY_ID_ADD_PROTECTED_ITEMS, list.Get()), VESK_OK);
    EXPECT_EQ(pool->protectedPaths, (std::vector<std::wstring>{L"C:\\A\\*.exe", L"C:\\B\\b.exe"}));
    EXPECT_TRUE(journal.InOrder("add items", "add patterns"));

    pool->protectedPaths.clear();
    EXPECT_EQ(Call(NOTIFY_ID_REMOVE_PROTECTED_ITEMS, list.Get()), VESK_OK);
    EXPECT_TRUE(journal.InOrder("remove items", "remove patterns"));
    EXPECT_EQ(pool->protectedPaths.size(), 2u);

    // Refused by the item check: neither the patterns nor the protection change.
    for (const VESKSTATUS refusal : {VESK_E_INVALID_ARG, VESK_E_PROTECTED_ITEM_IS_DEFAULT}) {
        journal.entries.clear();
        driver.answer = refusal;
        EXPECT_EQ(Call(NOTIFY_ID_ADD_PROTECTED_ITEMS, list.Get()), refusal);
        EXPECT_EQ(Call(NOTIFY_ID_REMOVE_PROTECTED_ITEMS, list.Get()), refusal);
        EXPECT_EQ(journal.Count("add patterns") + journal.Count("remove patterns"), 0u);
    }
}

TEST_F(PassThroughTest, ProtectedItemsWithoutAPathAreNeverRead)
{
    Build();
    ItemList list({PathItem(PROTECTED_ITEM_IMAGE_PATH, nullptr), PathItem(PROTECTED_ITEM_IMAGE_PATH, L""),
                   PathItem(PROTECTED_ITEM_FILE_PATH, L"C:\\file.txt"),
                   PathItem(PROTECTED_ITEM_IMAGE_PATH, L"C:\\kept.exe")});
    driver.answer = VESK_OK;  // whatever the helper answered
    EXPECT_EQ(Call(NOTIFY_ID_ADD_PROTECTED_ITEMS, list.Get()), VESK_OK);
    EXPECT_EQ(pool->protectedPaths, std::vector<std::wstring>{L"C:\\kept.exe"});
}

TEST_F(PassThroughTest, DriverDataRecordsAndTheirChecks)
{
    LogCapture log;
    Build();
    EXPECT_EQ(Call(NOTIFY_ID_ACCEPTED_2013), VESK_OK);
    struct Missing {
        uint32_t uiId;
        const wchar_t* pwszLine;
    };
    BackupReadFileOutParam backupOut{};
    for (const Missing m :
         {Missing{NOTIFY_ID_BACKUP_READ_FILE, L"Invalid BackupReadFile parameter!"},
          Missing{NOTIFY_ID_GET_PROCESS_FORENSIC_DATA, L"Invalid GetProcessForensicData parameter!"},
          Missing{NOTIFY_ID_ADC_SET_EXT_INCLUSION, L"Invalid AdcSetExtInclusion parameter!"},
          Missing{NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION, L"Invalid FileCSISetPidInclusion parameter!"}}) {
        EXPECT_EQ(Call(m.uiId, nullptr, &backupOut), VESK_E_INVALID_ARG) << std::hex << m.uiId;
        EXPECT_TRUE(log.Contains(m.pwszLine));
        EXPECT_EQ(iface.StatusWord(), VESK_OK);  // not stored
    }
    for (const uint32_t id :
         {CMD_COPY_RCM_DATA, CMD_COPY_RCM_DATA_ALT, CMD_CHECK_NON_SHARED_PATH, NOTIFY_ID_SET_DRIVER_DATA_ACC4}) {
        EXPECT_EQ(Call(id), VESK_E_INVALID_ARG) << std::hex << id;
        EXPECT_EQ(iface.StatusWord(), VESK_OK);
    }

    driver.answer = 0x20FF0099;
    ExtInclusionRequest ext{0x11, 0, 0xAABBCCDD00112233ull, 0x44, 0};
    EXPECT_EQ(Call(NOTIFY_ID_ADC_SET_EXT_INCLUSION, &ext), 0x20FF0099u);
    EXPECT_EQ(driver.lastWords[0], 0xAABBCCDD00112233ull);
    EXPECT_EQ(driver.lastWords[1], (0x44ull << 32) | 0x11);

    PidInclusionRequest pid{0x5, 0x777};
    EXPECT_EQ(Call(NOTIFY_ID_FILE_CSI_SET_PID_INCLUSION, &pid), 0x20FF0099u);
    EXPECT_NE(driver.lastIn, &pid.uiPid);  // the helper gets a copy
    EXPECT_EQ(driver.lastWords[0], 0x777u);
    EXPECT_EQ(driver.lastWords[1], 0x5u);

    uint8_t notShared = 0xEE;
    EXPECT_EQ(Call(CMD_CHECK_NON_SHARED_PATH, const_cast<wchar_t*>(L"C:\\x"), &notShared), 0x20FF0099u);
    EXPECT_EQ(notShared, 0);

    EXPECT_EQ(Call(CMD_EXECUTE_DRIVER_COMMAND), VESK_E_INVALID_ARG);
    EXPECT_TRUE(log.Contains(L"Input buffer is empty for command!"));
    EXPECT_EQ(iface.StatusWord(), VESK_E_INVALID_ARG);  // this one is stored
}

TEST_F(PassThroughTest, ReplyAndFunctionInterfaceAnswerInTheirOwnTerms)
{
    Build();
    EventReportReply reply{reinterpret_cast<EVENT_REPORT*>(0x1000), 3, 0};
    uint8_t replied = 0xEE;
    driver.answer = VESK_E_HELPER_CALL_FAILED;  // missing or de-initialised
    EXPECT_EQ(Call(NOTIFY_ID_REPLY_EVENT_REPORT, &reply, &replied), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(replied, 0);
    driver.answer = 0x20FF0001;
    EXPECT_EQ(Call(NOTIFY_ID_REPLY_EVENT_REPORT, &reply, &replied), VESK_OK);
    EXPECT_EQ(replied, 1);
    EXPECT_EQ(driver.lastWords[0], 3u);

    FuncInterfaceQuery query{1, 2};
    driver.answer = 0xE0FF0044;
    EXPECT_EQ(Call(NOTIFY_ID_QUERY_FUNC_INTERFACE, &query), VESK_E_HELPER_CALL_FAILED);
    EXPECT_EQ(driver.lastWords[1], 2u);
}

TEST_F(PassThroughTest, ExclusionLimitReadsItsRequestItem)
{
    Build();
    CommandRecord record{};
    VESK_DataHandleWrapper request;
    request.PutUInt32(MSG_ITEM_PROCESS_EXCLUSION_LIMIT, 300);
    VESK_Msg_ShareDataHandle(request.Handle(), &record.hRequest);
    EXPECT_EQ(Call(CMD_SET_PROCESS_EXCLUSION_LIMIT, &record), VESK_OK);
    EXPECT_EQ(driver.lastWords[0], 300u);
    VESK_Msg_DestroyDataHandle(&record.hRequest);
}

}  // namespace
