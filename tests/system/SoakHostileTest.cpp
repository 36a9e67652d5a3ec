// Hostile input: mutated integration payloads in reports flush against a guard
// page, registration messages through the exports, configuration batches,
// driver-status documents and encrypted configuration files. Nothing may
// crash, hang or let an exception reach a boundary; where a reader writes
// what it read, the writing must read back the same.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "BLPManager.h"
#include "BlpJson.h"
#include "ConfigBatchCommands.h"
#include "DataHandleWrapper.h"
#include "DebugLogStandin.h"
#include "DemoScenario.h"
#include "EventRegistration.h"
#include "IntegrationEvent_generated.h"
#include "MsgBufferStandin.h"
#include "SoakMutator.h"
#include "SoakSupport.h"
#include "SysConfigFile.h"
#include "SysConfigFixture.h"
#include "SysConfigManager.h"
#include "SystemFixture.h"
#include "VeskConfig.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

namespace fb = Sarvock::Integration;

constexpr uint64_t kCiInputs = 6000;
constexpr uint32_t kWaitMs = 30000;
constexpr uint32_t kBatchWindow = 32;  // reports in flight before a sender waits
// The driver keeps the address range of every guarded report reserved, so
// that a late touch faults; a restart of both gives the ranges back.
constexpr uint64_t kGuardedPerStart = 20000;

// Shares of the input count, in percent.
constexpr uint64_t kPayloadShare = 40;
constexpr uint64_t kRegistrationShare = 30;
constexpr uint64_t kBatchShare = 20;
constexpr uint64_t kStatusShare = 8;
constexpr uint64_t kFileShare = 2;  // file writes dominate the cost of these
// The shares are written by hand, so raising one means lowering another: 40 + 30 + 20 + 8 + 2.
// With a count of 6000 they give 2400 payloads, 1800 registrations, 1200 batches, 480 status
// documents and 120 files.
static_assert(kPayloadShare + kRegistrationShare + kBatchShare + kStatusShare + kFileShare == 100);

// Multiplies before it divides so that small counts keep their share: 50 inputs at 8 percent give
// 400 / 100 = 4, where dividing first would give 0. The result is rounded down.
constexpr uint64_t Share(uint64_t count, uint64_t percent)
{
    return count * percent / 100;
}

// Counts the lines the exception boundary writes when it catches something,
// and the payloads the description log could read.
class EscapedExceptions {
public:
    // The object's own address is the observer's context. The destructor therefore has to clear
    // the observer while the counters still exist, and copying is deleted because a copy would
    // clear the original's registration.
    EscapedExceptions() { LogStandin_SetObserver(&Observe, this); }
    ~EscapedExceptions() { LogStandin_SetObserver(nullptr, nullptr); }
    EscapedExceptions(const EscapedExceptions&) = delete;
    EscapedExceptions& operator=(const EscapedExceptions&) = delete;
    uint64_t Count() const { return m_count.load(); }
    uint64_t PayloadsDescribed() const { return m_described.load(); }

private:
    // Log lines can come from several threads at once, hence the atomic counters. A line without
    // text is passed over, and a line that reports a caught exception is not also counted as a
    // described payload.
    static void Observe(void* context, const wchar_t*, uint32_t, const wchar_t*, uint32_t, const wchar_t* text,
                        uint32_t)
    {
        auto* self = static_cast<EscapedExceptions*>(context);
        if (text && wcsstr(text, L"Exception caught in"))
            self->m_count.fetch_add(1);
        else if (text && wcsstr(text, L"VESK_EVENT_ID_INTEGRATION, "))
            self->m_described.fetch_add(1);
    }
    std::atomic<uint64_t> m_count{0};
    std::atomic<uint64_t> m_described{0};
};

// ---- Integration payloads ----------------------------------------------------

std::vector<uint16_t> Utf16(const wchar_t* text)
{
    // Copies the code units without the terminating zero; the vector's own length carries the
    // size. On Windows each wchar_t is one UTF-16 unit, so nothing is lost in the conversion.
    return {text, text + wcslen(text)};
}

// A valid payload of each kind the plug-in reads.
std::vector<uint8_t> IntegrationSeed(uint32_t kind)
{
    // FlatBuffers does not allow a vector or table to be started while another table is open. The
    // switch therefore finishes the children first and keeps only their offsets, and an offset
    // left null means that the outer table goes without that field.
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<fb::WmiConsumerEventTable> wmi;
    flatbuffers::Offset<void> target;
    flatbuffers::Offset<void> process;
    flatbuffers::Offset<fb::FileAttributeTable> attribute;
    fb::TargetEvent targetType = fb::TargetEvent_NONE;
    uint32_t configId = 0;
    // Kinds 0, 1, 2 and 3 carry the config ids 1, 19, 25 and 24, the same four that
    // RegisterIntegration asks for. A new kind needs its id there too, and in the list the payload
    // test draws its categories from.
    switch (kind % 4) {
        case 0:
            configId = 1;
            wmi = fb::CreateWmiConsumerEventTable(builder, 3, builder.CreateVector(Utf16(L"root\\subscription")),
                                                  builder.CreateVector(Utf16(L"__EventFilter")),
                                                  builder.CreateVector(Utf16(L"filter")),
                                                  builder.CreateVector(Utf16(L"consumer")));
            break;
        case 1:
            configId = 19;
            target = fb::CreateFileEventTable(builder, builder.CreateVector(Utf16(L"C:\\Temp\\hidden.exe"))).Union();
            targetType = fb::TargetEvent_FileEventTable;
            attribute = fb::CreateFileAttributeTable(builder, 0x22);
            break;
        case 2:
            // The one kind that fills the process union as well as the target union, so a reader
            // has to follow two separate type and value pairs in the same payload.
            configId = 25;
            process = fb::CreateProcessReadEventTable(builder, 4100, 0x7FF600000000, 4096).Union();
            target =
                fb::CreateTargetProcessEventTable(builder, builder.CreateVector(std::vector<uint32_t>{4, 880})).Union();
            targetType = fb::TargetEvent_TargetProcessEventTable;
            break;
        default:
            configId = 24;
            target =
                fb::CreateObjectPathEventTable(builder, builder.CreateVector(Utf16(L"\\BaseNamedObjects\\x"))).Union();
            targetType = fb::TargetEvent_ObjectPathEventTable;
            break;
    }
    // From here until Finish only fields may be added; every child they point to is already
    // complete in the buffer.
    fb::IntegrationEventTableBuilder table(builder);
    table.add_config_id(configId);
    // A union is stored as a type field and a value field. They are added together or not at all,
    // because a value whose type is missing reads as NONE and would be ignored.
    if (!process.IsNull()) {
        table.add_process_type(fb::ProcessEvent_ProcessReadEventTable);
        table.add_process(process);
    }
    if (!wmi.IsNull())
        table.add_wmi_consumer(wmi);
    if (!target.IsNull()) {
        table.add_target_type(targetType);
        table.add_target(target);
    }
    if (!attribute.IsNull())
        table.add_file_attribute(attribute);
    builder.Finish(table.Finish());
    // The builder owns the buffer and frees it on return, so the bytes are copied out.
    // GetBufferPointer is valid only after Finish.
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// Puts one record per config id into a single byte array and sends them as one registration, so
// the four ids are accepted or refused by one status, which the caller checks.
VESKSTATUS RegisterIntegration(const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    std::vector<uint8_t> array;
    for (const uint32_t configId : {1u, 19u, 24u, 25u}) {
        // Zeroed first, so the fields that are not set below go out as 0 and not as stack
        // contents. The record carries its own size and that of its info part.
        QXENG_EVENT_SEND_CONFIG2 record{};
        record.uiSize = sizeof record;
        record.uiInfoSize = sizeof record.info;
        record.info.uiId = configId;
        record.uiEvtPriority = 1;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        array.insert(array.end(), bytes, bytes + sizeof record);
    }
    return SoakRawRegistration(plugin, object, NOTIFY_ID_REGISTER_RAW_EVENTS, NOTIFY_ID_EVENT_INTEGRATION,
                               RAW_EVENT_FORMAT_RECORDS, DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE, array);
}

// Each test gets a freshly started plug-in and has to leave nothing behind: TearDown compares
// ledger, interfaces, message nodes and caught exceptions. A test body therefore only has to send
// input and see that the plug-in still answers.
class HostilePlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the start, so nodes the plug-in creates while starting must be given back
        // as well by the time TearDown compares.
        m_ullNodesBefore = MsgStandin_LiveNodes();
        ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), m_plugin).empty());
        m_pObject = m_plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(m_pObject, nullptr);
    }
    void TearDown() override
    {
        // The order matters: the plug-in stops first, then the driver gets time to finish its open
        // reports, and only then is the ledger judged. Checked earlier, reports still under way
        // would look like violations.
        StopDemoPlugin(m_plugin);
        QxStandin_WaitIdle(kWaitMs);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
        EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
        EXPECT_EQ(MsgStandin_LiveNodes(), m_ullNodesBefore);
        EXPECT_EQ(m_escaped.Count(), 0u) << "an exception reached the boundary";
    }
    // The host's shut-down and a new start; the ledger of the first life must balance.
    void Restart()
    {
        // The node count from SetUp is kept, so the balance in TearDown spans all lives of the
        // plug-in. The assertions below leave only this function, which is why the caller has to
        // look at HasFatalFailure.
        StopDemoPlugin(m_plugin);
        QxStandin_WaitIdle(kWaitMs);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << Narrow(QxStandinDescribeViolations());
        ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), m_plugin).empty());
        // The pointer from before the stop belongs to the life that has ended, so the interface is
        // queried again before anything calls through it.
        m_pObject = m_plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(m_pObject, nullptr);
    }
    // The plug-in still answers a blocking open.
    bool StillAnswers()
    {
        // The expected verdict is part of the demo record but is not compared here. All that
        // counts is that the blocking report is released within the time limit.
        const DemoEvent probe{L"winword.exe", 4100, L"open", L"C:\\Users\\ana\\probe.docx", true, L"allowed"};
        const QxStandinEvent event = MakeDemoEvent(probe);
        QxStandinOutcome outcome{};
        return QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome) != 0;
    }

    // Constructed with the fixture, before SetUp, and read as the last step of TearDown, so
    // exceptions during start and stop are counted too.
    EscapedExceptions m_escaped;
    int64_t m_ullNodesBefore = 0;
    HostStandinPlugin m_plugin{};
    ICommonPluginInterface* m_pObject = nullptr;
};

TEST_F(HostilePlugin, MutatedIntegrationPayloadsAgainstAGuardPage)
{
    const SoakSize size = ReadSoakSize(kCiInputs);
    SCOPED_TRACE(SoakReplayNote(size));
    const uint64_t inputs = Share(size.ullCount, kPayloadShare);
    // What a restart loses and the test needs: the registration, the description log and the guard
    // pages. It runs once at the beginning and again after each Restart.
    const auto prepare = [this] {
        ASSERT_EQ(RegisterIntegration(m_plugin, m_pObject), VESK_OK);
        m_plugin.pfCallFunc(m_pObject, NOTIFY_ID_ENABLE_EVENT_DESCRIPTION_LOG, nullptr, nullptr);
        QxStandin_SetGuardPages(1);
    };
    LogStandin_SetDefaultLevel(LOG_LEVEL_DETAIL);  // the description log reads the whole payload
    prepare();

    // Each test adds its own offset to the seed (0 here, then 1 to 4), so the tests draw different
    // sequences while one printed seed replays them all.
    SoakMutator mutator(size.ullSeed);
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t kind = 0; kind < 4; ++kind)
        seeds.push_back(IntegrationSeed(kind));
    uint64_t hung = 0;
    uint64_t lastId = 0;
    for (uint64_t i = 0; i < inputs; ++i) {
        // At inputs 20000, 40000 and so on the last report is awaited and the plug-in started
        // afresh. A run of 2400 payloads never gets here; only longer soaks do.
        if (i && i % kGuardedPerStart == 0) {
            QxStandinOutcome last{};
            hung += QxStandin_WaitEvent(lastId, QXSTANDIN_WAIT_RELEASED, kWaitMs, &last) ? 0 : 1;
            Restart();
            prepare();
            // Restart and prepare assert inside their own bodies, which returns from them but not
            // from this loop. Without this check the loop would go on with a plug-in that did not
            // start.
            if (HasFatalFailure())
                return;
        }
        // Inputs 0, 8, 16 and so on go out unchanged. Their index modulo 4 is 0, so they take the
        // first seed, and the category chosen below for them is usually 1, that seed's own config
        // id. The description log thus gets intact payloads among the damaged ones.
        const std::vector<uint8_t> payload = i % 8 ? mutator.Mutate(seeds[i % seeds.size()]) : seeds[i % seeds.size()];
        QxStandinEvent event{};
        event.uiClass = QXSYSEVT_CLASS_REPORT;
        EVENT_REPORT& report = event.report;
        report.ulEventType = VESK_EVENT_ID_INTEGRATION;
        report.ulEventFlags = mutator.Below(2) ? EVENT_FLAG_BLOCKING : 0;
        report.ulProcessId = 4100;
        // Normally the payload starts right behind the report structure. When Below(16) gives 0,
        // the offset is any 32-bit number, so the reader has to check it against the real size
        // before it follows it.
        report.ulDataOffset = mutator.Below(16) ? sizeof(EVENT_REPORT) : static_cast<uint32_t>(mutator.Next());
        report.integration.ulIntegrationDataOffset = mutator.Below(16) ? 0 : static_cast<uint32_t>(mutator.Next());
        // The registration's id and flags select the handler; now and then one that no one registered.
        constexpr uint32_t kRegistered[] = {1, 19, 24, 25};
        report.integration.ulCategory = mutator.Below(8) ? kRegistered[i % 4] : mutator.Below(64);
        report.integration.ulSubId = mutator.Below(8) ? 0 : mutator.Below(4);
        // pExtra points into a vector that ends with this pass of the loop, while the wait for the
        // report may come up to 31 inputs later.
        event.uiExtraSize = static_cast<uint32_t>(payload.size());
        event.pExtra = payload.data();
        const uint64_t id = QxStandin_InjectEvent(&event);
        // An id of 0 means the driver did not take the report. That would make the test pass
        // without testing anything, so it is fatal, and the message says whether the flow or the
        // callback was missing.
        ASSERT_NE(id, 0u) << "input " << i << ": flow started " << QxStandin_IsFlowStarted() << ", callback "
                          << QxStandin_IsCallbackRegistered();
        lastId = id;
        // Waits at inputs 31, 63, 95 and so on, each time for the newest report only. This keeps
        // the number in flight bounded without giving up overlap between reports.
        if (i % kBatchWindow == kBatchWindow - 1) {
            QxStandinOutcome outcome{};
            hung += QxStandin_WaitEvent(lastId, QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome) ? 0 : 1;
        }
    }
    QxStandinOutcome outcome{};
    // Covers the reports after the last full window. With no input at all lastId is still 0 and
    // there is nothing to wait for.
    hung += lastId && !QxStandin_WaitEvent(lastId, QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome) ? 1 : 0;
    EXPECT_EQ(hung, 0u);
    EXPECT_TRUE(StillAnswers());
    LogStandin_SetDefaultLevel(0);
    // Surviving proves little if each payload was turned away at the door, so at least one must
    // have been read through to the end.
    EXPECT_GT(m_escaped.PayloadsDescribed(), 0u) << "no payload was read";
    std::printf("hostile payloads: seed %llu, %llu reports, %llu payloads read whole\n",
                static_cast<unsigned long long>(size.ullSeed), static_cast<unsigned long long>(inputs),
                static_cast<unsigned long long>(m_escaped.PayloadsDescribed()));
}

// ---- Messages ----------------------------------------------------------------

constexpr uint32_t kRegistrationNames[] = {MSG_ITEM_EVENT_ID,
                                           MSG_ITEM_MODULE_ID,
                                           MSG_ITEM_INTERFACE_ID,
                                           MSG_ITEM_REGISTRATION_ARRAY,
                                           MSG_ITEM_REGISTRATION_FORMAT,
                                           MSG_ITEM_REGISTRATION_FILTER,
                                           MSG_ITEM_REGISTRATION_INDEX,
                                           0x12345};
constexpr uint32_t kBatchNames[] = {
    CONFIG_ITEM_COMMAND,    CONFIG_ITEM_BATCH_WORD, CONFIG_ITEM_CONFIG_ID,     CONFIG_ITEM_VALUE, CONFIG_ITEM_KIND,
    CONFIG_ITEM_VALUE_TYPE, CONFIG_ITEM_STATUS,     CONFIG_ITEM_BATCH_CONTEXT, 0x10002,           0x12345};
// Beside ids of real event classes stand 0 and the largest 32-bit number, the two ends a table
// lookup has to withstand.
constexpr uint32_t kEventIds[] = {NOTIFY_ID_EVENT_FILEIO,
                                  NOTIFY_ID_EVENT_PROCESS,
                                  NOTIFY_ID_EVENT_INTEGRATION,
                                  NOTIFY_ID_EVENT_ASK,
                                  NOTIFY_ID_EVENT_AMSI,
                                  0,
                                  0xFFFFFFFF};

// Items of random kinds under names the reader knows, children to `depth`.
void FillRandom(SoakMutator& m, VESK_DataHandle handle, const uint32_t* names, size_t nameCount, int depth)
{
    // Up to seven items; none leaves the handle empty. Names are drawn independently, so the same
    // name can occur twice and with different kinds.
    const uint32_t items = m.Below(8);
    for (uint32_t i = 0; i < items; ++i) {
        const uint32_t name = names[m.Below(static_cast<uint32_t>(nameCount))];
        // Only Below(6) can reach the default case, which nests a child. At depth 0 the draw is
        // from 0 to 4, so the recursion ends there: a depth of 3 gives at most three levels of
        // children.
        switch (m.Below(depth > 0 ? 6 : 5)) {
            case 0:
                // Three draws in four stay below 64, where real ids and counts lie, so the reader
                // gets past its first checks; the rest use the full 32-bit range.
                VESK_Msg_PutUInt32(handle, name, m.Below(4) ? m.Below(64) : static_cast<uint32_t>(m.Next()));
                break;
            case 1:
                VESK_Msg_PutInt32(handle, name, static_cast<int32_t>(m.Next()));
                break;
            case 2: {
                const std::wstring text = m.Mutate(std::wstring(L"C:\\Temp\\value;1:2,3"));
                VESK_Msg_PutWString(handle, name, text.c_str(), static_cast<uint32_t>(text.size()));
                break;
            }
            case 3: {
                // Mostly 0, 4, 8 or 12 bytes, which is a whole number of 32-bit words, otherwise
                // any length up to 199. Readers thus meet both arrays that divide evenly and
                // arrays that end inside an element.
                std::vector<uint8_t> bytes(m.Below(4) ? 4 * m.Below(4) : m.Below(200));
                for (uint8_t& byte : bytes)
                    byte = static_cast<uint8_t>(m.Below(3) ? m.Below(40) : m.Next());
                VESK_Msg_PutBinary(handle, name, bytes.data(), static_cast<uint32_t>(bytes.size()));
                break;
            }
            case 4: {
                const std::string text = m.Mutate(std::string("narrow"));
                VESK_Msg_PutString(handle, name, text.c_str(), static_cast<uint32_t>(text.size()));
                break;
            }
            default: {
                // The child is filled before it is put into its parent, and its own handle is
                // destroyed here afterwards. A handle left over would show in the live node counts
                // the tests compare.
                VESK_DataHandle child{};
                VESK_Msg_CreateDataHandle(name, &child);
                FillRandom(m, child, names, nameCount, depth - 1);
                VESK_Msg_PutData(handle, child);
                VESK_Msg_DestroyDataHandle(&child);
                break;
            }
        }
    }
}

// A registration as a plug-in would send it, or one built of random items.
void FillRegistration(SoakMutator& m, VESK_DataHandle handle)
{
    // One message in three is random throughout. The others have the right names and kinds with
    // doubtful values, so they reach the code behind the first checks.
    if (m.Below(3) == 0) {
        FillRandom(m, handle, kRegistrationNames, std::size(kRegistrationNames), 1);
        return;
    }
    VESK_Msg_PutUInt32(handle, MSG_ITEM_EVENT_ID, kEventIds[m.Below(std::size(kEventIds))]);
    VESK_Msg_PutUInt32(handle, MSG_ITEM_REGISTRATION_FORMAT, m.Below(4));
    VESK_Msg_PutUInt32(handle, MSG_ITEM_MODULE_ID, DEMO_SCANNER_MODULE + m.Below(2));
    VESK_Msg_PutUInt32(handle, MSG_ITEM_INTERFACE_ID, DEMO_SCANNER_INTERFACE + m.Below(2));
    if (m.Below(2))
        VESK_Msg_PutUInt32(handle, MSG_ITEM_REGISTRATION_FILTER, static_cast<uint32_t>(m.Next()));
    QXENG_EVENT_SEND_CONFIG2 record{sizeof(QXENG_EVENT_SEND_CONFIG2), sizeof(VESK_SysEventInfoEx), {}, 1, 0};
    record.info.uiId = m.Below(40);
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&record),
                               reinterpret_cast<const uint8_t*>(&record) + sizeof record);
    // Mutated after it was filled in, so the sizes written inside the record may no longer agree
    // with the bytes that follow, and the total length may have changed too.
    bytes = m.Mutate(bytes);
    // If the mutation left nothing, the item is omitted, which gives a registration with no array
    // at all.
    if (!bytes.empty())
        VESK_Msg_PutBinary(handle, MSG_ITEM_REGISTRATION_ARRAY, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST_F(HostilePlugin, MutatedRegistrationMessages)
{
    const SoakSize size = ReadSoakSize(kCiInputs);
    SCOPED_TRACE(SoakReplayNote(size));
    const uint64_t inputs = Share(size.ullCount, kRegistrationShare);
    constexpr uint32_t kFunctions[] = {NOTIFY_ID_REGISTER_RAW_EVENTS, NOTIFY_ID_UNREGISTER_RAW_EVENTS,
                                       NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION};
    SoakMutator mutator(size.ullSeed + 1);
    for (uint64_t i = 0; i < inputs; ++i) {
        const uint32_t functionId = kFunctions[mutator.Below(std::size(kFunctions))];
        SoakMessage message;
        SoakMessage reply;
        FillRegistration(mutator, message.handle);
        // Now and then the input is null, and a query sometimes gets no place for its reply. The
        // returned status is ignored: refusing is as good as accepting, as long as the call
        // returns.
        void* in = mutator.Below(64) ? &message : nullptr;
        void* out = functionId == NOTIFY_ID_QUERY_RAW_EVENT_REGISTRATION && mutator.Below(8) ? &reply : nullptr;
        m_plugin.pfCallFunc(m_pObject, functionId, in, out);
        // Probed after inputs 511, 1023 and so on, so a plug-in that stopped answering is noticed
        // near the input that caused it.
        if (i % 512 == 511)
            ASSERT_TRUE(StillAnswers()) << "after input " << i;
    }
    EXPECT_TRUE(StillAnswers());
}

// ---- Batches, status documents, configuration files --------------------------

// The ids of the commands that carry a value. A command without one is
// written as an empty item, which reads back as a command of id 0.
std::set<ConfigId> ValuedIds(const CConfigBatchCommands& batch)
{
    // Ids in a set compare independently of the order in which the commands were read. A batch
    // without an implementation object gives the empty set.
    std::set<ConfigId> ids;
    if (batch.Impl())
        for (const auto& [id, command] : batch.Impl()->m_mapCommands)
            if (command->GetValueType() != CONFIG_TYPE_NONE)
                ids.insert(id);
    return ids;
}

TEST(HostileInput, ConfigurationBatchesReadBackAsWritten)
{
    const SoakSize size = ReadSoakSize(kCiInputs);
    SCOPED_TRACE(SoakReplayNote(size));
    EscapedExceptions escaped;
    const int64_t nodesBefore = MsgStandin_LiveNodes();
    SoakMutator mutator(size.ullSeed + 2);
    const uint64_t inputs = Share(size.ullCount, kBatchShare);
    uint64_t commandsRead = 0;
    for (uint64_t i = 0; i < inputs; ++i) {
        // A batch as the host writes it, with random items added at its top, or random items alone.
        VESK_DataHandleWrapper message(CONFIG_ITEM_BATCH);
        // Half of the messages begin with zero to three proper commands. The random items are
        // added in either case, so valid and damaged content share one message.
        if (mutator.Below(2)) {
            CConfigBatchCommands valid;
            for (uint32_t c = mutator.Below(4); c > 0; --c)
                valid.AddCommand(mutator.Below(3), static_cast<ConfigId>(mutator.Below(64)),
                                 mutator.Mutate(std::wstring(L"Process=4;File=6")));
            valid.PutToMessage(message);
        }
        FillRandom(mutator, message.Handle(), kBatchNames, std::size(kBatchNames), 3);
        const CConfigBatchCommands batch(message);
        // Write and read again: what the first reading understood must survive. The comparison
        // covers the ids of valued commands, not the values themselves.
        VESK_DataHandleWrapper written;
        batch.PutToMessage(written);
        const CConfigBatchCommands again(written);
        const std::set<ConfigId> valued = ValuedIds(batch);
        ASSERT_EQ(ValuedIds(again), valued) << "input " << i;
        commandsRead += valued.size();
        batch.FindCommand(static_cast<ConfigId>(mutator.Below(64)));
    }
    EXPECT_GT(commandsRead, 0u);
    // The wrappers and batches are local to a pass of the loop, so every node they created must be
    // gone by now.
    EXPECT_EQ(MsgStandin_LiveNodes(), nodesBefore);
    EXPECT_EQ(escaped.Count(), 0u);
}

TEST(HostileInput, DriverStatusDocumentsMergeIntoReadableJson)
{
    const SoakSize size = ReadSoakSize(kCiInputs);
    SCOPED_TRACE(SoakReplayNote(size));
    EscapedExceptions escaped;
    const std::wstring seed =
        L"{\"status\":[{\"driver_name\":\"QxDorn.sys\",\"driver_version\":\"1.2\",\"fail_count\":2,"
        L"\"driver_service_status\":\"RUNNING\",\"stop_code\":0},{\"driver_name\":\"qxosk.sys\","
        L"\"driver_version\":\"7\",\"fail_count\":1e3,\"driver_service_status\":\"STOPPED\",\"stop_code\":-1}]}";
    SoakMutator mutator(size.ullSeed + 3);
    const uint64_t inputs = Share(size.ullCount, kStatusShare);
    for (uint64_t i = 0; i < inputs; ++i) {
        // In half of the passes the second document is intact, so a damaged document is merged
        // next to a good one as well as next to another damaged one.
        const std::vector<std::wstring> documents{mutator.Mutate(seed), mutator.Below(2) ? seed : mutator.Mutate(seed)};
        Json::Value merged;
        BLPManager::ConvertDriversStatusToJson(merged, documents);
        Json::Value array;
        BLPManager::FastAPI::ConvertDriversStatusToJson(array, documents);
        // Both converters get the same documents. A result left null means nothing was converted,
        // and there is nothing to read back.
        for (const Json::Value* value : {&merged, &array}) {
            if (value->isNull())
                continue;
            Json::Value reread;
            ASSERT_TRUE(blp_json::Parse(blp_json::Write(*value), reread)) << "input " << i;
            ASSERT_EQ(reread, *value) << "input " << i;
        }
    }
    EXPECT_EQ(escaped.Count(), 0u);
}

TEST(HostileInput, EncryptedConfigurationFiles)
{
    const SoakSize size = ReadSoakSize(kCiInputs);
    SCOPED_TRACE(SoakReplayNote(size));
    EscapedExceptions escaped;
    SysConfigFolder folder;
    const std::string plain(kValidDocument);
    SoakMutator mutator(size.ullSeed + 4);
    const uint64_t inputs = Share(size.ullCount, kFileShare);
    for (uint64_t i = 0; i < inputs; ++i) {
        // Two places to do damage: three times in four the document is changed before encryption,
        // so the faults meet the document's parser; otherwise the finished file's bytes are
        // changed, so they meet the file reader.
        if (mutator.Below(4)) {
            folder.WriteEncrypted(L"system_config.cfg", mutator.Mutate(plain));
        } else {
            folder.WriteEncrypted(L"system_config.cfg", plain);
            std::vector<uint8_t> raw;
            ASSERT_TRUE(ReadSysConfigFile(folder.File(L"system_config.cfg"), raw));
            raw = mutator.Mutate(raw);
            folder.WriteRaw(L"system_config.cfg", std::string(raw.begin(), raw.end()));
        }
        SysConfigManager manager(folder.Path().c_str(), L"system_config.cfg");
        // Reading and changing are tried only on a document that loaded. Their results are not
        // compared, since a mutated document may lack the section or the value.
        if (manager.Load() == 1) {
            std::wstring value;
            manager.GetSysConfig(L"VESK_ALL", L"VESK_CFG_SP_MODULE_LOAD", value);
            manager.SetSysConfig(L"VESK_ALL", L"Twice", L"changed");
            manager.AddSysConfig(L"VESK_NEW", L"Added", L"1");
        }
        manager.Unload();
        // Runs in every pass, also when the load failed, so this second way into the same file
        // meets every damaged version.
        QuerySpConfigValue(mutator.Below(8), folder.Path().c_str());
    }
    EXPECT_EQ(escaped.Count(), 0u);
}

}  // namespace
