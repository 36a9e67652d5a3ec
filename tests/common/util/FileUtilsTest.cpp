#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileUtils.h"
#include "FileVersion.h"
#include "LogCapture.h"
#include "TestPaths.h"
#include "UniqueHandle.h"

namespace {

// A private folder on the system drive, emptied when the test ends.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"sarvock_fu_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(GetTickCount64()) + L"\\";
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        for (const std::wstring& file : m_files) {
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW(m_path.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring Make(const std::wstring& name, const char* content = "data")
    {
        const std::wstring path = Name(name);
        std::ofstream(std::filesystem::path(path), std::ios::binary) << content;
        return path;
    }
    std::wstring Name(const std::wstring& name)
    {
        m_files.push_back(m_path + name);
        return m_path + name;
    }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
};

TEST(FileUtils, ExistenceAndFolders)
{
    TempFolder folder;
    const std::wstring file = folder.Make(L"a.txt");
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_FALSE(IsDirectory(file.c_str()));
    EXPECT_TRUE(FileExists(folder.Path().c_str()));
    EXPECT_TRUE(IsDirectory(folder.Path().c_str()));
    EXPECT_FALSE(FileExists((folder.Path() + L"missing").c_str()));
    EXPECT_FALSE(IsDirectory((folder.Path() + L"missing").c_str()));
    EXPECT_FALSE(FileExists(nullptr));
}

TEST(MoveOrCopyFile, ResetsAttributesEvenWhenTheMoveThenFails)
{
    TempFolder folder;
    const std::wstring source = folder.Make(L"ro.txt");
    SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    const std::wstring taken = folder.Make(L"taken.txt");
    LogCapture log(2);
    EXPECT_FALSE(MoveOrCopyFile(source.c_str(), taken.c_str(), 0, true));  // destination exists
    EXPECT_TRUE(log.Contains(L"Reset file attributes to FILE_ATTRIBUTE_NORMAL: " + source));
    EXPECT_EQ(GetFileAttributesW(source.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);

    EXPECT_TRUE(MoveOrCopyFile(source.c_str(), taken.c_str(), MOVEFILE_REPLACE_EXISTING, false));
    EXPECT_FALSE(FileExists(source.c_str()));
    EXPECT_TRUE(FileExists(taken.c_str()));
}

// Only a move that the system does not support falls back to delete and
// move: a move that failed for another reason (here the source is in use, so
// the error is a sharing violation) leaves the destination as it was.
TEST(MoveOrCopyFile, AMoveThatFailsForAnotherReasonDoesNotFallBack)
{
    TempFolder folder;
    const std::wstring source = folder.Make(L"in-use.txt", "new");
    const std::wstring target = folder.Make(L"kept.txt", "old");
    const unique_file held(CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(MoveOrCopyFile(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING, false));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    std::string content;
    std::ifstream(std::filesystem::path(target)) >> content;
    EXPECT_EQ(content, "old") << "the destination was deleted for a fall-back";
}

TEST(MoveOrCopyFile, FallBackCopiesAcrossDrivesOnlyWhenAllowed)
{
    TempFolder folder;
    const std::wstring source = folder.Make(L"cross.txt", "payload");
    // Z: is a drive of its own in the test prefix.
    const std::wstring target = L"Z:\\tmp\\sarvock_cross_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(target.c_str());

    EXPECT_FALSE(MoveAfterUnsupportedMove(source.c_str(), target.c_str(), 0));
    EXPECT_TRUE(FileExists(source.c_str()));
    ASSERT_TRUE(MoveAfterUnsupportedMove(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_FALSE(FileExists(source.c_str()));
    std::string content;
    std::ifstream(std::filesystem::path(target)) >> content;
    EXPECT_EQ(content, "payload");

    // An existing destination stops the copy unless replacing is allowed.
    const std::wstring again = folder.Make(L"again.txt", "second");
    EXPECT_FALSE(MoveAfterUnsupportedMove(again.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_TRUE(
        MoveAfterUnsupportedMove(again.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING));
    DeleteFileW(target.c_str());
}

TEST(MoveOrCopyFile, FallBackOnOneDriveReplacesAndNeverReadsAMissingDestination)
{
    TempFolder folder;
    const std::wstring source = folder.Make(L"s.txt", "new");
    const std::wstring target = folder.Make(L"t.txt", "old");
    EXPECT_FALSE(MoveAfterUnsupportedMove(source.c_str(), target.c_str(), 0));
    EXPECT_TRUE(MoveAfterUnsupportedMove(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    std::string content;
    std::ifstream(std::filesystem::path(target)) >> content;
    EXPECT_EQ(content, "new");

    EXPECT_FALSE(MoveAfterUnsupportedMove(target.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_FALSE(MoveAfterUnsupportedMove(target.c_str(), L"", MOVEFILE_COPY_ALLOWED));
    EXPECT_TRUE(FileExists(target.c_str()));
}

TEST(DecodeFileAccessMask, GenericSpecificAndEmptyMasks)
{
    struct Case {
        uint32_t mask, options;
        FileAccessFlags flags;
    };
    const Case cases[] = {
        {0, 0, {1, 1, 1, 0}},
        {0, 4, {1, 1, 1, 1}},
        {FILE_READ_DATA, 4, {1, 0, 0, 0}},
        {FILE_WRITE_DATA | FILE_EXECUTE, 0, {0, 1, 1, 0}},
        {GENERIC_ALL, 0, {1, 1, 1, 0}},
        {GENERIC_READ | DELETE, 4, {1, 0, 0, 1}},
        {GENERIC_WRITE | DELETE, 0, {0, 1, 0, 0}},
        {GENERIC_EXECUTE, 0, {0, 0, 1, 0}},
        {DELETE, 4, {0, 0, 0, 1}},
        {DELETE, 3, {0, 0, 0, 0}},
        {SYNCHRONIZE, 4, {1, 1, 1, 1}},  // no specific right: everything
        {FILE_READ_ATTRIBUTES, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FileAccessFlags flags{9, 9, 9, 9};
        DecodeFileAccessMask(c.mask, c.options, flags);
        EXPECT_EQ(flags.bRead, c.flags.bRead) << std::hex << c.mask;
        EXPECT_EQ(flags.bWrite, c.flags.bWrite) << std::hex << c.mask;
        EXPECT_EQ(flags.bExecute, c.flags.bExecute) << std::hex << c.mask;
        EXPECT_EQ(flags.bDelete, c.flags.bDelete) << std::hex << c.mask << " " << c.options;
    }
}

// Every right that changes a file or its security counts, whatever the decoded
// read, write and execute flags say; reading, executing and waiting do not.
TEST(AsksToModifyFile, EachRightAlone)
{
    const struct {
        uint32_t mask;
        bool modifies;
    } cases[] = {
        {0x00000001, false},  // FILE_READ_DATA
        {0x00000002, true},   // FILE_WRITE_DATA
        {0x00000004, true},   // FILE_APPEND_DATA
        {0x00000008, false},  // FILE_READ_EA
        {0x00000010, true},   // FILE_WRITE_EA
        {0x00000020, false},  // FILE_EXECUTE
        {0x00000040, true},   // FILE_DELETE_CHILD
        {0x00000080, false},  // FILE_READ_ATTRIBUTES
        {0x00000100, true},   // FILE_WRITE_ATTRIBUTES
        {0x00010000, true},   // DELETE
        {0x00020001, false},  // READ_CONTROL with FILE_READ_DATA
        {0x00040001, true},   // WRITE_DAC with FILE_READ_DATA
        {0x00080001, true},   // WRITE_OWNER with FILE_READ_DATA
        {0x00100001, false},  // SYNCHRONIZE with FILE_READ_DATA
        {0x80000000, false},  // GENERIC_READ
        {0x40000000, true},   // GENERIC_WRITE
        {0x20000000, false},  // GENERIC_EXECUTE
        {0x10000000, true},   // GENERIC_ALL
        {0x80000004, true},   // GENERIC_READ with FILE_APPEND_DATA
        {0x00120089, false},  // FILE_GENERIC_READ
        {0x001200A0, false},  // FILE_GENERIC_EXECUTE
        {0x00000000, true},   // no right named: every right
        {0x00100000, true},   // SYNCHRONIZE alone: no right named either
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsksToModifyFile(c.mask), c.modifies) << std::hex << c.mask;
}

TEST(FileVersion, ShortVersionTakesTheFourthNumber)
{
    std::wstring text = L"unchanged";
    EXPECT_TRUE(FormatVersionString((TestBinDir() + L"version_fixture.dll").c_str(), text));
    EXPECT_EQ(text, L"3.7.42");
    text = L"unchanged";
    EXPECT_FALSE(FormatVersionString((TestBinDir() + L"missing.dll").c_str(), text));
    EXPECT_FALSE(FormatVersionString((TestBinDir() + L"util_test_helper.exe").c_str(), text));  // no resource
    EXPECT_FALSE(FormatVersionString(nullptr, text));
    EXPECT_EQ(text, L"unchanged");
}

TEST(FileVersion, StringEntriesForEveryTranslationInTableOrder)
{
    LogCapture log(2);
    const FileInformationHelper helper((TestBinDir() + L"version_fixture.dll").c_str());
    ASSERT_TRUE(helper.IsValid());
    std::vector<std::wstring> values;
    EXPECT_TRUE(helper.QueryStringFileInfo(values, FILE_INFO_DESCRIPTION));
    EXPECT_EQ(values, (std::vector<std::wstring>{L"Testbibliothek", L"Fixture library"}));
    EXPECT_TRUE(log.Contains(L"\\StringFileInfo\\040704e4\\FileDescription = Testbibliothek"));

    values.clear();
    EXPECT_TRUE(helper.QueryStringFileInfo(values, FILE_INFO_ORIGINAL_FILENAME));
    EXPECT_EQ(values, (std::vector<std::wstring>{L"version_fixture.dll"}));  // one translation lacks it
    values.clear();
    EXPECT_TRUE(helper.QueryStringFileInfo(values, 1));  // the file version text, not the product's
    EXPECT_EQ(values, (std::vector<std::wstring>{L"3.7.11.42 de", L"3.7.11.42"}));
    EXPECT_FALSE(helper.QueryStringFileInfo(values, 3));
}

TEST(FileVersion, FilesWithoutAResourceLeaveTheHelperInvalid)
{
    LogCapture log(2);
    const FileInformationHelper none((TestBinDir() + L"util_test_helper.exe").c_str());
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(log.Contains(L"GetFileVersionInfoSizeW error = "));
    const FileInformationHelper null(nullptr);
    EXPECT_TRUE(log.Contains(L"Invalid parameter"));
    std::vector<std::wstring> values;
    EXPECT_FALSE(null.QueryStringFileInfo(values, 0));
    EXPECT_TRUE(values.empty());
}

}  // namespace
