// The configuration repository's batches: each command's message names an
// on-access action, the manager performs it and the reply becomes the value.
#include <memory>

#include "AdapterFixture.h"
#include "ConfigBatchCommands.h"
#include "DataHandleWrapper.h"
#include "PluginExports.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kFirst = 0x0B090001;
constexpr ConfigId kSecond = 0x0B090002;

class ConfigBatchHandlerTest : public AdapterFixture {
protected:
    // A command whose value asks the manager to exclude a process.
    void AddExclusion(uint32_t kind, ConfigId id, uint32_t pid)
    {
        VESK_DataHandleWrapper action;
        action.PutInt32(MSG_ITEM_CONFIG_FUNCTION_ID, NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID);
        action.PutUInt32(MSG_ITEM_CONFIG_PID, pid);
        auto command = std::make_shared<CConfigCommand>(kind, id);
        ASSERT_EQ(command->SetValue(action), VESK_OK);
        ASSERT_EQ(batch.Impl()->AddCommand(command), VESK_OK);
    }

    VESKSTATUS Send()
    {
        batch.PutToMessage(request);
        return Call(NOTIFY_ID_CONFIG_BATCH_SET, &request, &answer);
    }

    VESKSTATUS StatusOf(ConfigId id)
    {
        const CConfigBatchCommands answered(answer);
        const IConfigCommand* command = answered.FindCommand(id);
        return command ? command->GetStatus() : 0;
    }

    // The action's own status, in the reply that became the command's value.
    VESKSTATUS ReplyStatusOf(ConfigId id)
    {
        const CConfigBatchCommands answered(answer);
        const IConfigCommand* command = answered.FindCommand(id);
        VESK_DataHandleWrapper reply(nullptr);
        int32_t status = 0;
        if (command && Succeeded(command->GetValue(reply)))
            VESK_Msg_GetInt32At(reply.Handle(), MSG_ITEM_STATUS, 0, &status);
        return static_cast<VESKSTATUS>(status);
    }

    CConfigBatchCommands batch;
    VESK_DataHandleWrapper request{nullptr};
    VESK_DataHandleWrapper answer{nullptr};
};

TEST_F(ConfigBatchHandlerTest, AQueryAnswersSuccessAndAChangeSaysSo)
{
    Build();
    driver.onConfig = [](uint32_t, void*) { return 0x20FF0066u; };
    AddExclusion(CONFIG_COMMAND_KIND_QUERY, kFirst, 40);
    EXPECT_EQ(Send(), VESK_OK);
    EXPECT_EQ(StatusOf(kFirst), VESK_OK);
    EXPECT_EQ(ReplyStatusOf(kFirst), 0x20FF0066u);
    EXPECT_EQ(journal.Count("config " + std::to_string(DRIVER_CONFIG_ADD_EXCLUDED_PID)), 1u);

    CConfigBatchCommands changed;
    auto action = std::make_shared<CConfigCommand>(1, kFirst);
    VESK_DataHandleWrapper message;
    action->SetValue(message);
    changed.Impl()->AddCommand(action);
    changed.PutToMessage(request);
    EXPECT_EQ(Call(NOTIFY_ID_CONFIG_BATCH_GET, &request, &answer), VESK_S_CONFIG_BATCH_CHANGED);
}

TEST_F(ConfigBatchHandlerTest, RefusedKindsFailAloneAndTheRestIsHandled)
{
    Build();
    AddExclusion(3, kFirst, 41);
    AddExclusion(CONFIG_COMMAND_KIND_QUERY, kSecond, 42);
    EXPECT_EQ(Send(), VESK_OK);
    EXPECT_EQ(StatusOf(kFirst), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(StatusOf(kSecond), VESK_OK);
    EXPECT_EQ(journal.Count("config " + std::to_string(DRIVER_CONFIG_ADD_EXCLUDED_PID)), 1u);
}

TEST_F(ConfigBatchHandlerTest, AnEmptyBatchIsWrittenBack)
{
    Build();
    EXPECT_EQ(Send(), VESK_OK);
    uint32_t nameId = 0;
    EXPECT_EQ(VESK_Msg_GetNameID(answer.Handle(), &nameId), VESK_OK);
    EXPECT_EQ(nameId, CONFIG_ITEM_BATCH);
}

TEST_F(ConfigBatchHandlerTest, MissingMessagesOrManagerExecuteNothing)
{
    AddExclusion(1, kFirst, 43);
    batch.PutToMessage(request);
    for (const uint32_t id : {NOTIFY_ID_CONFIG_BATCH_GET, NOTIFY_ID_CONFIG_BATCH_SET}) {
        EXPECT_EQ(Call(id, nullptr, &answer), VESK_E_INVALID_ARG);
        EXPECT_EQ(Call(id, &request, nullptr), VESK_E_INVALID_ARG);
        EXPECT_EQ(Call(id, nullptr, nullptr), VESK_E_INVALID_ARG);
    }
    EXPECT_EQ(answer.Handle().ullOpaque[0], 0u);

    // A batch before the manager is linked: each command fails, nothing reaches the driver.
    EXPECT_EQ(Send(), VESK_OK);
    EXPECT_EQ(StatusOf(kFirst), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(journal.Count("config " + std::to_string(DRIVER_CONFIG_ADD_EXCLUDED_PID)), 0u);
}

TEST_F(ConfigBatchHandlerTest, HandlerRegistrationGoesToTheConfigurationService)
{
    const uint64_t service = MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER);
    EXPECT_EQ(iface.RegisterConfigHandler(), VESK_OK);
    EXPECT_EQ(iface.UnregisterConfigHandler(), VESK_OK);
    EXPECT_EQ(HostStandin_CallCount(service, NOTIFY_ID_REGISTER_CONFIG_HANDLER), 1u);
    EXPECT_EQ(HostStandin_CallCount(service, NOTIFY_ID_UNREGISTER_CONFIG_HANDLER), 1u);
    HostStandin_SetAvailable(service, 0);
    EXPECT_EQ(iface.RegisterConfigHandler(), VESK_E_INTERFACE_NOT_AVAILABLE);
    EXPECT_EQ(HostStandin_CallCount(service, NOTIFY_ID_REGISTER_CONFIG_HANDLER), 1u);
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
}

}  // namespace
