// The default protected items: every machine layout gives a list the driver
// accepts whole, with the platform's folders, drivers, keys and processes.
#include <algorithm>

#include "SelfProtectFixture.h"
#include "SelfProtectItemList.h"

namespace {

constexpr const wchar_t* kIFEO = L"\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\";

SelfProtectInputs FullInputs()
{
    SelfProtectInputs inputs;
    inputs.wstrInstallFolder = L"C:\\Program Files\\Orlith\\VESK\\";
    inputs.wstrWindowsFolder = L"C:\\Windows";
    inputs.wstrQuarantineFolder = L"C:\\ProgramData\\Orlith\\VESK\\Quarantine\\";
    inputs.wstrKmtFolder = L"C:\\ProgramData\\Orlith\\VESK\\data\\10012\\";
    inputs.wstrQxfbeFolder = L"C:\\ProgramData\\Orlith\\VESK\\data\\10012\\";
    inputs.bHasAMSIHelper = true;
    inputs.bAMSIPathsResolved = true;
    inputs.wstrAMSIFolder64 = L"C:\\Windows\\system32\\QxAMSI\\";
    inputs.wstrAMSIFolder32 = L"C:\\Windows\\SysWOW64\\QxAMSI\\";
    inputs.uiOwnPid = 400;
    inputs.uiWatchDogPid = 404;
    return inputs;
}

std::vector<std::wstring> RowsOf(const SelfProtectInputs& inputs)
{
    return Rows(CSelfProtectItemList::Build(inputs).Items());
}

bool Has(const std::vector<std::wstring>& rows, const std::wstring& row)
{
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

size_t CountContaining(const std::vector<std::wstring>& rows, const std::wstring& part)
{
    return std::count_if(rows.begin(), rows.end(), [&](const std::wstring& r) { return r.find(part) != r.npos; });
}

}  // namespace

TEST(SelfProtectItemList, FullLayoutInOrderWithTheFlagsOfEachKind)
{
    const std::wstring clsid = L"{7c78d80d-77fd-4a05-8c52-eab6e140f021}\\";
    const std::wstring ifeo = std::wstring(kIFEO);
    const std::vector<std::wstring> expected = {
        L"3 1 c:\\program files\\orlith\\vesk",
        L"3 1 c:\\program files\\orlith\\Artifact\\",
        L"3 1 c:\\programdata\\orlith\\vesk\\quarantine\\",
        L"3 1 c:\\programdata\\orlith\\vesk\\data\\10012\\",
        L"3 1 c:\\programdata\\orlith\\vesk\\data\\10012\\",
        L"3 0 c:\\windows\\system32\\drivers\\qxdorn.sys",
        L"3 0 c:\\windows\\system32\\drivers\\qxosk.sys",
        L"3 0 c:\\windows\\system32\\drivers\\qxkmt.sys",
        L"3 0 c:\\windows\\system32\\drivers\\qxfbe.sys",
        L"3 1 C:\\Windows\\system32\\QxAMSI\\",
        L"2 1 HKCR\\CLSID\\" + clsid,
        L"2 1 HKLM\\SOFTWARE\\Microsoft\\AMSI\\Providers\\" + clsid,
        L"3 1 C:\\Windows\\SysWOW64\\QxAMSI\\",
        L"2 1 HKCR\\WOW6432Node\\CLSID\\" + clsid,
        L"2 1 HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\AMSI\\Providers\\" + clsid,
        L"4 0 c:\\program files\\orlith\\vesk\\Marrowind.exe",
        L"4 0 c:\\program files\\orlith\\vesk\\Tallowick.exe",
        L"2 1 HKLM\\SOFTWARE\\Orlith\\VESK",
        L"2 1 HKLM\\SOFTWARE\\Orlith\\BRASK",
        L"2 1 HKLM\\SOFTWARE\\Orlith\\WL",
        L"2 1 HKLM\\SOFTWARE\\Orlith\\VESKStatus",
        L"2 1 HKLM\\SYSTEM\\CurrentControlSet\\Services\\vesk",
        L"2 1 HKLM\\SYSTEM\\CurrentControlSet\\Services\\qxdorn",
        L"2 1 HKCC\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_QXDORN\\",
        L"2 1 HKLM" + ifeo + L"Marrowind.exe",
        L"2 1 HKLM" + ifeo + L"Tallowick.exe",
        L"2 1 HKU\\S-1-5-18" + ifeo + L"Marrowind.exe",
        L"2 1 HKU\\S-1-5-18" + ifeo + L"Tallowick.exe",
        L"2 1 HKU\\.DEFAULT" + ifeo + L"Marrowind.exe",
        L"2 1 HKU\\.DEFAULT" + ifeo + L"Tallowick.exe",
        L"pid 400",
        L"pid 404",
    };
    EXPECT_EQ(RowsOf(FullInputs()), expected);

    SelfProtectInputs noBackslash = FullInputs();
    noBackslash.wstrInstallFolder = L"C:\\Program Files\\Orlith\\VESK";
    EXPECT_EQ(RowsOf(noBackslash), expected) << "a trailing backslash changes nothing";

    const SelfProtectFolders folders = CSelfProtectItemList::Build(FullInputs()).Folders();
    EXPECT_EQ(folders.wstrDebugFolder, L"c:\\program files\\orlith\\vesk\\debug\\");
    EXPECT_EQ(folders.wstrDumpFolder, L"c:\\program files\\orlith\\vesk\\dump\\");
}

TEST(SelfProtectItemList, AMSIItemsFollowTheHelperAndItsPaths)
{
    SelfProtectInputs none = FullInputs();
    none.bHasAMSIHelper = false;
    const auto withoutHelper = RowsOf(none);
    EXPECT_EQ(CountContaining(withoutHelper, L"AMSI"), 0u);
    EXPECT_EQ(CountContaining(withoutHelper, L"CLSID"), 0u);

    SelfProtectInputs unresolved = FullInputs();
    unresolved.bAMSIPathsResolved = false;
    const auto rows = RowsOf(unresolved);
    EXPECT_EQ(CountContaining(rows, L"QxAMSI"), 0u) << "no folder the helper could not form";
    EXPECT_EQ(CountContaining(rows, L"WOW6432Node"), 0u);
    EXPECT_EQ(CountContaining(rows, L"{7c78d80d"), 2u) << "the two 64-bit keys stay";
}

// The driver refuses a whole list that holds an empty path or an id of 0, and
// then protects nothing at all: such items are left out.
TEST(SelfProtectItemList, ItemsTheMachineCannotNameAreLeftOut)
{
    SelfProtectInputs noWatchDog = FullInputs();
    noWatchDog.uiWatchDogPid = 0;
    const auto rows = RowsOf(noWatchDog);
    EXPECT_TRUE(Has(rows, L"pid 400"));
    EXPECT_FALSE(Has(rows, L"pid 0"));

    SelfProtectInputs unknown = FullInputs();
    unknown.wstrInstallFolder.clear();
    unknown.wstrWindowsFolder.clear();
    unknown.wstrKmtFolder.clear();
    const CSelfProtectItemList list = CSelfProtectItemList::Build(unknown);
    const auto unknownRows = Rows(list.Items());
    EXPECT_EQ(CountContaining(unknownRows, L"rtifact"), 0u);
    EXPECT_EQ(CountContaining(unknownRows, L"Marrowind.exe"), 3u) << "only the registry keys";
    EXPECT_TRUE(Has(unknownRows, L"3 0 system32\\drivers\\qxdorn.sys")) << "as the list has always named them";
    EXPECT_TRUE(list.Folders().wstrDebugFolder.empty()) << "no exempt folder without the installation folder";
    for (const ProtectedItem& item : list.Items())
        EXPECT_TRUE(item.Type == PROTECTED_ITEM_PID ? item.Pid != 0 : item.PathLength != 0);

    for (const wchar_t* folder : {L"C:\\VESK", L"C:\\Program Files\\Orlith\\Sarvock", L"VESK"}) {
        SelfProtectInputs odd = FullInputs();
        odd.wstrInstallFolder = folder;
        const auto oddRows = RowsOf(odd);
        const bool sibling = CountContaining(oddRows, L"rtifact") != 0;
        EXPECT_EQ(sibling, std::wstring(folder) == L"C:\\VESK") << folder;
    }
}

TEST(SelfProtectItemList, ConfiguredProcessPathsAreAppendedAsImages)
{
    CSelfProtectItemList list = CSelfProtectItemList::Build(FullInputs());
    const size_t defaults = list.Items().size();
    list.AppendImagePath(L"c:\\tools\\*\\agent.exe");
    list.AppendImagePath(L"");
    const auto rows = Rows(list.Items());
    ASSERT_EQ(rows.size(), defaults + 1);
    EXPECT_EQ(rows.back(), L"4 0 c:\\tools\\*\\agent.exe");
}
