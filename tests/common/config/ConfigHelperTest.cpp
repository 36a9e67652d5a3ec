/*
 * Runs the configuration helper against a fake host. The helper gathers items, each with a target
 * and a status, sends them as one batch through the host's function table and writes the answers
 * back. The fake decodes that batch, notes the defaults it carried and replies from a map of
 * functions that each test fills. The tests check what reaches the targets after good, refused,
 * missing and unconvertible answers, and that a failed exchange changes nothing. The last one
 * reads a received batch without any host.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "ConfigHelper.h"
#include "LiveHandleCheck.h"
#include "VeskModule.h"

namespace {

// A host whose configuration plug-in answers each queried id through `answers`.
struct FakeRepositoryHost;
// The host table as the helper sees it, and the way back to the fake behind it.
struct HostBridge {
    // Must stay the first member, because Self turns a pointer to the table into a pointer to the
    // bridge.
    PluginInterfaceOrganizer table{};
    FakeRepositoryHost* self = nullptr;
};
static_assert(offsetof(HostBridge, table) == 0);

// Works only for a table that sits in a HostBridge whose self pointer is set; any other table
// would be read as the wrong type.
FakeRepositoryHost& Self(PluginInterfaceOrganizer* table)
{
    return *reinterpret_cast<HostBridge*>(table)->self;
}

// Plays the host and the configuration plug-in behind it. A test fills answers before Execute and
// afterwards reads what the fake noted.
struct FakeRepositoryHost {
    HostBridge bridge;
    PluginInterfaceOrganizer* const table = &bridge.table;
    bool bHasRepository = true;
    VESKSTATUS callAnswer = VESK_OK;
    uint32_t lastFunctionId = 0;
    uint32_t lastBatchWord = 0;
    std::map<ConfigId, std::wstring> defaultsSeen;
    int releases = 0;
    // Each function fills the reply command for its id with a value, a status or both. An id that
    // is absent here is left out of the reply.
    std::map<ConfigId, std::function<void(IConfigCommand&)>> answers;
    // Only its address is used, as a non-null interface handle.
    int tag = 0;

    FakeRepositoryHost()
    {
        // Must be set before the table is used, since the callbacks find the fake through it.
        bridge.self = this;
        // The table holds plain function pointers, so the lambdas cannot capture this and go
        // through Self.
        bridge.table.pfQueryInterface = [](PluginInterfaceOrganizer* t, uint64_t key) -> HostInterfaceHandle {
            FakeRepositoryHost& self = Self(t);
            const bool wanted = key == MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER) && self.bHasRepository;
            return wanted ? &self.tag : nullptr;
        };
        // Counts each call whatever handle it is given, so a release after a failed query shows up
        // too.
        bridge.table.pfReleaseInterface = [](PluginInterfaceOrganizer* t, HostInterfaceHandle) { ++Self(t).releases; };
        bridge.table.pfCallFunc = [](PluginInterfaceOrganizer* t, HostInterfaceHandle, uint32_t id, void* in,
                                     void* out) {
            // Both untyped pointers are taken as message wrappers: the request to read and the
            // reply to fill.
            return Self(t).Answer(id, *static_cast<VESK_DataHandleWrapper*>(in),
                                  *static_cast<VESK_DataHandleWrapper*>(out));
        };
    }
    // A copy would keep a table pointer and a self pointer that lead to the original object.
    FakeRepositoryHost(const FakeRepositoryHost&) = delete;
    FakeRepositoryHost& operator=(const FakeRepositoryHost&) = delete;

    VESKSTATUS Answer(uint32_t functionId, VESK_DataHandleWrapper& in, VESK_DataHandleWrapper& out)
    {
        lastFunctionId = functionId;
        // A failing call leaves the reply message untouched and notes no defaults.
        if (Failed(callAnswer))
            return callAnswer;
        CConfigBatchCommands batch(in);
        lastBatchWord = batch.Impl()->m_uiBatchWord;
        CConfigBatchCommands reply;
        for (const auto& [id, command] : batch.Impl()->m_mapCommands) {
            // A new string for each command: one whose value cannot be read as text is still
            // noted, with an empty text.
            std::wstring text;
            command->GetValue(text);
            defaultsSeen[id] = text;
            const auto it = answers.find(id);
            if (it == answers.end())
                continue;  // unknown to the repository
            // A new command with the same kind and id, so the default that was sent cannot pass
            // for an answer.
            auto answered = std::make_shared<CConfigCommand>(command->GetCommandType(), id);
            it->second(*answered);
            reply.Impl()->AddCommand(answered);
        }
        reply.PutToMessage(out);
        return VESK_OK;
    }
};

using ConfigHelperTest = LiveHandleCheck;

constexpr ConfigId kUInt = 0x05770001;
constexpr ConfigId kBoolId = 0x05710002;
constexpr ConfigId kText = 0x05720003;
constexpr ConfigId kMissing = 0x05770004;
constexpr ConfigId kRefused = 0x05770005;
constexpr ConfigId kTooLarge = 0x05770006;
constexpr ConfigId kBoolAsUInt = 0x05710007;
constexpr ConfigId kNegative = 0x05770008;

TEST_F(ConfigHelperTest, EachQueryGetsItsAnswerOrKeepsItsDefault)
{
    FakeRepositoryHost host;
    host.answers[kUInt] = [](IConfigCommand& c) { c.SetValue(2500u); };
    host.answers[kBoolId] = [](IConfigCommand& c) { c.SetValue(true); };
    host.answers[kText] = [](IConfigCommand& c) { c.SetValue(std::wstring(L"C:\\Data;D:\\More")); };
    // Has both a value and a failing status; the item must receive the status and keep its default
    // of 12.
    host.answers[kRefused] = [](IConfigCommand& c) {
        c.SetValue(9u);
        c.SetStatus(0xE0FF0123);
    };
    // One more than the largest 32-bit number, 4294967295, so the conversion must fail and not
    // wrap to 0.
    host.answers[kTooLarge] = [](IConfigCommand& c) { c.SetValue(0x100000000ull); };
    host.answers[kBoolAsUInt] = [](IConfigCommand& c) { c.SetValue(true); };
    // Text that is a number but has no unsigned form, so the default of 14 stays.
    host.answers[kNegative] = [](IConfigCommand& c) { c.SetValue(std::wstring(L"-1")); };

    VESKSTATUS init = 0;
    ConfigHelper helper(host.table, &init);
    ASSERT_EQ(init, VESK_OK);

    // The defaults differ from one another, so an answer written to the wrong target would show.
    unsigned int number = 26, missing = 11, refused = 12, tooLarge = 13, boolAsUInt = 0, negative = 14, twice = 1;
    bool flag = false;
    std::wstring text = L"default";
    // Each status starts as not initialized, so one that Execute does not write is noticed.
    VESKSTATUS sNumber = VESK_E_NOT_INITIALIZED, sFlag = sNumber, sText = sNumber, sMissing = sNumber,
               sRefused = sNumber, sTooLarge = sNumber, sBoolAsUInt = sNumber, sNegative = sNumber, sTwice = sNumber;
    EXPECT_EQ(helper.AddConfigItemUInt32(kUInt, &number, &sNumber), VESK_OK);
    EXPECT_EQ(helper.AddConfigItemBool(kBoolId, &flag, &sFlag), VESK_OK);
    EXPECT_EQ(helper.AddConfigItemWstr(kText, &text, &sText), VESK_OK);
    EXPECT_EQ(helper.AddConfigItemUInt32(kMissing, &missing, &sMissing), VESK_OK);
    EXPECT_EQ(helper.AddConfigItemUInt32(kRefused, &refused, &sRefused), VESK_OK);
    EXPECT_EQ(helper.AddConfigItemUInt32(kTooLarge, &tooLarge, &sTooLarge), VESK_OK);
    EXPECT_EQ(helper.AddConfigItemUInt32(kBoolAsUInt, &boolAsUInt, &sBoolAsUInt), VESK_OK);
    EXPECT_EQ(helper.AddConfigItemUInt32(kNegative, &negative, &sNegative), VESK_OK);
    // A second item for an id already queried. The request carries the 26 of the first, not this
    // item's 1, but both targets receive 2500.
    EXPECT_EQ(helper.AddConfigItemUInt32(kUInt, &twice, &sTwice), VESK_OK);

    EXPECT_EQ(helper.Execute(), VESK_OK);
    EXPECT_EQ(host.lastFunctionId, CONFIG_FUNC_BATCH_REQUEST);
    EXPECT_EQ(host.lastBatchWord, CONFIG_BATCH_WORD_QUERY);
    EXPECT_EQ(host.defaultsSeen[kUInt], L"26") << "the first item of an id carries the default";
    EXPECT_EQ(host.defaultsSeen[kText], L"default");
    EXPECT_EQ(host.releases, 1);

    EXPECT_EQ(std::make_pair(sNumber, number), std::make_pair(VESK_OK, 2500u));
    EXPECT_EQ(std::make_pair(sTwice, twice), std::make_pair(VESK_OK, 2500u));
    EXPECT_EQ(std::make_pair(sFlag, flag), std::make_pair(VESK_OK, true));
    EXPECT_EQ(std::make_pair(sText, text), std::make_pair(VESK_OK, std::wstring(L"C:\\Data;D:\\More")));
    // An id missing from the reply is reported in the item's own status, while Execute as a whole
    // still succeeds.
    EXPECT_EQ(std::make_pair(sMissing, missing), std::make_pair(VESK_E_INVALID_ARG, 11u));
    EXPECT_EQ(std::make_pair(sRefused, refused), std::make_pair(0xE0FF0123u, 12u));
    EXPECT_EQ(std::make_pair(sTooLarge, tooLarge), std::make_pair(VESK_E_INVALID_ARG, 13u));
    // A true answer read as a number becomes 1.
    EXPECT_EQ(std::make_pair(sBoolAsUInt, boolAsUInt), std::make_pair(VESK_OK, 1u));
    EXPECT_EQ(std::make_pair(sNegative, negative), std::make_pair(VESK_E_INVALID_ARG, 14u));

    // The request batch stays readable: the defaults as sent.
    std::wstring sent;
    // Reads the batch that was sent, not the reply, so the text is still the default.
    EXPECT_EQ(helper.GetConfigValue(kText, sent), VESK_OK);
    EXPECT_EQ(sent, L"default");
    EXPECT_EQ(helper.GetConfigValue(0x1, sent), VESK_E_INVALID_ARG);
}

TEST_F(ConfigHelperTest, FailedExchangeWritesNoItem)
{
    // The first round offers no interface, so the query fails; in the second the interface is
    // there but the call itself fails.
    for (const bool hasRepository : {false, true}) {
        FakeRepositoryHost host;
        host.bHasRepository = hasRepository;
        host.callAnswer = 0xE0FF0777;
        // An answer is ready in both rounds, so the number staying 26 is due to the failed
        // exchange and not to an unknown id.
        host.answers[kUInt] = [](IConfigCommand& c) { c.SetValue(1u); };
        VESKSTATUS init = 0;
        ConfigHelper helper(host.table, &init);
        unsigned int number = 26;
        VESKSTATUS status = VESK_E_NOT_INITIALIZED;
        ASSERT_EQ(helper.AddConfigItemUInt32(kUInt, &number, &status), VESK_OK);
        EXPECT_EQ(helper.Execute(), hasRepository ? 0xE0FF0777u : VESK_E_INTERFACE_NOT_AVAILABLE);
        // The items' statuses are left alone as well; the failure is seen only in what Execute
        // returns.
        EXPECT_EQ(status, VESK_E_NOT_INITIALIZED);
        EXPECT_EQ(number, 26u);
        EXPECT_EQ(host.releases, 1) << "the host's release is called whatever the query gave";
    }

    VESKSTATUS init = 0;
    // Without a host the helper can still be built; it is Execute that reports the missing
    // interface.
    ConfigHelper unconnected(nullptr, &init);
    EXPECT_EQ(unconnected.Execute(), VESK_E_INTERFACE_NOT_AVAILABLE);
}

TEST_F(ConfigHelperTest, RequestFlagSelectsTheFunctionIdAndNullTargetsAreRefused)
{
    FakeRepositoryHost host;
    VESKSTATUS init = 0;
    ConfigHelper helper(host.table, &init);
    helper.SetRequestFlag(false);
    VESKSTATUS status = 0;
    unsigned int number = 0;
    // An item needs both a target and a status. A refused item also adds nothing to the batch,
    // which the empty defaults at the end confirm.
    EXPECT_EQ(helper.AddConfigItemUInt32(kUInt, nullptr, &status), VESK_E_INVALID_ARG);
    EXPECT_EQ(helper.AddConfigItemUInt32(kUInt, &number, nullptr), VESK_E_INVALID_ARG);
    // An empty batch is still sent, which lets the test see the function id.
    EXPECT_EQ(helper.Execute(), VESK_OK);
    EXPECT_EQ(host.lastFunctionId, CONFIG_FUNC_BATCH_REQUEST_ALT);
    EXPECT_TRUE(host.defaultsSeen.empty());
}

TEST_F(ConfigHelperTest, ItemOfAnotherKindReceivesOnlyItsStatus)
{
    FakeRepositoryHost host;
    host.answers[kText] = [](IConfigCommand& c) { c.SetValue(std::wstring(L"stored")); };
    host.answers[kRefused] = [](IConfigCommand& c) {
        c.SetValue(std::wstring(L"x"));
        c.SetStatus(0xE0FF0456);
    };
    VESKSTATUS init = 0;
    ConfigHelper helper(host.table, &init);
    // The command goes into the batch directly and the item is registered separately below, with
    // the same id and kind.
    ASSERT_EQ(helper.Batch()->AddCommand(2, kText, L"shortened"), VESK_OK);
    ASSERT_EQ(helper.Batch()->AddCommand(2, kRefused, L"shortened"), VESK_OK);
    std::wstring text = L"shortened", refused = L"shortened";
    VESKSTATUS sText = VESK_E_NOT_INITIALIZED, sRefused = VESK_E_NOT_INITIALIZED;
    // Kind 2 is not the query kind, so the text target must not be written.
    ASSERT_EQ(helper.AddConfigItem(kText, 2, &text, &sText), VESK_OK);
    ASSERT_EQ(helper.AddConfigItem(kRefused, 2, &refused, &sRefused), VESK_OK);

    EXPECT_EQ(helper.Execute(), VESK_OK);
    EXPECT_EQ(host.defaultsSeen[kText], L"shortened");
    // The fake answered "stored", yet the target keeps its text; only the status came over.
    EXPECT_EQ(std::make_pair(sText, text), std::make_pair(VESK_OK, std::wstring(L"shortened")));
    EXPECT_EQ(std::make_pair(sRefused, refused), std::make_pair(0xE0FF0456u, std::wstring(L"shortened")));
}

TEST_F(ConfigHelperTest, HelperOverAReceivedBatchLooksUpItsCommands)
{
    // Plays the sender: its batch is written to a message, and the helper below is built from that
    // message instead of a host.
    CConfigBatchCommands change;
    ASSERT_EQ(change.AddCommand(2, kText, L"new text"), VESK_OK);
    ASSERT_EQ(change.AddCommand(2, kBoolId, L"1"), VESK_OK);
    // Text that is no number: it travels unharmed, and only reading it as an unsigned value fails.
    ASSERT_EQ(change.AddCommand(2, kUInt, L"abc"), VESK_OK);
    VESK_DataHandleWrapper message;
    ASSERT_EQ(change.PutToMessage(message), VESK_OK);

    VESKSTATUS init = 0;
    const ConfigHelper helper(message, &init);
    ASSERT_EQ(init, VESK_OK);
    std::wstring text;
    bool flag = false;
    unsigned int number = 5;
    EXPECT_EQ(helper.GetConfigValue(kText, text), VESK_OK);
    EXPECT_EQ(text, L"new text");
    // The command was added as the text "1" and is converted to true when read.
    EXPECT_EQ(helper.GetConfigValue(kBoolId, flag), VESK_OK);
    EXPECT_TRUE(flag);
    // A failed conversion leaves the target at 5. An id that is not in the batch answers with the
    // same status.
    EXPECT_EQ(helper.GetConfigValue(kUInt, number), VESK_E_INVALID_ARG);
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(helper.GetConfigValue(kMissing, flag), VESK_E_INVALID_ARG);
}

}  // namespace
