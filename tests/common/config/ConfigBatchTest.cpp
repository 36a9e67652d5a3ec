/*
 * Checks single configuration commands and batches of them, both in memory and through messages.
 * The command tests drive values, status and dispatch to a recording handler. The batch tests
 * write a batch to a message and read it back through a second batch, or build a raw message item
 * by item to show what the reader makes of long texts, missing items and unknown types. Targets
 * are often preset, so that a refused read can be seen to leave them alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigBatchCommands.h"
#include "LiveHandleCheck.h"

namespace {

using ConfigCommandTest = LiveHandleCheck;
using ConfigBatchTest = LiveHandleCheck;

// Records which operation ran and answers with a fixed status.
class RecordingHandler final : public IConfigCommandHandler {
public:
    // Each number is the command kind expected to lead to the method, so the kind loop below can
    // compare the calls with the kind itself.
    VESKSTATUS OnKind1(IConfigCommand* c) noexcept override { return Record(1, c); }
    VESKSTATUS OnKind2(IConfigCommand* c) noexcept override { return Record(2, c); }
    VESKSTATUS OnKind3(IConfigCommand* c) noexcept override { return Record(3, c); }
    VESKSTATUS OnQuery(IConfigCommand* c) noexcept override { return Record(4, c); }
    VESKSTATUS OnKind5(IConfigCommand* c) noexcept override { return Record(5, c); }
    VESKSTATUS OnKind6(IConfigCommand* c) noexcept override { return Record(6, c); }

    std::vector<int> calls;
    // A distinctive value, which shows that Execute hands back the handler's own answer.
    VESKSTATUS answer = 0x20FF0042;

private:
    VESKSTATUS Record(int kind, IConfigCommand*)
    {
        calls.push_back(kind);
        return answer;
    }
};

// Reads the ids straight from the message in stored order, without the batch reader, so that a
// test sees what was really written.
std::vector<ConfigId> CommandIdsInMessage(const VESK_DataHandleWrapper& message)
{
    std::vector<ConfigId> ids;
    uint32_t count = 0;
    VESK_Msg_GetSizeOf(message.Handle(), CONFIG_ITEM_COMMAND, &count);
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh handle for each round; the index counts only among items with the command's
        // name.
        VESK_DataHandleWrapper item;
        VESK_Msg_GetDataAt(message.Handle(), CONFIG_ITEM_COMMAND, i, &item.Handle());
        // Stays 0 when the command has no readable id. The test of a command that cannot be
        // written relies on this.
        ConfigId id = 0;
        item.GetUInt32At(CONFIG_ITEM_CONFIG_ID, &id);
        ids.push_back(id);
    }
    return ids;
}

TEST_F(ConfigCommandTest, CommandWithoutValueAnswersZeroTypeAndInvalidArgument)
{
    CConfigCommand command(CONFIG_COMMAND_KIND_QUERY, 0x05710008);
    EXPECT_EQ(command.GetValueType(), 0u);
    std::wstring text = L"kept";
    EXPECT_EQ(command.GetValue(text), VESK_E_INVALID_ARG);
    EXPECT_EQ(text, L"kept");
    VESK_DataHandleWrapper message;
    EXPECT_EQ(command.PutToMessage(message), VESK_E_INVALID_ARG);
    RecordingHandler handler;
    EXPECT_EQ(command.Execute(&handler), VESK_E_INVALID_ARG);
    // The refusal is returned only; it is not kept as the command's status.
    EXPECT_EQ(command.GetStatus(), VESK_OK);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(ConfigCommandTest, ExecuteRunsTheOperationOfTheKindAndKeepsItsAnswer)
{
    // Kinds 0 and 7 lie just outside the known range of 1 to 6 and must reach no operation.
    for (uint32_t kind = 0; kind <= 7; ++kind) {
        CConfigCommand command(kind, 0x05710008);
        ASSERT_EQ(command.SetValue(1u), VESK_OK);
        RecordingHandler handler;
        // A missing handler is refused, and the same command can still be executed afterwards.
        EXPECT_EQ(command.Execute(nullptr), VESK_E_INVALID_ARG);
        const bool known = kind >= 1 && kind <= 6;
        // An unknown kind gives an error that, unlike the refusal for a missing value, is also
        // kept as the command's status.
        const VESKSTATUS expected = known ? handler.answer : VESK_E_NOT_INITIALIZED;
        EXPECT_EQ(command.Execute(&handler), expected) << kind;
        EXPECT_EQ(command.GetStatus(), expected) << kind;
        EXPECT_EQ(handler.calls, known ? std::vector<int>{static_cast<int>(kind)} : std::vector<int>{}) << kind;
    }
}

TEST_F(ConfigCommandTest, NegativeStatusWithholdsTheValueAndSettersFollowTheValuesClass)
{
    CConfigCommand command(CONFIG_COMMAND_KIND_QUERY, 0x05710008);
    // The first setter fixes the type of the value. The number 42 set next is held as text and
    // converted back when it is read as a number.
    ASSERT_EQ(command.SetValue(std::wstring(L"300")), VESK_OK);
    EXPECT_EQ(command.GetValueType(), static_cast<uint32_t>(CONFIG_TYPE_WSTR));
    // A second setter converts into the existing text value.
    ASSERT_EQ(command.SetValue(42u), VESK_OK);
    EXPECT_EQ(command.GetValueType(), static_cast<uint32_t>(CONFIG_TYPE_WSTR));
    unsigned int number = 0;
    ASSERT_EQ(command.GetValue(number), VESK_OK);
    EXPECT_EQ(number, 42u);

    // With this status the getter answers the status itself in place of the value, and the 7 set
    // below must survive.
    command.SetStatus(0xE0FF1234);
    number = 7;
    EXPECT_EQ(command.GetValue(number), 0xE0FF1234u);
    EXPECT_EQ(number, 7u);
}

TEST_F(ConfigBatchTest, CommandsAreWrittenInIdOrderAndTheFirstOfAnIdStays)
{
    CConfigBatchCommands batch;
    // Added in the order A, 8, 9 of the last digit; the message must list them as 8, 9, A.
    EXPECT_EQ(batch.AddCommand(4, 0x0577000A, L"a"), VESK_OK);
    EXPECT_EQ(batch.AddCommand(4, 0x05710008, L"b"), VESK_OK);
    EXPECT_EQ(batch.AddCommand(4, 0x05720009, L"c"), VESK_OK);
    // Adding an id that is already there succeeds but changes nothing: kind 4 and the text "b"
    // stay, kind 1 and "second" are dropped.
    EXPECT_EQ(batch.AddCommand(1, 0x05710008, L"second"), VESK_OK);

    VESK_DataHandleWrapper message;
    ASSERT_EQ(batch.PutToMessage(message), VESK_OK);
    uint32_t nameId = 0;
    VESK_Msg_GetNameID(message.Handle(), &nameId);
    EXPECT_EQ(nameId, CONFIG_ITEM_BATCH);
    EXPECT_EQ(CommandIdsInMessage(message), (std::vector<ConfigId>{0x05710008, 0x05720009, 0x0577000A}));

    const CConfigBatchCommands read(message);
    const IConfigCommand* kept = read.FindCommand(0x05710008);
    ASSERT_NE(kept, nullptr);
    std::wstring text;
    EXPECT_EQ(kept->GetValue(text), VESK_OK);
    EXPECT_EQ(text, L"b");
    EXPECT_EQ(kept->GetCommandType(), 4u);
    EXPECT_EQ(kept->GetStatus(), VESK_OK);
}

TEST_F(ConfigBatchTest, ContextSurvivesAMessageCutToTheRoomOfItsFields)
{
    CConfigBatchCommands batch;
    // A reference into the batch, so assigning the received context further down fills the batch
    // that is written afterwards.
    ConfigBatchContext& context = batch.Impl()->m_context;
    // Differs from the 9 in the hand-built message, to show that copying the context does not
    // carry the batch word along.
    batch.Impl()->m_uiBatchWord = 2;
    const std::string textA(50, 'a');
    const std::wstring textD(200, L'd');
    VESK_DataHandleWrapper message;
    {
        // A sender whose texts are longer than the fields: built by hand.
        VESK_DataHandleWrapper ctx(CONFIG_ITEM_BATCH_CONTEXT);
        ctx.PutString(CONFIG_CTX_TEXT_A, textA);
        VESK_DataHandleWrapper detail(CONFIG_CTX_DETAIL);
        detail.PutString(CONFIG_CTX_TEXT_B, "bee");
        // Exactly as long as the 36 characters that text A is cut to, so it must come through
        // whole.
        detail.PutString(CONFIG_CTX_TEXT_C, std::string(36, 'c'));
        // The message nests numbers in inner and inner in detail, while the receiving structure
        // holds their fields side by side in its detail member.
        VESK_DataHandleWrapper inner(CONFIG_CTX_INNER);
        inner.PutUInt32(CONFIG_CTX_NUMBER_E, 5);
        inner.PutWString(CONFIG_CTX_TEXT_D, textD);
        VESK_DataHandleWrapper numbers(CONFIG_CTX_NUMBERS);
        numbers.PutUInt32(CONFIG_CTX_NUMBER_F, 6);
        numbers.PutUInt32(CONFIG_CTX_NUMBER_G, 7);
        numbers.PutUInt32(CONFIG_CTX_NUMBER_H, 8);
        inner.PutData(numbers);
        detail.PutData(inner);
        ctx.PutData(detail);
        VESK_DataHandleWrapper raw(CONFIG_ITEM_BATCH);
        raw.PutUInt32(CONFIG_ITEM_BATCH_WORD, 9);
        raw.PutData(ctx);
        const CConfigBatchCommands received(raw);
        ASSERT_NE(received.Impl(), nullptr);
        // Copies the structure out of the received batch, which ends with this block.
        context = received.Impl()->m_context;
        EXPECT_EQ(received.Impl()->m_uiBatchWord, 9u);
    }
    // 50 characters are cut to 36 and 200 to 127. Element 127 of the wide field must be the
    // terminator.
    EXPECT_EQ(std::string(context.szTextA), textA.substr(0, 36));
    EXPECT_EQ(std::wstring(context.detail.wszTextD), textD.substr(0, 127));
    EXPECT_EQ(context.detail.wszTextD[127], 0);

    // What was received is written back unchanged.
    ASSERT_EQ(batch.PutToMessage(message), VESK_OK);
    // Goes through a message once more: the texts already cut must not get shorter on the second
    // pass.
    const CConfigBatchCommands echoed(message);
    const ConfigBatchContext& back = echoed.Impl()->m_context;
    EXPECT_EQ(echoed.Impl()->m_uiBatchWord, 2u);
    EXPECT_EQ(std::string(back.szTextA), textA.substr(0, 36));
    EXPECT_EQ(std::string(back.detail.szTextB), "bee");
    EXPECT_EQ(std::string(back.detail.szTextC), std::string(36, 'c'));
    EXPECT_EQ(std::wstring(back.detail.wszTextD), textD.substr(0, 127));
    EXPECT_EQ(back.detail.uiNumberE, 5u);
    EXPECT_EQ(back.detail.uiNumberF, 6u);
    EXPECT_EQ(back.detail.uiNumberG, 7u);
    EXPECT_EQ(back.detail.uiNumberH, 8u);
}

TEST_F(ConfigBatchTest, MalformedCommandsAreReadAsFarAsTheyGo)
{
    VESK_DataHandleWrapper raw(CONFIG_ITEM_BATCH);
    // Stores the number 77 each time, so a command read without a value lost it because of its
    // type code and not for want of data.
    auto addCommand = [&](ConfigId id, int32_t typeCode, bool withStatus) {
        VESK_DataHandleWrapper item(CONFIG_ITEM_COMMAND);
        item.PutInt32(CONFIG_ITEM_KIND, 4);
        item.PutUInt32(CONFIG_ITEM_CONFIG_ID, id);
        if (withStatus)
            item.PutInt32(CONFIG_ITEM_STATUS, static_cast<int32_t>(VESK_OK));
        item.PutInt32(CONFIG_ITEM_VALUE_TYPE, typeCode);
        // The same name id serves for the storage handle and for the number inside it.
        VESK_DataHandleWrapper storage(CONFIG_ITEM_VALUE);
        storage.PutUInt32(CONFIG_ITEM_VALUE, 77);
        item.PutData(storage);
        raw.PutData(item);
    };
    // The type codes 0 and 12 give no value, but the commands themselves stay in the batch.
    addCommand(0x100, 0, true);
    addCommand(0x200, 12, true);
    addCommand(0x300, CONFIG_TYPE_UINT32, false);
    addCommand(0x400, CONFIG_TYPE_UINT32, true);
    raw.PutUInt32(CONFIG_ITEM_COMMAND, 5);                     // not a command handle: skipped
    raw.PutData(VESK_DataHandleWrapper(CONFIG_ITEM_COMMAND));  // an empty command: id 0, no value

    const CConfigBatchCommands batch(raw);
    ASSERT_NE(batch.Impl(), nullptr);
    // Six items went in; the plain number is dropped, leaving 0x100, 0x200, 0x300, 0x400 and the
    // empty command under id 0.
    EXPECT_EQ(batch.Impl()->m_mapCommands.size(), 5u);
    unsigned int value = 1;
    for (ConfigId id : {0x100u, 0x200u, 0x0u}) {
        const IConfigCommand* command = batch.FindCommand(id);
        ASSERT_NE(command, nullptr) << id;
        EXPECT_EQ(command->GetValueType(), 0u) << id;
        EXPECT_EQ(command->GetValue(value), VESK_E_INVALID_ARG) << id;
    }
    // Without its status item a command counts as not answered.
    EXPECT_EQ(batch.FindCommand(0x300)->GetStatus(), VESK_E_NOT_INITIALIZED);
    // The value is present, but the getter answers the missing status first.
    EXPECT_EQ(batch.FindCommand(0x300)->GetValue(value), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(batch.FindCommand(0x400)->GetValue(value), VESK_OK);
    EXPECT_EQ(value, 77u);

    // A message that is not a batch at all gives an empty batch.
    const CConfigBatchCommands empty(VESK_DataHandleWrapper(0x1234));
    // A message with another name still gives a usable object, with no commands and a batch word
    // of 0.
    ASSERT_NE(empty.Impl(), nullptr);
    EXPECT_TRUE(empty.Impl()->m_mapCommands.empty());
    EXPECT_EQ(empty.Impl()->m_uiBatchWord, 0u);
}

TEST_F(ConfigBatchTest, CommandThatCannotBeWrittenFailsTheBatchButKeepsItsPlace)
{
    CConfigBatchCommands batch;
    // Added through the implementation object, because the call that takes a text would give the
    // command a value.
    ASSERT_EQ(batch.Impl()->AddCommand(std::make_shared<CConfigCommand>(4, 0x20)), VESK_OK);
    ASSERT_EQ(batch.AddCommand(4, 0x10, L"x"), VESK_OK);
    EXPECT_EQ(batch.Impl()->AddCommand(nullptr), VESK_E_INVALID_ARG);

    VESK_DataHandleWrapper message;
    // One bad command makes the whole call fail, yet the message is still filled.
    EXPECT_EQ(batch.PutToMessage(message), VESK_E_INVALID_ARG);
    uint32_t count = 0;
    VESK_Msg_GetSizeOf(message.Handle(), CONFIG_ITEM_COMMAND, &count);
    EXPECT_EQ(count, 2u);
    // The command 0x20 comes second by id. Its item is in the message but carries no readable id,
    // hence the 0.
    EXPECT_EQ(CommandIdsInMessage(message), (std::vector<ConfigId>{0x10, 0}));
}

}  // namespace
