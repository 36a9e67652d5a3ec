#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DataHandleWrapper.h"
#include "MsgBufferStandin.h"

namespace {

class DataHandleWrapperTest : public testing::Test {
protected:
    void SetUp() override { m_liveBefore = MsgStandin_LiveNodes(); }
    void TearDown() override { EXPECT_EQ(MsgStandin_LiveNodes(), m_liveBefore) << "a data handle was not given back"; }
    int64_t m_liveBefore = 0;
};

TEST_F(DataHandleWrapperTest, MissingStringLeavesDestinationEmptyWithTheLibrarysStatus)
{
    VESK_DataHandleWrapper w(0x10001);
    std::wstring wide = L"stale";
    std::string narrow = "stale";
    EXPECT_EQ(w.GetWStringAt(0x20001, wide), VESK_MSG_E_NOT_FOUND);
    EXPECT_EQ(w.GetStringAt(0x20001, narrow), VESK_MSG_E_NOT_FOUND);
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(narrow.empty());
}

TEST_F(DataHandleWrapperTest, StringsAndBytesArriveWholeOnEitherSideOfTheStackBuffer)
{
    for (size_t n : {size_t{1}, size_t{1024}, size_t{1025}, size_t{5000}}) {
        VESK_DataHandleWrapper w;
        const std::wstring wide(n, L'w');
        const std::string narrow(n, 'n');
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        ASSERT_EQ(w.PutWString(0x20001, wide), VESK_OK);
        ASSERT_EQ(w.PutString(0x20002, narrow), VESK_OK);
        ASSERT_EQ(w.PutBinary(MSG_ITEM_REGISTRATION_ARRAY, bytes.data(), static_cast<uint32_t>(n)), VESK_OK);

        std::wstring wideOut;
        std::string narrowOut;
        std::vector<uint8_t> bytesOut;
        EXPECT_EQ(w.GetWStringAt(0x20001, wideOut), VESK_OK);
        EXPECT_EQ(w.GetStringAt(0x20002, narrowOut), VESK_OK);
        EXPECT_EQ(w.GetBinaryAt(bytesOut), VESK_OK);
        EXPECT_EQ(wideOut, wide) << n;
        EXPECT_EQ(narrowOut, narrow) << n;
        EXPECT_EQ(bytesOut, bytes) << n;
    }
}

TEST_F(DataHandleWrapperTest, SequentialReadReturnsChildrenInOrderThenStops)
{
    VESK_DataHandleWrapper parent(0x10000);
    for (uint32_t i = 0; i < 3; ++i) {
        VESK_DataHandleWrapper child(0x10002);
        child.PutUInt32(1, 100 + i);
        ASSERT_EQ(parent.PutData(child), VESK_OK);
    }
    VESK_DataHandleWrapper child(0x10002);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(parent.ReadDataAt(0x10002, child), VESK_OK);
        uint32_t value = 0;
        EXPECT_EQ(child.GetUInt32At(1, &value), VESK_OK);
        EXPECT_EQ(value, 100 + i);
    }
    EXPECT_TRUE(Failed(parent.ReadDataAt(0x10002, child)));
    EXPECT_EQ(parent.ReadCursor(0x10002), 3u);
}

TEST_F(DataHandleWrapperTest, SharedHandleOutlivesOneOwner)
{
    auto* first = new VESK_DataHandleWrapper(0x10017);
    first->PutUInt32(2, 7);
    VESK_DataHandleWrapper second(&first->Handle());
    delete first;
    uint32_t value = 0;
    EXPECT_EQ(second.GetUInt32At(2, &value), VESK_OK);
    EXPECT_EQ(value, 7u);
    second.PutUInt32(3, 8);
    EXPECT_EQ(second.GetUInt32At(3, &value), VESK_OK);
}

TEST_F(DataHandleWrapperTest, TypeMismatchAndReleasedHandleFailWithoutHarm)
{
    VESK_DataHandleWrapper w;
    w.PutWString(1, L"text");
    uint32_t value = 0;
    EXPECT_EQ(w.GetUInt32At(1, &value), VESK_MSG_E_TYPE_MISMATCH);
    w.Release();
    EXPECT_EQ(w.GetUInt32At(1, &value), VESK_MSG_E_INVALID_HANDLE);
    w.Release();  // twice is harmless
}

// A receiver reads only the 16-byte handle behind the wrapper's table pointer.
TEST_F(DataHandleWrapperTest, HandleFollowsTheTablePointer)
{
    VESK_DataHandleWrapper w(0x10003);
    const auto* raw = reinterpret_cast<const uint8_t*>(&w);
    EXPECT_EQ(std::memcmp(raw + sizeof(void*), &w.Handle(), sizeof(VESK_DataHandle)), 0);
}

}  // namespace
