// The IFEO keys of the host processes and the hand-over of the default
// protected items to the driver.
#include <string>
#include <utility>

#include "SelfProtectFixture.h"
#include "SelfProtectPolicy.h"
#include "VeskIFEORegistry.h"

namespace {

// The six keys as the host processes' settings are looked up, in their order.
size_t ExistingIFEOKeys()
{
    const std::wstring options = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\";
    const std::pair<HKEY, std::wstring> keys[] = {
        {HKEY_LOCAL_MACHINE, options + L"Marrowind.exe"},
        {HKEY_LOCAL_MACHINE, options + L"Tallowick.exe"},
        {HKEY_USERS, L"S-1-5-18\\" + options + L"Marrowind.exe"},
        {HKEY_USERS, L"S-1-5-18\\" + options + L"Tallowick.exe"},
        {HKEY_USERS, L".DEFAULT\\" + options + L"Marrowind.exe"},
        {HKEY_USERS, L".DEFAULT\\" + options + L"Tallowick.exe"},
    };
    size_t count = 0;
    for (const auto& [root, subKey] : keys)
        count += PrivateRoots::Exists(root, subKey.c_str()) ? 1 : 0;
    return count;
}

SelfProtectInputs Inputs()
{
    SelfProtectInputs inputs;
    inputs.wstrInstallFolder = L"C:\\Program Files\\Orlith\\VESK\\";
    inputs.wstrWindowsFolder = L"C:\\Windows";
    inputs.uiOwnPid = 400;
    return inputs;
}

ProtectedItemList OnePath(uint32_t type, const wchar_t* path)
{
    ProtectedItemList list{};
    list.Count = 1;
    list.Items[0].Type = type;
    list.Items[0].pwszPath = path;
    list.Items[0].PathLength = static_cast<uint32_t>(wcslen(path));
    list.Items[0].Flags = 1;
    return list;
}

}  // namespace

TEST(VeskIFEORegistry, AllSixStepsRunAndTheLastFailureIsTheResult)
{
    PrivateRoots roots;
    EXPECT_EQ(DeleteVeskIFEORegistry(), ERROR_FILE_NOT_FOUND) << "none of the keys exists";
    EXPECT_EQ(CreateVeskIFEORegistry(), ERROR_SUCCESS);
    EXPECT_EQ(ExistingIFEOKeys(), 6u);
    EXPECT_EQ(CreateVeskIFEORegistry(), ERROR_SUCCESS) << "existing keys are opened";
    EXPECT_EQ(DeleteVeskIFEORegistry(), ERROR_SUCCESS);
    EXPECT_EQ(ExistingIFEOKeys(), 0u);

    // A root that cannot be reached fails its step; every other step runs.
    std::array<IFEOKey, 6> keys = kVeskIFEOKeys;
    keys[2].hRoot = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7FFF0));
    EXPECT_EQ(CreateVeskIFEORegistry(keys), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ExistingIFEOKeys(), 5u);
    EXPECT_FALSE(PrivateRoots::Exists(kVeskIFEOKeys[2].hRoot, kVeskIFEOKeys[2].pwszSubKey));
    EXPECT_EQ(DeleteVeskIFEORegistry(), ERROR_FILE_NOT_FOUND) << "key 3 did not exist; the others went";
    EXPECT_EQ(ExistingIFEOKeys(), 0u);
}

class SelfProtectPolicyTest : public StandinHelperTest {
protected:
    PrivateRoots m_roots;
};

TEST_F(SelfProtectPolicyTest, DefaultItemsReachTheDriverAndCannotBeRemoved)
{
    CSelfProtectPolicy policy(false);
    ASSERT_TRUE(policy.SetSelfProtectPolicy(Inputs(), {L"c:\\tools\\agent.exe"}, Helper()));
    EXPECT_EQ(ExistingIFEOKeys(), 0u) << "with self-protection off no key is touched";
    EXPECT_TRUE(QxStandin_IsProtectedPath(PROTECTED_ITEM_FILE_PATH, L"c:\\program files\\orlith\\vesk"));
    EXPECT_TRUE(QxStandin_IsProtectedPath(PROTECTED_ITEM_REG_PATH, L"HKLM\\SOFTWARE\\Orlith\\VESK"));
    EXPECT_TRUE(QxStandin_IsProtectedPath(
        PROTECTED_ITEM_REG_PATH,
        L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe"));
    EXPECT_TRUE(QxStandin_IsProtectedPath(PROTECTED_ITEM_IMAGE_PATH, L"c:\\tools\\agent.exe"));
    EXPECT_TRUE(QxStandin_IsProtectedPid(400));
    EXPECT_EQ(policy.Folders().wstrDebugFolder, L"c:\\program files\\orlith\\vesk\\debug\\");

    // The defaults were recorded before the configured paths were added.
    const ProtectedItemList key = OnePath(PROTECTED_ITEM_REG_PATH, L"hklm\\software\\orlith\\vesk\\Sub");
    EXPECT_EQ(Helper().RemoveProtectedItems(&key), VESK_E_PROTECTED_ITEM_IS_DEFAULT);
    const ProtectedItemList configured = OnePath(PROTECTED_ITEM_IMAGE_PATH, L"c:\\tools\\agent.exe");
    EXPECT_EQ(Helper().RemoveProtectedItems(&configured), VESK_OK);
}

TEST_F(SelfProtectPolicyTest, OnlyTheHandOverDecidesTheResult)
{
    CSelfProtectPolicy policy(false);
    QxStandin_SetFailure("AddProtectedItems", 0xE0000001, 1);
    EXPECT_FALSE(policy.SetSelfProtectPolicy(Inputs(), {}, Helper()));
    EXPECT_TRUE(m_log.Contains(L"Add protected items unsuccessfully. status=0xe0ff0001"));

    // No installation folder, no Windows folder and no watch-dog: still a list
    // the driver takes whole.
    SelfProtectInputs bare;
    bare.uiOwnPid = 400;
    EXPECT_TRUE(policy.SetSelfProtectPolicy(bare, {}, Helper()));
    EXPECT_TRUE(QxStandin_IsProtectedPid(400));
}

TEST_F(SelfProtectPolicyTest, TheSwitchKeepsTheIFEOKeys)
{
    CSelfProtectPolicy policy(true);
    ASSERT_TRUE(policy.SetSelfProtectPolicy(Inputs(), {}, Helper()));
    EXPECT_EQ(ExistingIFEOKeys(), 6u);

    // The current value changes nothing: a key deleted meanwhile stays deleted.
    RegDeleteTreeW(kVeskIFEOKeys[0].hRoot, kVeskIFEOKeys[0].pwszSubKey);
    policy.UpdateIFEORegistry(true);
    EXPECT_EQ(ExistingIFEOKeys(), 5u);

    policy.UpdateIFEORegistry(false);
    EXPECT_EQ(ExistingIFEOKeys(), 0u);
    EXPECT_FALSE(policy.IsSelfProtectMainObjective());
    m_log.Clear();
    policy.DeleteIFEORegistryWhenOn();  // off: nothing to delete, nothing logged
    EXPECT_FALSE(m_log.Contains(L"Key might not eixst"));

    policy.UpdateIFEORegistry(true);
    EXPECT_EQ(ExistingIFEOKeys(), 6u);
    policy.DeleteIFEORegistryWhenOn();
    EXPECT_EQ(ExistingIFEOKeys(), 0u);
}
