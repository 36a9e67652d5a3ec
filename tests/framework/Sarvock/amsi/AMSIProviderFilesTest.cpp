// Moving an installed provider out of the way, copying one in, reading versions.
#include <filesystem>

#include "AmsiFixture.h"
#include "LogCapture.h"

namespace {
namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const std::wstring& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename());
    return files;
}

using ProviderFilesTest = AmsiFixture;

TEST_F(ProviderFilesTest, AFileThatCannotBeDeletedIsRenamedInItsFolder)
{
    CAMSIHelper helper = MakeHelper();
    EXPECT_TRUE(helper.DeleteOrRenameAMSIFile(Installed64(), Folder64())) << "a missing file is already gone";

    Install(Installed64(), kVersionA);
    ASSERT_TRUE(SetFileAttributesW(Installed64().c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_FALSE(DeleteFileW(Installed64().c_str())) << "the fixture needs a file that refuses deletion";

    EXPECT_TRUE(helper.DeleteOrRenameAMSIFile(Installed64(), Folder64()));
    EXPECT_FALSE(fs::exists(Installed64()));
    const auto files = FilesIn(Folder64());
    ASSERT_EQ(files.size(), 1u) << "only the renamed file, no stray empty one";
    EXPECT_EQ(files[0].wstring().substr(0, 3), L"QxA");
    EXPECT_EQ(VersionText(Folder64() + files[0].wstring()), L"6.6.1000");
    // The renamed file goes at the next restart: its entry has no target.
    EXPECT_EQ(TakeBootRenames(Folder64()),
              std::vector<std::wstring>{L"\\??\\" + Folder64() + files[0].wstring() + L"|"});
}

TEST_F(ProviderFilesTest, CopyCreatesTheMissingFolderAndReplacesTheInstalledFile)
{
    CAMSIHelper helper = MakeHelper();
    const std::wstring nested = Folder64() + L"deeper\\still\\";
    const std::wstring target = nested + L"QxAMSIProvider64.dll";
    EXPECT_TRUE(helper.CopyAMSIFile(ShippedFolder(kVersionA) + L"QxAMSIProvider64.dll", target, nested));
    EXPECT_EQ(VersionText(target), L"6.6.1000");
    EXPECT_TRUE(helper.CopyAMSIFile(ShippedFolder(kVersionOlder) + L"QxAMSIProvider64.dll", target, nested));
    EXPECT_EQ(VersionText(target), L"6.5.2000");

    LogCapture log;
    EXPECT_FALSE(helper.CopyAMSIFile(ShippedFolder(kVersionA) + L"Missing.dll", target, nested));
    EXPECT_TRUE(log.Contains(L"Copy file failed."));
    fs::remove_all(Folder64() + L"deeper");
}

TEST_F(ProviderFilesTest, FileVersionIsMajorMinorAndFourthPart)
{
    LogCapture log;
    CAMSIHelper helper = MakeHelper();
    std::wstring version = L"unchanged";
    EXPECT_EQ(helper.GetFileVersion(ShippedFolder(kVersionOlder) + L"QxAMSIProvider.dll", version), VESK_OK);
    EXPECT_EQ(version, L"6.5.2000");

    version = L"unchanged";
    EXPECT_EQ(helper.GetFileVersion(Installed64(), version), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(version, L"unchanged");
    EXPECT_TRUE(log.Contains(L"Cannot get the version of file: " + Installed64()));
}

}  // namespace
