// The engine's AMSI application-exclusion mask.
#include <optional>

#include "AmsiFixture.h"
#include "DataHandleWrapper.h"
#include "LogCapture.h"

namespace {

// The command's input record with its request message.
class MaskRequest {
public:
    explicit MaskRequest(std::optional<uint32_t> mask) : m_message(0x10001)
    {
        if (mask)
            m_message.PutUInt32(MSG_ITEM_AMSI_EXCLUDE_APPNAME, *mask);
        m_record.hRequest = m_message.Handle();
    }
    const CommandRecord* Get() const { return &m_record; }

private:
    VESK_DataHandleWrapper m_message;
    CommandRecord m_record{};
};

std::optional<DWORD> StoredMask()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kBraskKeyPath, kAmsiExcludeAppnameValue, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void StoreMask(DWORD value)
{
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kBraskKeyPath, kAmsiExcludeAppnameValue, REG_DWORD, &value, sizeof value),
        ERROR_SUCCESS);
}

using ExcludeMaskTest = AmsiFixture;

TEST_F(ExcludeMaskTest, WritesOnlyAValidMaskThatIsNotInForce)
{
    CAMSIHelper helper = MakeHelper();
    struct Step {
        std::optional<uint32_t> request;  // empty: the item is missing
        VESKSTATUS status;
        std::optional<DWORD> storedAfter;
    };
    const Step steps[] = {
        {0, VESK_OK, std::nullopt},  // nothing stored is mask 0: nothing to write
        {2, VESK_OK, 2},
        {4, VESK_E_INVALID_ARG, 2},
        {0xFFFFFFFF, VESK_E_INVALID_ARG, 2},
        {3, VESK_OK, 3},
        {std::nullopt, VESK_OK, 0},  // a missing item asks for 0
    };
    int row = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(helper.SetAmsiExcludeAppname(MaskRequest(s.request).Get()), s.status);
        EXPECT_EQ(StoredMask(), s.storedAfter);
    }

    // A repeated request writes nothing: a change behind the helper's back stays.
    LogCapture log;
    StoreMask(1);
    EXPECT_EQ(helper.SetAmsiExcludeAppname(MaskRequest(0).Get()), VESK_OK);
    EXPECT_EQ(StoredMask(), 1u);
    EXPECT_TRUE(log.Contains(L"Current AmsiExcludeAppname is 0, no need to set again."));
    EXPECT_EQ(helper.SetAmsiExcludeAppname(nullptr), VESK_E_INVALID_ARG);
}

TEST_F(ExcludeMaskTest, AfterARestartTheStoredMaskIsWhatARequestIsComparedWith)
{
    StoreMask(2);
    CAMSIHelper restarted = MakeHelper();
    EXPECT_EQ(restarted.SetAmsiExcludeAppname(MaskRequest(0).Get()), VESK_OK);
    EXPECT_EQ(StoredMask(), 0u);

    // A stored value of another type is not known to be any mask, so the request writes.
    const wchar_t text[] = L"2";
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kBraskKeyPath, kAmsiExcludeAppnameValue, REG_SZ, text, sizeof text),
              ERROR_SUCCESS);
    CAMSIHelper afterCorruption = MakeHelper();
    EXPECT_EQ(afterCorruption.SetAmsiExcludeAppname(MaskRequest(0).Get()), VESK_OK);
    EXPECT_EQ(StoredMask(), 0u);
}

}  // namespace
