// The interface object: its slots, its identity and the dispatcher's status word.
#include <new>

#include "AdapterFixture.h"
#include "DataHandleWrapper.h"
#include "HostRecords.h"
#include "VeskFunctionIds.h"
#include "VeskMsgItems.h"
#include "VeskModule.h"

namespace {

using DispatcherTest = AdapterFixture;

// A host built with another compiler calls CallFunc as the fifth table entry.
TEST_F(DispatcherTest, CallFuncIsTheFifthSlotOfTheTable)
{
    using SlotCallFunc = VESKSTATUS (*)(ICommonPluginInterface*, uint32_t, void*, void*);
    using SlotModuleId = uint32_t (*)(ICommonPluginInterface*);
    ICommonPluginInterface* object = &iface;
    void* const* table = *reinterpret_cast<void* const* const*>(object);
    Build();
    EXPECT_EQ(reinterpret_cast<SlotModuleId>(table[1])(object), SARVOCK_MODULE_ID);
    EXPECT_EQ(
        reinterpret_cast<SlotCallFunc>(table[COMMON_PLUGIN_INTERFACE_SLOT_CALLFUNC])(object, 0xACB6, nullptr, nullptr),
        VESK_E_UNKNOWN_FUNCTION_ID);
}

// Slot 0 is the deleting destructor a host of the other compiler calls with flag 1.
TEST_F(DispatcherTest, FirstSlotDestroysAndFreesTheObject)
{
    using SlotDelete = void* (*)(ICommonPluginInterface*, uint32_t);
    ICommonPluginInterface* object = new ISystemAdapterInterface(&driver, HostStandin_Table(), VESK_OK);
    void* const* table = *reinterpret_cast<void* const* const*>(object);
    reinterpret_cast<SlotDelete>(table[0])(object, 1);

    alignas(ISystemAdapterInterface) unsigned char storage[sizeof(ISystemAdapterInterface)];
    auto* placed = new (storage) ISystemAdapterInterface(&driver, HostStandin_Table(), VESK_OK);
    EXPECT_EQ(placed->DeletingDestructor(0), static_cast<void*>(storage));  // destroyed, not freed
}

TEST_F(DispatcherTest, IdentityOnlyOnceTheManagerIsLinked)
{
    uint32_t version[3] = {9, 9, 9};
    EXPECT_EQ(iface.GetModuleID(), 0u);
    EXPECT_EQ(iface.GetInterfaceID(), 0u);
    iface.GetModuleVersion(version);
    EXPECT_EQ(version[0], 9u);

    Build();
    EXPECT_EQ(iface.GetModuleID(), 20001u);
    EXPECT_EQ(iface.GetInterfaceID(), 200011u);
    iface.GetModuleVersion(version);
    EXPECT_EQ(version[0], 6u);
    EXPECT_EQ(version[1], 6u);
    EXPECT_EQ(version[2], 6764u);
    iface.GetModuleVersion(nullptr);
    EXPECT_FALSE(iface.LinkManager(manager.get()));  // linked once
}

// A handler that finds nothing to do returns an earlier call's result.
TEST_F(DispatcherTest, StatusWordCarriesOverWhereAHandlerDoesNothing)
{
    EXPECT_EQ(Call(0x5E26), VESK_E_UNKNOWN_FUNCTION_ID);
    EXPECT_EQ(Call(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK), VESK_E_UNKNOWN_FUNCTION_ID);  // no manager yet

    Build();
    struct Case {
        uint32_t id;
        VESKSTATUS expected;
    };
    const Case cases[] = {
        {0x2013, VESK_OK},
        {0x5E37, VESK_E_NOT_SUPPORTED},
        {0xACB2, VESK_E_NOT_SUPPORTED},  // does nothing: the word stays
        {0x21600001, VESK_OK},
        {0xACB6, VESK_E_UNKNOWN_FUNCTION_ID},
        {NOTIFY_ID_REGISTER_RAW_EVENTS, VESK_E_UNKNOWN_FUNCTION_ID},  // no input
        {NOTIFY_ID_ENABLE_EVENT_DESCRIPTION_LOG, VESK_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.id), c.expected) << std::hex << c.id;
    EXPECT_EQ(journal.Count("describe on"), 1u);

    // Thread-context calls without input return the refusal without storing it.
    EXPECT_EQ(Call(NOTIFY_ID_UPDATE_THREAD_CONTEXT), VESK_E_INVALID_ARG);
    EXPECT_EQ(Call(NOTIFY_ID_GET_THREAD_CONTEXT), VESK_E_INVALID_ARG);
    EXPECT_EQ(iface.StatusWord(), VESK_OK);
    uint32_t context[3] = {5, 2, 1000};
    EXPECT_EQ(Call(NOTIFY_ID_UPDATE_THREAD_CONTEXT, context), VESK_OK);
    EXPECT_EQ(pool->lastThreadContext[1], 2u);
    uint32_t tid = 42, out[3] = {};
    EXPECT_EQ(Call(NOTIFY_ID_GET_THREAD_CONTEXT, &tid, out), VESK_OK);
    EXPECT_EQ(out[0], 42u);
    EXPECT_EQ(out[2], 77u);
}

// Every id the table answers, as other modules send it, and neighbours that
// are not ids. A handler of a known id may do nothing, so the status word is
// made good first: only an unknown id turns it into the refusal.
TEST_F(DispatcherTest, EveryKnownIdReachesAHandlerAndItsNeighboursDoNot)
{
    Build();
    const uint32_t known[] = {
        0x100A,   0x1010,   0x1011,     0x2011,     0x2012,     0x2013,     0x2014,     0x2015,   0x21600001,
        0x2069,   0x5E25,   0x5E27,     0x5E35,     0x5E36,     0x5E3A,     0x5E3F,     0x5E40,   0x5E41,
        0x5E43,   0x5E47,   0x5E48,     0x5E49,     0x5E4B,     0x5E4C,     0x5E4D,     0xACA4,   0xACA5,
        0xACA6,   0xACA7,   0xACA8,     0xACA9,     0xACAC,     0xACAD,     0xACAE,     0xACAF,   0xACB0,
        0xACB1,   0xACB2,   0xACB4,     0xACB5,     0xACBD,     0xACBE,     0xACBF,     0xACC0,   0xACC1,
        0xACC2,   0xACC3,   0xACC4,     0x200005,   0x200006,   0x200007,   0x200008,   0x20000F, 0x210000,
        0x220000, 0x220001, 0x21800002, 0x21800003, 0x21800004, 0x21800005, 0x21800006, 0xACB3,
    };
    for (const uint32_t id : known) {
        ASSERT_EQ(Call(0x2013), VESK_OK);
        EXPECT_NE(Call(id), 0xE016000Eu) << std::hex << id;
    }
    const uint32_t unknown[] = {0x1009,   0x100B,   0x2010,   0x2016,     0x2068,     0x206A,
                                0x5E24,   0x5E4E,   0xACA3,   0xACB6,     0xACC5,     0x200004,
                                0x200009, 0x20000E, 0x220002, 0x21600000, 0x21800001, 0x21800007};
    for (const uint32_t id : unknown) {
        ASSERT_EQ(Call(0x2013), VESK_OK);
        EXPECT_EQ(Call(id), 0xE016000Eu) << std::hex << id;
    }
}

TEST_F(DispatcherTest, SystemBusyStateReply)
{
    Build();
    EXPECT_EQ(Call(NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE), VESK_E_INVALID_ARG);
    auto record = std::make_unique<CommandRecord>();
    EXPECT_EQ(Call(NOTIFY_ID_QUERY_SYSTEM_BUSY_STATE, nullptr, record.get()), VESK_OK);
    EXPECT_EQ(record->uiReplyNameId, 0x10006u);
    VESK_DataHandleWrapper reply(&record->hReply);
    uint32_t mask = 99;
    EXPECT_EQ(reply.GetUInt32At(0x2076C, &mask), VESK_OK);
    EXPECT_EQ(mask, 0u);
    int32_t replyStatus = 0;
    EXPECT_EQ(VESK_Msg_GetInt32At(reply.Handle(), 0x20708, 0, &replyStatus), VESK_OK);
    EXPECT_EQ(static_cast<VESKSTATUS>(replyStatus), 0x20FF0000u);
    VESK_Msg_DestroyDataHandle(&record->hReply);
}

// The query's items as the asking module writes and reads them; the index
// limit is 373, on both sides.
TEST_F(DispatcherTest, RawEventRegistrationQueryWritesItsAnswerEvenWhenRefused)
{
    Build();
    pool->bFound = true;
    pool->uiPriorityFound = 0x80;
    struct Case {
        uint32_t index;
        VESKSTATUS status;
        int32_t found;
        uint32_t priority;
    };
    for (const Case& c : {Case{374, 0xE0FF0007, 0, 0}, Case{373, 0xE0FF0007, 0, 0}, Case{372, 0x20FF0000, 1, 0x80},
                          Case{12, 0x20FF0000, 1, 0x80}}) {
        VESK_DataHandleWrapper query, answer;
        query.PutUInt32(0x20714, c.index);
        query.PutUInt32(0x207D1, 30001);
        query.PutUInt32(0x207D2, 300011);
        EXPECT_EQ(Call(NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION, &query, &answer), c.status) << c.index;
        int32_t found = -1;
        uint32_t priority = 0xDEAD;
        EXPECT_EQ(VESK_Msg_GetInt32At(answer.Handle(), 0x20713, 0, &found), VESK_OK);
        EXPECT_EQ(answer.GetUInt32At(0x20712, &priority), VESK_OK);
        EXPECT_EQ(found, c.found) << c.index;
        EXPECT_EQ(priority, c.priority) << c.index;
    }
    EXPECT_EQ(pool->queriedIndex, 12u);
    EXPECT_EQ(pool->queriedHandler.uiModuleId, 30001u);
    EXPECT_EQ(pool->queriedHandler.uiInterfaceId, 300011u);
}

TEST_F(DispatcherTest, ProcessIdCommandsNameWhatIsMissing)
{
    struct Case {
        uint32_t layers;
        VESKSTATUS add, remove, terminated;
    };
    const Case cases[] = {
        {0, VESK_E_NO_MANAGER_IMPL, VESK_E_NO_MANAGER_IMPL, VESK_E_NO_MANAGER_IMPL},
        {kImpl, VESK_E_NO_POOL_FACADE, VESK_E_NO_POOL_FACADE, VESK_E_NO_POOL_FACADE},
        {kImpl | kPoolFacade, VESK_E_POOL_IMPL_MISSING, VESK_E_POOL_IMPL_MISSING, VESK_E_POOL_IMPL_MISSING},
        {kAll, 0x20FF0007, 0x20FF0107, 0x20FF0207},
    };
    for (const Case& c : cases) {
        ISystemAdapterInterface fresh(&driver, HostStandin_Table(), VESK_OK);
        manager = std::make_unique<CSystemAdapterMgr>(VESK_OK);
        if (c.layers & kImpl) {
            auto impl = std::make_unique<CSystemAdapterMgrImpl>(&iface, &driver, HostStandin_Table(), TestCallback);
            if (c.layers & kPoolFacade) {
                auto made = std::make_unique<FakePool>(journal);
                made->bHasPool = (c.layers & kPool) != 0;
                fresh.SetThreadPool(made.get());
                impl->AttachPool(std::move(made));
            }
            manager->SetImpl(std::move(impl));
        }
        fresh.LinkManager(manager.get());
        uint32_t pid = 7;
        EXPECT_EQ(fresh.CallFunc(NOTIFY_ID_ADD_REGISTERED_PID, &pid, nullptr), c.add) << c.layers;
        EXPECT_EQ(fresh.CallFunc(NOTIFY_ID_REMOVE_REGISTERED_PID, &pid, nullptr), c.remove) << c.layers;
        EXPECT_EQ(fresh.CallFunc(NOTIFY_ID_PEM_PROCESS_TERMINATED, &pid, nullptr), c.terminated) << c.layers;
        manager.reset();
    }
}

TEST_F(DispatcherTest, DriverEventWithoutImplementationIsRefused)
{
    Build(0);
    EVENT_REPORT report{};
    SystemEventRecord record{1, &report};
    uint8_t queued = 0xCC;
    EXPECT_EQ(Call(NOTIFY_ID_SYSTEM_EVENT, &record, &queued), VESK_E_QUEUE_ALLOC_FAILED);
    EXPECT_EQ(queued, 0);
}

TEST_F(DispatcherTest, QueuedDriverEventLeavesTheStatusWord)
{
    Build();
    ASSERT_EQ(Call(NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK), VESK_OK);
    EXPECT_EQ(Call(0x2013), VESK_OK);
    EVENT_REPORT report{};
    report.ulEventType = 8;
    SystemEventRecord record{1, &report};
    uint8_t queued = 0;
    EXPECT_EQ(Call(NOTIFY_ID_SYSTEM_EVENT, &record, &queued), VESK_OK);
    EXPECT_EQ(queued, 1);
    ASSERT_EQ(pool->admitted.size(), 1u);
    EXPECT_EQ(pool->admitted[0].uiEventId, 0x10002004u);
}

TEST_F(DispatcherTest, RuntimeDataAndPoolStartedNeedTheirMessages)
{
    Build();
    VESK_DataHandleWrapper reply;
    EXPECT_EQ(Call(NOTIFY_ID_SERIALIZE_RUNTIME_DATA, nullptr, &reply), VESK_OK);
    uint32_t marker = 0;
    EXPECT_EQ(reply.GetUInt32At(0x101DB, &marker), VESK_OK);
    VESK_DataHandleWrapper started;
    EXPECT_EQ(Call(NOTIFY_ID_QUERY_THREAD_POOL_STARTED, nullptr, &started), VESK_OK);
    int32_t flag = 0;
    EXPECT_EQ(VESK_Msg_GetInt32At(started.Handle(), MSG_ITEM_STATUS, 0, &flag), VESK_OK);
    EXPECT_EQ(flag, 1);
}

}  // namespace
