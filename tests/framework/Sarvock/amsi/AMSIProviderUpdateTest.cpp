// Updating the installed providers from the shipped files.
#include <filesystem>
#include <fstream>

#include "AmsiFixture.h"
#include "LogCapture.h"

namespace {
namespace fs = std::filesystem;

// Extra bytes after the image keep the version resource readable and show
// whether the file was replaced.
void Mark(const std::wstring& path)
{
    std::ofstream(fs::path(path), std::ios::binary | std::ios::app) << "installed-marker";
}
bool Marked(const std::wstring& path, const wchar_t* version)
{
    const fs::path shipped = fs::path(AmsiFixture::ShippedFolder(version)) / fs::path(path).filename();
    return fs::file_size(path) == fs::file_size(shipped) + 16;
}

using UpdateTest = AmsiFixture;

TEST_F(UpdateTest, ReplacesAnInstalledFileWhoseVersionTextDiffersEvenWhenOlder)
{
    struct Case {
        const wchar_t* installed;  // null: nothing installed
        const wchar_t* shipped;
        bool copied;
        const wchar_t* versionAfter;
    };
    const Case cases[] = {
        {nullptr, kVersionA, true, L"6.6.1000"},
        {kVersionA, kVersionA, false, L"6.6.1000"},
        {kVersionA, kVersionOlder, true, L"6.5.2000"},
        {kVersionA, kVersionSameText, false, L"6.6.1000"},  // the third part is not in the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.installed ? c.installed : L"none") + L" <- " + c.shipped);
        TearDown();
        SetUp();
        for (const std::wstring& path : {Installed64(), Installed32()}) {
            if (c.installed) {
                Install(path, c.installed);
                Mark(path);
            }
        }
        CAMSIHelper helper = MakeHelper();
        ASSERT_EQ(helper.UpdateAMSIProvider(ShippedFolder(c.shipped)), VESK_OK);
        for (const std::wstring& path : {Installed64(), Installed32()}) {
            EXPECT_EQ(VersionText(path), c.versionAfter);
            if (c.installed)
                EXPECT_EQ(Marked(path, c.installed), !c.copied);
        }
    }
}

TEST_F(UpdateTest, SameVersionIsNotCopiedButARequestedRegistrationIsRepeated)
{
    LogCapture log;
    Install(Installed64(), kVersionA);
    Install(Installed32(), kVersionA);
    CAMSIHelper helper = MakeHelper();
    ASSERT_TRUE(helper.SetRegisterAMSI(true));
    ASSERT_TRUE(helper.RemoveAMSIReg64() && helper.RemoveAMSIReg32());
    ASSERT_TRUE(AllKeys(false, false));

    EXPECT_EQ(helper.UpdateAMSIProvider(ShippedFolder(kVersionA)), VESK_OK);
    EXPECT_TRUE(AllKeys(true, true));
    EXPECT_TRUE(log.Contains(L"AMSI Provider under Sys32 is the newest one, skip update. version = 6.6.1000"));
    EXPECT_TRUE(log.Contains(L"AMSI Provider under Wow64 is the newest one, skip update. version = 6.6.1000"));
}

TEST_F(UpdateTest, AFailedCopyOfThe64BitFileStopsBeforeThe32BitFile)
{
    CAMSIHelper helper = MakeHelper();
    EXPECT_EQ(helper.UpdateAMSIProvider(ShippedCopy(kVersionA, false, true)), VESK_E_AMSI_PROVIDER_UPDATE);
    EXPECT_FALSE(fs::exists(Installed64()));
    EXPECT_FALSE(fs::exists(Installed32()));
}

TEST_F(UpdateTest, AShippedFileThatIsNotTheMakersIsRemovedWithItsRegistration)
{
    Install(Installed64(), kVersionA);
    Install(Installed32(), kVersionA);
    CAMSIHelper helper = MakeHelper();
    ASSERT_TRUE(helper.SetRegisterAMSI(true));
    const std::wstring shipped = ShippedCopy(kVersionOlder, true, true);
    Tamper(shipped + L"QxAMSIProvider64.dll");

    EXPECT_EQ(helper.UpdateAMSIProvider(shipped), VESK_E_SIGNATURE_INVALID);
    EXPECT_FALSE(fs::exists(Installed64()));
    EXPECT_TRUE(AllKeys(false, true));
    EXPECT_EQ(VersionText(Installed32()), L"6.6.1000") << "the 32-bit file is not looked at after a 64-bit failure";
}

TEST_F(UpdateTest, NothingIsDoneWithoutFoldersOrSourceFolder)
{
    CAMSIHelper notReady([](const std::wstring&) { return true; }, std::nullopt);
    EXPECT_FALSE(notReady.IsReady());
    EXPECT_EQ(notReady.UpdateAMSIProvider(ShippedFolder(kVersionA)), VESK_E_AMSI_PROVIDER_UPDATE);
    EXPECT_EQ(notReady.HealInstalledProviders(ShippedFolder(kVersionA)), VESK_E_NOT_INITIALIZED);
    notReady.UninstallAMSIProvider();

    CAMSIHelper helper = MakeHelper();
    EXPECT_EQ(helper.UpdateAMSIProvider(L""), VESK_E_AMSI_PROVIDER_UPDATE);
    EXPECT_FALSE(fs::exists(Folder64()));
    EXPECT_FALSE(fs::exists(Folder32()));
}

TEST_F(UpdateTest, DestinationsAreFormedFromTheSystemFolders)
{
    const auto machine = QueryAMSISystemFolders();
    ASSERT_TRUE(machine.has_value());
    const CAMSIHelper ofThisMachine;
    EXPECT_TRUE(ofThisMachine.IsReady());
    EXPECT_EQ(ofThisMachine.Settings().m_wstrAMSIFile64, machine->wstrSystem + L"\\QxAMSI\\QxAMSIProvider64.dll");
    EXPECT_EQ(ofThisMachine.Settings().m_wstrAMSIFile32, machine->wstrSystemX86 + L"\\QxAMSI\\QxAMSIProvider.dll");

    CAMSIHelper helper([](const std::wstring&) { return true; },
                       AMSISystemFolders{L"C:\\Windows\\system32", L"C:\\Windows\\SysWOW64\\"});
    const AMSIHelperSettings& s = helper.Settings();
    EXPECT_TRUE(s.m_bIsReady);
    EXPECT_EQ(s.m_wstrAMSIFolder64, L"C:\\Windows\\system32\\QxAMSI\\");
    EXPECT_EQ(s.m_wstrAMSIFile64, L"C:\\Windows\\system32\\QxAMSI\\QxAMSIProvider64.dll");
    EXPECT_EQ(s.m_wstrRegsvr32Cmd64, L"\"C:\\Windows\\system32\\regsvr32.exe\"");
    EXPECT_EQ(s.m_wstrAMSIFolder32, L"C:\\Windows\\SysWOW64\\QxAMSI\\");
    EXPECT_EQ(s.m_wstrAMSIFile32, L"C:\\Windows\\SysWOW64\\QxAMSI\\QxAMSIProvider.dll");
    EXPECT_EQ(s.m_wstrRegsvr32Cmd32, L"\"C:\\Windows\\SysWOW64\\regsvr32.exe\"");

    // A folder that the installation library cannot end with its backslash gives no destinations.
    const CAMSIHelper tooLong([](const std::wstring&) { return true; },
                              AMSISystemFolders{std::wstring(MAX_PATH + 8, L'a'), L"C:\\Windows\\SysWOW64"});
    EXPECT_FALSE(tooLong.IsReady());
}

}  // namespace
