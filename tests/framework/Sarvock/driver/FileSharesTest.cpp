// File shares and the kernel exclusion limit, against a private registry.
#include "DriverTestSupport.h"

namespace {

constexpr wchar_t kShares[] = L"SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";
constexpr wchar_t kParameters[] = L"SYSTEM\\CurrentControlSet\\services\\qxdorn\\Parameters";

void AddShare(const wchar_t* name, const std::wstring& multiString)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kShares, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multiString.data()),
                   static_cast<DWORD>(multiString.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}

class DriverFileShares : public DriverHelperTest {
protected:
    uint8_t NotShared(const wchar_t* path)
    {
        uint8_t notShared = 0;
        EXPECT_EQ(Helper().CheckNonSharedPath(path, &notShared), VESK_OK);
        return notShared;
    }
};

TEST_F(DriverFileShares, SharedFoldersMatchWhateverTheirCaseOrTrailingBackslash)
{
    using namespace std::string_literals;
    // Under Wine only C: and Z: have a root; a path on any other drive is never checked.
    AddShare(L"Data", L"CSCFlags=0\0Path=C:\\Data\0Permissions=0\0Type=0\0\0"s);
    AddShare(L"Root", L"Path=Z:\\\0\0"s);
    AddShare(L"NoEnd", L"Path=C:\\Open"s);  // written without its terminators
    for (const wchar_t* name : {L"Data", L"Root", L"NoEnd", L"Missing"})
        Helper().GetLanmanServerSharePaths(name);
    Helper().GetLanmanServerSharePaths(nullptr);
    ASSERT_EQ(Helper().Initialize(), VESK_OK);
    Helper().OverrideCheckSharePath(true);

    const std::pair<const wchar_t*, uint8_t> cases[] = {
        {L"C:\\Data\\x.txt", 0}, {L"c:\\data\\x.txt", 0}, {L"C:\\Database\\x.txt", 1},
        {L"Z:\\file.txt", 0},    {L"C:\\Open\\a", 0},     {L"C:\\Other\\x.txt", 1},
        {L"C:\\Data", 0},        {L"D:\\Elsewhere", 0},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(NotShared(path), expected) << testing::PrintToString(std::wstring(path));
}

TEST_F(DriverFileShares, CheckAnswersSharedWhenItCannotDecide)
{
    uint8_t notShared = 0;
    EXPECT_EQ(Helper().CheckNonSharedPath(L"C:\\x", &notShared), VESK_OK);  // not Windows 6.0 or 6.1
    EXPECT_EQ(notShared, 0);
    Helper().SetEnableRCM(false);
    ASSERT_EQ(Helper().Initialize(), VESK_OK);
    Helper().SetEnableRCM(false);
    Helper().OverrideCheckSharePath(true);
    EXPECT_EQ(Helper().CheckNonSharedPath(L"C:\\x", &notShared), VESK_E_RCM_DISABLED);
    EXPECT_EQ(notShared, 0);
}

TEST_F(DriverFileShares, ExclusionLimitIsClampedAndWrittenOnlyWhenItChanges)
{
    EXPECT_EQ(CBraskSysEvtHelper::SetProcessExclusionLimit(2000), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(m_log.Contains(L"Open DRIVER_CONFIG_REG_PATH registry failed. error code = 0x2"));
    PrivateHklm::SetDword(kParameters, L"Other", 0);

    auto stored = [] {
        DWORD value = 0;
        DWORD size = sizeof value;
        RegGetValueW(HKEY_LOCAL_MACHINE, kParameters, L"KernelExclusionLimit", RRF_RT_REG_DWORD, nullptr, &value,
                     &size);
        return value;
    };
    EXPECT_EQ(CBraskSysEvtHelper::SetProcessExclusionLimit(20000), VESK_S_EXCLUSION_LIMIT_WRITTEN);
    EXPECT_EQ(stored(), 16384u);
    EXPECT_TRUE(m_log.Contains(
        L"ProcessExclusionLimit (0x4e20) exceeds maximum (0x4000). Set ProcessExclusionLimit to maximum."));
    EXPECT_EQ(CBraskSysEvtHelper::SetProcessExclusionLimit(500), VESK_S_EXCLUSION_LIMIT_WRITTEN);
    EXPECT_EQ(stored(), 1024u);
    EXPECT_TRUE(
        m_log.Contains(L"ProcessExclusionLimit (0x1f4) below minimum (0x400). Set ProcessExclusionLimit to minimum."));

    PrivateHklm::SetDword(kParameters, L"KernelExclusionLimit", 20000);
    EXPECT_EQ(CBraskSysEvtHelper::SetProcessExclusionLimit(20000), VESK_OK);
    EXPECT_EQ(stored(), 20000u) << "an equal value is left as it is";
    EXPECT_TRUE(m_log.Contains(L"<== CBraskSysEvtHelper::SetProcessExclusionLimit,asRet = 0x20ff0000"));
}

// Each limit at its value and both neighbours: only a value outside the range
// is moved to it, with its notice.
TEST_F(DriverFileShares, ExclusionLimitIsMovedOnlyWhenOutsideItsRange)
{
    PrivateHklm::SetDword(kParameters, L"Other", 0);
    const struct {
        uint32_t asked;
        DWORD written;
        bool notice;
    } cases[] = {{1023, 1024, true},    {1024, 1024, false},   {1025, 1025, false},
                 {16383, 16383, false}, {16384, 16384, false}, {16385, 16384, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        PrivateHklm::SetDword(kParameters, L"KernelExclusionLimit", 1);
        m_log.Clear();
        EXPECT_EQ(CBraskSysEvtHelper::SetProcessExclusionLimit(c.asked), VESK_S_EXCLUSION_LIMIT_WRITTEN);
        DWORD value = 0;
        DWORD size = sizeof value;
        RegGetValueW(HKEY_LOCAL_MACHINE, kParameters, L"KernelExclusionLimit", RRF_RT_REG_DWORD, nullptr, &value,
                     &size);
        EXPECT_EQ(value, c.written);
        EXPECT_EQ(m_log.Contains(L"Set ProcessExclusionLimit to m"), c.notice);
    }
}

}  // namespace
