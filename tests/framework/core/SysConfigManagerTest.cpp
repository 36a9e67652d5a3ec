/*
 * Exercises a repository that decrypts a configuration file, parses it as XML and then answers by
 * group and element name from memory. The tests write a file through the shared folder fixture,
 * load it and compare the status, the output string and, in some tests, the captured log. Together
 * they hold that a failed lookup leaves the output alone, that changes stay off the disk, and that
 * an object whose first load failed refuses reads, writes and additions.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "LogCapture.h"
#include "SysConfigFixture.h"
#include "SysConfigManager.h"

namespace {

constexpr wchar_t kFile[] = L"system_config.cfg";
constexpr wchar_t kGroup[] = L"VESK_ALL";

class SysConfigManagerTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
    SysConfigFolder m_folder;
};

TEST_F(SysConfigManagerTest, ReadsValuesByGroupAndName)
{
    m_folder.WriteEncrypted(kFile, kValidDocument);
    SysConfigManager repository(m_folder.Path().c_str(), kFile);
    ASSERT_EQ(repository.Load(), 1);

    // The value is what the output must hold after the call. For a failed lookup that is the
    // marker it went in with, which shows that the output wasn't written.
    struct Case {
        const wchar_t* name;
        VESKSTATUS status;
        const wchar_t* value;
    };
    // Names are compared with their case, so the lower-case spelling misses. The Unicode element
    // holds the UTF-8 bytes C3 A9 and E4 B8 AD, which must arrive as the two wide characters 00E9
    // and 4E2D.
    const Case cases[] = {
        {L"VESK_CFG_SP_MODULE_LOAD", VESK_OK, L"1"},
        {L"Twice", VESK_OK, L"first"},  // the first in document order
        {L"Empty", VESK_OK, L""},
        {L"Nested", VESK_OK, L""},  // its first child is no text
        {L"Unicode", VESK_OK, L"\x00E9\x4E2D"},
        {L"Missing", VESK_E_NOT_INITIALIZED, L"untouched"},
        {L"vesk_cfg_sp_module_load", VESK_E_NOT_INITIALIZED, L"untouched"},
        // A name is one element name, never a path of its own.
        {L"Nested/Inner", VESK_E_NOT_INITIALIZED, L"untouched"},
        {L"*", VESK_E_NOT_INITIALIZED, L"untouched"},
        {L"..", VESK_E_NOT_INITIALIZED, L"untouched"},
    };
    for (const Case& c : cases) {
        std::wstring value = L"untouched";
        EXPECT_EQ(repository.GetSysConfig(kGroup, c.name, value), c.status) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    std::wstring value = L"untouched";
    // The group is a single element name too: Inner does exist below Nested, but a path in the
    // group must not reach it.
    EXPECT_EQ(repository.GetSysConfig(L"VESK_ALL/Nested", L"Inner", value), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(repository.Unload());
    EXPECT_EQ(repository.IsConfigReady(), 0);
    // This name was found before the unload, so the failure comes from the dropped document.
    EXPECT_EQ(repository.GetSysConfig(kGroup, L"VESK_CFG_SP_MODULE_LOAD", value), VESK_E_NOT_INITIALIZED);
}

TEST_F(SysConfigManagerTest, FailedReadsAreLoggedWithThePathButAnEmptyNameIsNot)
{
    m_folder.WriteEncrypted(kFile, kValidDocument);
    SysConfigManager repository((m_folder.Path() + L"\\").c_str(), kFile);  // a doubled backslash is accepted
    LogCapture log(1);
    ASSERT_EQ(repository.Load(), 1);
    EXPECT_TRUE(log.Contains(L"==> SysConfigManager::loadFile,pwszFolderPath = " + m_folder.Path() +
                             L"\\, pwszConfigFileName = system_config.cfg"));
    EXPECT_TRUE(log.Contains(L"<== SysConfigManager::loadFile,m_bIsConfigReady = 1"));

    // Emptied so that the lines counted below come from the lookups and not from the load.
    log.Clear();
    std::wstring value;
    // The status is the same for an empty name and an unknown one; the log is where they differ.
    EXPECT_EQ(repository.GetSysConfig(kGroup, L"", value), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(repository.GetSysConfig(kGroup, L"Nope", value), VESK_E_NOT_INITIALIZED);
    const auto lines = log.Lines();
    // One line exactly, so a read doesn't trace its entry and exit as SetSysConfig does.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, L"GetSysConfig failed, id=Nope, xpath=[/SysConfigManager/VESK_ALL/Nope]");
    EXPECT_EQ(lines[0].level, 3u);
    EXPECT_EQ(lines[0].module, L"Core Config Repository");
}

TEST_F(SysConfigManagerTest, ChangesStayInMemoryAndAddNeverDuplicates)
{
    m_folder.WriteEncrypted(kFile, kValidDocument);
    SysConfigManager repository(m_folder.Path().c_str(), kFile);
    ASSERT_EQ(repository.Load(), 1);
    LogCapture log(1);
    std::wstring value;

    // The name occurs more than once. Set and Get have to settle on the same element, or the read
    // below would still give "first".
    EXPECT_EQ(repository.SetSysConfig(kGroup, L"Twice", L"changed"), VESK_OK);
    EXPECT_EQ(repository.GetSysConfig(kGroup, L"Twice", value), VESK_OK);
    EXPECT_EQ(value, L"changed");
    EXPECT_TRUE(
        log.Contains(L"==> SysConfigManager::SetSysConfig,wstrGroupName = VESK_ALL, wstrConfigName = "
                     L"Twice, wstrNewValue = changed"));
    EXPECT_TRUE(log.Contains(L"<== SysConfigManager::SetSysConfig,bRet = 1"));

    EXPECT_EQ(repository.SetSysConfig(kGroup, L"Empty", L"filled"), VESK_OK);  // had no text node yet
    EXPECT_EQ(repository.GetSysConfig(kGroup, L"Empty", value), VESK_OK);
    EXPECT_EQ(value, L"filled");

    // Set changes elements that exist and creates none, so the name stays unknown to the read that
    // follows.
    EXPECT_EQ(repository.SetSysConfig(kGroup, L"NotThere", L"x"), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(log.Contains(L"<== SysConfigManager::SetSysConfig,bRet = 0"));
    EXPECT_EQ(repository.GetSysConfig(kGroup, L"NotThere", value), VESK_E_NOT_INITIALIZED);

    // Proxy passwords never reach the log.
    log.Clear();
    // The document has no such element, so the call fails, and the value must stay out of the log
    // on that path as well.
    EXPECT_EQ(repository.SetSysConfig(kGroup, L"VESK_CFG_QXLNQ_CS_PROXY_AUTHPWD", L"s3cret"), VESK_E_NOT_INITIALIZED);
    for (const CapturedLine& line : log.Lines())
        EXPECT_EQ(line.text.find(L"s3cret"), std::wstring::npos) << line.text;

    // Add refuses a name the group already has, even though a document may bring in repeated ones
    // from the file.
    EXPECT_EQ(repository.AddSysConfig(kGroup, L"Twice", L"again"), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(repository.AddSysConfig(kGroup, L"Added", L"\x4E2D"), VESK_OK);
    EXPECT_EQ(repository.GetSysConfig(kGroup, L"Added", value), VESK_OK);
    EXPECT_EQ(value, L"\x4E2D");
    // The group isn't there yet and is created along with its first element.
    EXPECT_EQ(repository.AddSysConfig(L"NEW_GROUP", L"Item", L"v"), VESK_OK);
    EXPECT_EQ(repository.GetSysConfig(L"NEW_GROUP", L"Item", value), VESK_OK);
    EXPECT_EQ(value, L"v");
    EXPECT_EQ(repository.AddSysConfig(L"NEW_GROUP", L"", L"v"), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(repository.AddSysConfig(L"", L"Item", L"v"), VESK_E_NOT_INITIALIZED);

    // Nothing reaches the file: a fresh load sees the original.
    SysConfigManager fresh(m_folder.Path().c_str(), kFile);
    // The first object is still alive with its changes, so this load would show them if they had
    // reached the disk.
    ASSERT_EQ(fresh.Load(), 1);
    EXPECT_EQ(fresh.GetSysConfig(kGroup, L"Twice", value), VESK_OK);
    EXPECT_EQ(value, L"first");
    EXPECT_EQ(fresh.GetSysConfig(kGroup, L"Added", value), VESK_E_NOT_INITIALIZED);
}

TEST_F(SysConfigManagerTest, BadFilesLeaveTheRepositoryNotReady)
{
    const std::string valid = kValidDocument;
    // The fixed seed gives the same bytes in each run, so a failing case can be repeated.
    std::mt19937 random(1234);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());

    // Raw content puts the trouble before the parser, in decryption. Encrypted content decrypts
    // well and puts it in the parsing or in the search for the root. A null line means no certain
    // message is expected, as for random bytes.
    struct Case {
        const char* what;
        std::string plain;
        bool encrypt;
        const wchar_t* expectedLine;
    };
    // The two empty cases take different ways: the raw file has nothing to decrypt, while the
    // other decrypts to nothing and gets as far as the parser, whose own message must then be in
    // the log.
    const Case cases[] = {
        {"empty file", "", false, L"system_config.cfg parse failed."},
        {"empty plaintext", "", true, L"description: Error document empty"},
        {"cut document", valid.substr(0, valid.size() / 2), true, L"detailed: row = "},
        {"random bytes", noise, false, nullptr},
        {"random plaintext", noise, true, nullptr},
        {"other root", "<Other><VESK_ALL/></Other>", true, L"system_config.cfg parse failed. There's no root element"},
        {"no element", "<?xml version=\"1.0\"?><!-- nothing -->", true,
         L"system_config.cfg parse failed. There's no root element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.encrypt)
            m_folder.WriteEncrypted(kFile, c.plain);
        else
            m_folder.WriteRaw(kFile, c.plain);
        // A new capture for each case, so a line from one case can't satisfy the next.
        LogCapture log(1);
        // A new object as well, because one that has loaded before can keep its old document when
        // a load finds no file.
        SysConfigManager repository(m_folder.Path().c_str(), kFile);
        EXPECT_EQ(repository.Load(), 0);
        std::wstring value = L"untouched";
        EXPECT_EQ(repository.GetSysConfig(kGroup, L"VESK_CFG_SP_MODULE_LOAD", value), VESK_E_NOT_INITIALIZED);
        EXPECT_EQ(value, L"untouched");
        if (c.expectedLine)
            EXPECT_TRUE(log.Contains(c.expectedLine));
        EXPECT_EQ(repository.SetSysConfig(kGroup, L"VESK_CFG_SP_MODULE_LOAD", L"1"), VESK_E_NOT_INITIALIZED);
        // Called with nothing loaded, to show that this can be done; the result isn't compared.
        repository.Unload();
    }

    SysConfigManager missing(m_folder.Path().c_str(), L"absent.cfg");
    EXPECT_EQ(missing.Load(), 0);
    EXPECT_EQ(missing.AddSysConfig(kGroup, L"X", L"1"), VESK_E_NOT_INITIALIZED);
}

TEST_F(SysConfigManagerTest, LaterTopLevelRootCountsAndAReloadReplacesTheDocument)
{
    // XML allows a single root element, yet this text with two of them loads: the search passes
    // over First and takes the later one.
    m_folder.WriteEncrypted(kFile, "<First/><SysConfigManager><G><N>old</N></G></SysConfigManager>");
    SysConfigManager repository(m_folder.Path().c_str(), kFile);
    ASSERT_EQ(repository.Load(), 1);
    std::wstring value;
    ASSERT_EQ(repository.GetSysConfig(L"G", L"N", value), VESK_OK);
    EXPECT_EQ(value, L"old");

    // A second load of the same object answers from the new file only.
    m_folder.WriteEncrypted(kFile, "<SysConfigManager><G><N>new</N></G></SysConfigManager>");
    ASSERT_EQ(repository.Load(), 1);
    ASSERT_EQ(repository.GetSysConfig(L"G", L"N", value), VESK_OK);
    EXPECT_EQ(value, L"new");

    // A file that has gone keeps what was loaded.
    m_folder.Remove(kFile);
    // The 1 speaks of the document still held from before, so it is no proof that this call read a
    // file.
    EXPECT_EQ(repository.Load(), 1);
    EXPECT_EQ(repository.GetSysConfig(L"G", L"N", value), VESK_OK);
}

}  // namespace
