// Raw-event registration messages from other plug-ins, as the manager reads them.
#include <cstring>

#include "AdapterFixture.h"
#include "DataHandleWrapper.h"
#include "LogCapture.h"
#include "VeskFunctionIds.h"
#include "VeskMsgItems.h"

namespace {

class RegistrationMessageTest : public AdapterFixture {
protected:
    VESK_DataHandleWrapper message;

    void Fill(uint32_t eventId, uint32_t format, const void* bytes = nullptr, uint32_t size = 0)
    {
        message.PutUInt32(MSG_ITEM_EVENT_ID, eventId);
        message.PutUInt32(MSG_ITEM_REGISTRATION_FORMAT, format);
        message.PutUInt32(MSG_ITEM_MODULE_ID, 30100);
        message.PutUInt32(MSG_ITEM_INTERFACE_ID, 301001);
        if (bytes)
            message.PutBinary(MSG_ITEM_REGISTRATION_ARRAY, bytes, size);
    }

    static QXENG_EVENT_SEND_CONFIG2 Integration(uint32_t id, uint32_t size = 48)
    {
        QXENG_EVENT_SEND_CONFIG2 record{};
        record.uiSize = size;
        record.uiInfoSize = 32;
        record.info.uiId = id;
        record.info.uiVersion = 1;
        record.uiEvtPriority = 5;
        return record;
    }
};

TEST_F(RegistrationMessageTest, BareIdsTakeTheDefaultPriorityAndWithdrawWithZero)
{
    Build();
    const uint32_t ids[] = {5, 7};
    Fill(0x10002004, 1, ids, sizeof ids);
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &message), VESK_OK);
    EXPECT_EQ(Call(NOTIFY_ID_UNREGISTER_RAW_EVENTS, &message), VESK_OK);

    ASSERT_EQ(pool->registrations.size(), 2u);
    const RegistrationCall& reg = pool->registrations[0];
    EXPECT_EQ(reg.kind, "reg");
    EXPECT_EQ(reg.uiEventId, 0x10002004u);
    ASSERT_EQ(reg.records.size(), 2u);
    EXPECT_EQ(reg.records[0].uiEventType, 5u);
    EXPECT_EQ(reg.records[0].uiPriority, 0xFFFFu);
    EXPECT_EQ(reg.records[1].uiEventType, 7u);
    EXPECT_EQ(reg.handler.uiModuleId, 30100u);
    EXPECT_EQ(reg.handler.uiInterfaceId, 301001u);
    const RegistrationCall& unreg = pool->registrations[1];
    EXPECT_EQ(unreg.kind, "unreg");
    EXPECT_EQ(unreg.records[0].uiPriority, 0u);
    EXPECT_EQ(unreg.records[1].uiPriority, 0u);
}

TEST_F(RegistrationMessageTest, IntegrationRecordsCountWholeRecordsOnly)
{
    Build();
    uint8_t bytes[100] = {};
    const QXENG_EVENT_SEND_CONFIG2 records[] = {Integration(25), Integration(3)};
    std::memcpy(bytes, records, sizeof records);
    Fill(0x10002016, 2, bytes, sizeof bytes);  // 4 bytes past the second record
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &message), VESK_OK);
    ASSERT_EQ(pool->registrations.size(), 1u);
    EXPECT_EQ(pool->registrations[0].kind, "regEx");
    ASSERT_EQ(pool->registrations[0].integration.size(), 2u);
    EXPECT_EQ(pool->registrations[0].integration[1].info.uiId, 3u);
}

TEST_F(RegistrationMessageTest, OneBadIntegrationRecordRefusesTheWholeMessage)
{
    Build();
    LogCapture log(5);
    const QXENG_EVENT_SEND_CONFIG2 records[] = {Integration(25), Integration(3, 40)};
    Fill(0x10002016, 2, records, sizeof records);
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &message), VESK_E_INVALID_ARG);
    EXPECT_TRUE(pool->registrations.empty());
    EXPECT_TRUE(log.Contains(L"Invalid QXENG_EVENT_SEND_CONFIG2[0x1] size = 0x28"));
    EXPECT_TRUE(log.Contains(L"Invalid VESK_SysEventInfoEx! 0x10002016, nModuleID: 0x7594"));
}

// An array shorter than one record holds none: the count is what is refused.
TEST_F(RegistrationMessageTest, AnIntegrationArrayShorterThanOneRecordCountsNone)
{
    Build();
    LogCapture log(5);
    const QXENG_EVENT_SEND_CONFIG2 record = Integration(25);
    Fill(0x10002016, 2, &record, 47);
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &message), VESK_E_INVALID_ARG);
    EXPECT_TRUE(pool->registrations.empty());
    EXPECT_TRUE(log.Contains(L"Event count is 0"));
    EXPECT_FALSE(log.Contains(L"Input is nullptr"));
}

// Format 2 for any other event id carries type and priority records of 8 bytes;
// integration records are withdrawn as integration records.
TEST_F(RegistrationMessageTest, FormatTwoRecordsKeepTheirPrioritiesAndIntegrationIsWithdrawnAsSuch)
{
    Build();
    const VESK_SysEventInfo records[] = {{5, 0x30}, {9, 0x7}};
    Fill(0x10002004, 2, records, sizeof records);
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &message), VESK_OK);
    ASSERT_EQ(pool->registrations.size(), 1u);
    EXPECT_EQ(pool->registrations[0].kind, "reg");
    EXPECT_EQ(pool->registrations[0].uiEventId, 0x10002004u);
    ASSERT_EQ(pool->registrations[0].records.size(), 2u);
    EXPECT_EQ(pool->registrations[0].records[0].uiEventType, 5u);
    EXPECT_EQ(pool->registrations[0].records[0].uiPriority, 0x30u);
    EXPECT_EQ(pool->registrations[0].records[1].uiEventType, 9u);
    EXPECT_EQ(pool->registrations[0].records[1].uiPriority, 0x7u);

    VESK_DataHandleWrapper withdrawal;
    withdrawal.PutUInt32(MSG_ITEM_EVENT_ID, 0x10002016);
    withdrawal.PutUInt32(MSG_ITEM_REGISTRATION_FORMAT, 2);
    withdrawal.PutUInt32(MSG_ITEM_MODULE_ID, 30100);
    withdrawal.PutUInt32(MSG_ITEM_INTERFACE_ID, 301001);
    const QXENG_EVENT_SEND_CONFIG2 integration[] = {Integration(25)};
    withdrawal.PutBinary(MSG_ITEM_REGISTRATION_ARRAY, integration, sizeof integration);
    EXPECT_EQ(Call(NOTIFY_ID_UNREGISTER_RAW_EVENTS, &withdrawal), VESK_OK);
    ASSERT_EQ(pool->registrations.size(), 2u);
    EXPECT_EQ(pool->registrations[1].kind, "unregEx");
    ASSERT_EQ(pool->registrations[1].integration.size(), 1u);
    EXPECT_EQ(pool->registrations[1].integration[0].info.uiId, 25u);
    EXPECT_EQ(pool->registrations[1].handler.uiModuleId, 30100u);
}

TEST_F(RegistrationMessageTest, MessagesWithoutArrayOrWithAnotherFormat)
{
    Build();
    Fill(0x10002016, 2);  // integration id, but no records: the two default raw events
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &message), VESK_OK);
    ASSERT_EQ(pool->registrations.size(), 1u);
    EXPECT_EQ(pool->registrations[0].kind, "reg");
    ASSERT_EQ(pool->registrations[0].records.size(), 2u);
    EXPECT_EQ(pool->registrations[0].records[0].uiEventType, 0u);
    EXPECT_EQ(pool->registrations[0].records[1].uiEventType, 3u);
    EXPECT_EQ(pool->registrations[0].records[1].uiPriority, 0xFFFFu);

    VESK_DataHandleWrapper format3;
    format3.PutUInt32(MSG_ITEM_REGISTRATION_FORMAT, 3);
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &format3), VESK_E_INVALID_ARG);
    EXPECT_EQ(pool->registrations.size(), 1u);

    // A message naming nothing registers the defaults for module 0.
    VESK_DataHandleWrapper bare;
    bare.PutUInt32(MSG_ITEM_REGISTRATION_FORMAT, 1);
    EXPECT_EQ(Call(NOTIFY_ID_REGISTER_RAW_EVENTS, &bare), VESK_OK);
    EXPECT_EQ(pool->registrations[1].handler.uiModuleId, 0u);
}

TEST_F(RegistrationMessageTest, WhatIsMissingOfTheManager)
{
    struct Case {
        uint32_t layers;
        VESKSTATUS expected;
    };
    for (const Case& c : {Case{0, VESK_E_MANAGER_NOT_INITIALIZED}, Case{kImpl, VESK_E_NO_POOL_FACADE},
                          Case{kImpl | kPoolFacade, VESK_E_POOL_IMPL_MISSING}}) {
        CSystemAdapterMgr bare(VESK_OK);
        if (c.layers & kImpl) {
            auto impl = std::make_unique<CSystemAdapterMgrImpl>(&iface, &driver, HostStandin_Table(), TestCallback);
            if (c.layers & kPoolFacade) {
                auto made = std::make_unique<FakePool>(journal);
                made->bHasPool = false;
                impl->AttachPool(std::move(made));
            }
            bare.SetImpl(std::move(impl));
        }
        VESK_DataHandleWrapper ids;
        ids.PutUInt32(MSG_ITEM_REGISTRATION_FORMAT, 1);
        EXPECT_EQ(bare.RegisterEventsFromMessage(ids), c.expected) << c.layers;
        EXPECT_EQ(bare.UnregisterEventsFromMessage(ids), c.expected) << c.layers;
    }
}

TEST(ValidateEventSendConfig2, RefusesNothingAndWrongSizes)
{
    LogCapture log(5);
    EXPECT_FALSE(ValidateEventSendConfig2(nullptr, 1));
    EXPECT_TRUE(log.Contains(L"Input is nullptr"));
    QXENG_EVENT_SEND_CONFIG2 record{48, 32};
    EXPECT_FALSE(ValidateEventSendConfig2(&record, 0));
    EXPECT_TRUE(log.Contains(L"Event count is 0"));
    EXPECT_TRUE(ValidateEventSendConfig2(&record, 1));
    record.uiInfoSize = 16;
    EXPECT_FALSE(ValidateEventSendConfig2(&record, 1));
    EXPECT_TRUE(log.Contains(L"Invalid VESK_SysEventInfoEx[0] size = 0x10"));
}

}  // namespace
