// The driver's file lists and data sets: the records they become, the
// read-back of a data set and the 200-item cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "DriverListSender.h"
#include "DriverLists.h"
#include "FakePorts.h"
#include "HostStandin.h"
#include "LogCapture.h"

namespace {

// What the sender put in front of the driver, copied during each call.
struct Sent {
    uint32_t uiId;
    bool bHasData;
    std::vector<wchar_t> text;  // a list's multi-string, or a record's characters
};

class DriverListSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        driver.onConfig = [this](uint32_t id, void* data) { return Take(id, data); };
    }
    void TearDown() override { HostStandin_Reset(); }

    VESKSTATUS Take(uint32_t id, void* data)
    {
        Sent sent{id, data != nullptr, {}};
        if (id == DRIVER_SET_READ_KEF || id == DRIVER_SET_READ_KEFP)
            return ReadBack(*static_cast<DeviceStringRecord*>(data));
        if (data && (id == DRIVER_SET_ADD_KEF || id == DRIVER_SET_ADD_KEFP)) {
            const auto* record = static_cast<const DeviceStringRecord*>(data);
            EXPECT_EQ(record->uiSize, 2 * record->uiCount + 10);
            sent.text.assign(record->wszData, record->wszData + record->uiCount);
            held.emplace_back(record->wszData);
        } else if (data && id != DRIVER_SET_CLEAN) {
            for (const wchar_t* p = static_cast<const wchar_t*>(data); !(p[0] == 0 && (p == data || p[-1] == 0)); ++p)
                sent.text.push_back(*p);
            sent.text.push_back(0);
        }
        if (id == DRIVER_SET_CLEAN)
            held.clear();
        calls.push_back(sent);
        return addAnswer;
    }

    // The driver's side of a read: the size it needs first, then the entries.
    VESKSTATUS ReadBack(DeviceStringRecord& record)
    {
        std::vector<wchar_t> data;
        for (const std::wstring& entry : held) {
            data.insert(data.end(), entry.begin(), entry.end());
            data.push_back(0);
        }
        data.push_back(0);
        const auto needed = static_cast<uint32_t>(DEVICE_STRING_RECORD_HEADER + 2 * data.size());
        if (record.uiSize < needed) {
            record.uiSize = needed;
            record.uiCount = static_cast<uint32_t>(data.size());
            return VESK_E_HELPER_BUFFER_TOO_SMALL;
        }
        std::copy(data.begin(), data.end(), record.wszData);
        record.uiCount = claimedCount ? claimedCount : static_cast<uint32_t>(data.size());
        return VESK_OK;
    }

    Journal journal;
    FakeDriver driver{journal};
    CDriverListSender sender{&driver, HostStandin_Table()};
    std::vector<Sent> calls;
    std::vector<std::wstring> held;  // the data set as the driver holds it
    VESKSTATUS addAnswer = VESK_OK;
    uint32_t claimedCount = 0;  // a count other than the data's, when set
};

TEST_F(DriverListSenderTest, ListsBecomeMultiStringsWithoutEmptyItems)
{
    struct Case {
        const wchar_t* pwszList;
        std::vector<wchar_t> expected;  // empty: the clear id without data
    };
    const Case cases[] = {
        {L"a;b", {L'a', 0, L'b', 0, 0}},
        {L"a;;b", {L'a', 0, L'b', 0, 0}},  // an empty item would hide b from the driver
        {L";c:\\x;", {L'c', L':', L'\\', L'x', 0, 0}},
        {L";;", {}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(sender.SetInclusionFolder(c.pwszList), VESK_OK);
        ASSERT_EQ(calls.size(), 1u);
        if (c.expected.empty()) {
            EXPECT_EQ(calls[0].uiId, DRIVER_LIST_CLEAR_INCLUSION_FOLDERS);
            EXPECT_FALSE(calls[0].bHasData);
        } else {
            EXPECT_EQ(calls[0].uiId, DRIVER_LIST_SET_INCLUSION_FOLDERS);
            EXPECT_EQ(calls[0].text, c.expected);
        }
    }
}

TEST_F(DriverListSenderTest, EachListHasItsOwnIds)
{
    using Sender = VESKSTATUS (CDriverListSender::*)(const std::wstring&);
    struct Case {
        Sender send;
        uint32_t uiSet, uiClear;
    };
    for (const Case c : {Case{&CDriverListSender::SetInclusionFilePath, DRIVER_LIST_SET_INCLUSION_FILE_PATHS,
                              DRIVER_LIST_CLEAR_INCLUSION_FILE_PATHS},
                         Case{&CDriverListSender::SetInclusionFileExtension, DRIVER_LIST_SET_INCLUSION_EXTENSIONS,
                              DRIVER_LIST_CLEAR_INCLUSION_EXTENSIONS},
                         Case{&CDriverListSender::SetInclusionFileName, DRIVER_LIST_SET_INCLUSION_FILE_NAMES,
                              DRIVER_LIST_CLEAR_INCLUSION_FILE_NAMES}}) {
        calls.clear();
        (sender.*c.send)(L"x");
        (sender.*c.send)(L"");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].uiId, c.uiSet);
        EXPECT_EQ(calls[1].uiId, c.uiClear);
    }
}

// A list whose buffer cannot be had is answered, not thrown past the load.
TEST_F(DriverListSenderTest, AListWithoutItsBufferAnswersNotInitialized)
{
    const std::wstring list = L"c:\\one;c:\\two";
    FailHeapAllocationsOnThisThread(true);
    const VESKSTATUS status = [&]() noexcept { return sender.SetInclusionFilePath(list); }();
    FailHeapAllocationsOnThisThread(false);
    EXPECT_EQ(status, VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DriverListSenderTest, KefDropsOneTrailingBackslashAndKefpSendsAsItIs)
{
    LogCapture log;
    EXPECT_EQ(sender.ApplyKefList(DRIVER_SET_ADD_KEF, L"C:\\A\\|D:\\b"), VESK_OK);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].uiId, DRIVER_SET_CLEAN);
    EXPECT_EQ(std::wstring(calls[1].text.data()), L"C:\\A");
    EXPECT_EQ(std::wstring(calls[2].text.data()), L"D:\\b");
    EXPECT_TRUE(log.Contains(L"Dump KEF: 0x2 items"));
    EXPECT_TRUE(log.Contains(L"KEF[0]: C:\\A"));
    EXPECT_FALSE(log.Contains(L"Verify KEF: fail"));

    calls.clear();
    EXPECT_EQ(sender.ApplyKefList(DRIVER_SET_ADD_KEFP, L"C:\\A\\|D:\\b"), VESK_OK);
    EXPECT_EQ(std::wstring(calls[1].text.data()), L"C:\\A\\");
    EXPECT_EQ(sender.ApplyKefList(0x12260004, L"x"), VESK_E_INTERFACE_NOT_AVAILABLE);
}

// A record holds at most 0x7FFF characters with the terminator; a longer entry is cut.
TEST_F(DriverListSenderTest, AnEntryRecordHoldsAtMost0x7FFFCharacters)
{
    const std::pair<size_t, uint32_t> cases[] = {{0x7FFD, 0x7FFE}, {0x7FFE, 0x7FFF}, {0x7FFF, 0x7FFF}};
    for (const auto& [length, count] : cases) {
        calls.clear();
        const std::wstring entry(length, L'x');
        EXPECT_EQ(sender.ApplyKefList(DRIVER_SET_ADD_KEFP, entry), VESK_OK) << length;
        ASSERT_EQ(calls.size(), 2u) << length;
        const std::vector<wchar_t>& text = calls[1].text;
        ASSERT_EQ(text.size(), count) << length;  // the record's count, its size checked as 2 * count + 10
        EXPECT_EQ(std::wstring(text.data()), std::wstring(count - 1, L'x')) << length;
    }
}

TEST_F(DriverListSenderTest, AnEmptyDataSetIsCleanedAndReadBackEmpty)
{
    LogCapture log;
    held = {L"old"};
    EXPECT_EQ(sender.ApplyKefList(DRIVER_SET_ADD_KEFP, L""), VESK_OK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].uiId, DRIVER_SET_CLEAN);
    EXPECT_TRUE(log.Contains(L"Dump KEFP: 0 items"));
}

TEST_F(DriverListSenderTest, RefusedEntriesStopTheSetAndAreLogged)
{
    LogCapture log;
    addAnswer = 0xE0030042;
    EXPECT_EQ(sender.ApplyKefList(DRIVER_SET_ADD_KEF, L"a|b"), 0xE0030042u);
    EXPECT_EQ(calls.size(), 1u);  // the clean was refused: nothing sent
    EXPECT_TRUE(log.Contains(L"KEF clean failed, status= 0xe0030042"));
    EXPECT_TRUE(log.Contains(L"KEF configuration failed, status= 0xe0030042"));

    calls.clear();
    driver.onConfig = [this](uint32_t id, void* data) {
        const VESKSTATUS status = Take(id, data);
        return id == DRIVER_SET_ADD_KEF && calls.size() == 3 ? VESKSTATUS{0xE0030043} : status;
    };
    addAnswer = VESK_OK;
    EXPECT_EQ(sender.ApplyKefList(DRIVER_SET_ADD_KEF, L"a|b|c"), 0xE0030043u);
    EXPECT_EQ(calls.size(), 3u);  // c is not sent
    EXPECT_TRUE(log.Contains(L"KEF: error set Data[0x1], code= 0xe0030043, path= b"));
}

TEST_F(DriverListSenderTest, ReadBackStaysWithinTheRecord)
{
    held = {L"one", L"two"};
    std::vector<std::wstring> entries;
    EXPECT_EQ(sender.QueryDeviceStringList(DRIVER_SET_READ_KEF, entries), VESK_OK);
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"one", L"two"}));

    // A count far beyond the record's size: only what the record holds is read.
    claimedCount = 0x10000;
    entries.clear();
    EXPECT_EQ(sender.QueryDeviceStringList(DRIVER_SET_READ_KEF, entries), VESK_OK);
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"one", L"two"}));
}

TEST_F(DriverListSenderTest, AProbeAnswerOtherThanTooSmallIsReturned)
{
    LogCapture log;
    driver.onConfig = [](uint32_t, void*) { return VESKSTATUS{VESK_OK}; };
    std::vector<std::wstring> entries{L"kept"};
    EXPECT_EQ(sender.QueryDeviceStringList(DRIVER_SET_READ_KEFP, entries), VESK_OK);
    EXPECT_EQ(entries, std::vector<std::wstring>{L"kept"});
    EXPECT_EQ(log.Count(L"Query buffer size failed: 0x20ff0000"), 2u);  // ungated and gated
}

TEST_F(DriverListSenderTest, ListsAreCutBeforeTheTwoHundredthSeparator)
{
    LogCapture log;
    std::wstring atLimit;
    for (int i = 0; i < 200; ++i)
        atLimit += L"x;";
    std::wstring belowLimit = atLimit.substr(0, atLimit.size() - 2) + L"x";  // 199 separators

    std::wstring untouched = belowLimit;
    EXPECT_EQ(sender.LimitConfigListItems(0x0B020001, untouched), VESK_OK);
    EXPECT_EQ(untouched, belowLimit);
    EXPECT_FALSE(log.Contains(L"configuration truncated"));

    std::wstring cut = atLimit + L"tail";
    sender.LimitConfigListItems(0x0B020001, cut);
    EXPECT_EQ(cut, atLimit.substr(0, atLimit.size() - 1));
    EXPECT_TRUE(log.Contains(L"configuration truncated. id=0xb020001, truncated data=;tail"));
}

}  // namespace
