#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "FileGoodness.h"
#include "FileReputation.h"
#include "LogCapture.h"
#include "PolicyFakes.h"
#include "SysInfoRecords.h"
#include "SysInfoSigners.h"

namespace {

// The three plug-ins the checks ask, each answering from the fixture's fields.
struct Goodness : testing::Test {
    FakeHost host;
    CFileGoodness goodness{host.Table()};

    // White-list engine.
    VESKSTATUS whiteListCall = VESK_OK;
    int32_t whiteListQueryStatus = 0;
    uint32_t whiteListWord = 0;
    std::wstring whiteListedPath;  // the path as the engine received it
    WhiteListQueryInput whiteListInput{};
    WhiteListQueryItem whiteListItem{};
    // System information: size, hashes, signers.
    VESKSTATUS sizeCall = VESK_OK;
    VESKSTATUS hashCall = VESK_OK;
    uint64_t fileSize = 1000;
    uint32_t hashKind = 0;  // what the hash request asked for
    std::vector<std::wstring> signers;
    // Reputation service.
    VESKSTATUS reputationCall = VESK_OK;
    int32_t rating = FILE_RATING_GOOD;
    uint32_t prevalence = 0;
    uint32_t maturity = 0;
    FileReputationQuery reputationQuery{};
    FileReputationResult reputationPreset{};  // the result record as the service received it

    void SetUp() override
    {
        host.Add(ID_INTERFACE_WHITELIST_ENGINE, [this](uint32_t id, void* in, void* out) {
            EXPECT_EQ(id, WHITELIST_FUNC_QUERY);
            whiteListInput = *static_cast<WhiteListQueryInput*>(in);
            whiteListItem = *whiteListInput.pItem;
            whiteListedPath = whiteListItem.wszPath;
            auto* answer = static_cast<WhiteListQueryOutput*>(out);
            answer->iQueryStatus = whiteListQueryStatus;
            static_cast<WhiteListResult*>(answer->pResult)->uiInWhiteList = whiteListWord;
            return whiteListCall;
        });
        host.Add(ID_INTERFACE_UTIL_SYSINFO, [this](uint32_t id, void* in, void* out) -> VESKSTATUS {
            if (id == SYSINFO_FUNC_GET_FILE_SIGNERS) {
                auto* answer = static_cast<SysInfoSignersOutput*>(out);
                if (answer->uiCount < signers.size()) {
                    answer->uiCount = static_cast<uint32_t>(signers.size());
                    return VESK_E_MORE_ENTRIES;
                }
                for (size_t i = 0; i < signers.size(); ++i)
                    wcscpy_s(answer->pEntries[i].wszName, signers[i].c_str());
                answer->uiCount = static_cast<uint32_t>(signers.size());
                return VESK_OK;
            }
            const auto* query = static_cast<FileInfoQuery*>(in);
            auto* answer = static_cast<FileInfoResult*>(out);
            if (query->uiHashRequest == 0) {
                answer->ullFileSize = fileSize;
                return sizeCall;
            }
            hashKind = query->uiWhat;
            std::memset(answer->md5, 0x11, sizeof answer->md5);
            std::memset(answer->sha1, 0x22, sizeof answer->sha1);
            return hashCall;
        });
        host.Add(ID_INTERFACE_FILE_REPUTATION, [this](uint32_t id, void* in, void* out) {
            EXPECT_EQ(id, FILE_REPUTATION_FUNC_QUERY);
            reputationQuery = *static_cast<FileReputationQuery*>(in);
            auto* answer = static_cast<FileReputationResult*>(out);
            reputationPreset = *answer;
            answer->iRating = rating;
            answer->uiPrevalence = prevalence;
            answer->uiMaturity = maturity;
            return reputationCall;
        });
    }
};

TEST_F(Goodness, TheWhiteListQueryCarriesThePathUpTo259Characters)
{
    whiteListWord = 1;
    const std::wstring fits(259, L'a');
    bool inWhiteList = false;
    EXPECT_EQ(goodness.IsInWhiteList(nullptr, fits.c_str(), inWhiteList), VESK_OK);
    EXPECT_TRUE(inWhiteList);
    EXPECT_EQ(whiteListedPath, fits);
    EXPECT_EQ(whiteListInput.uiKind, WHITELIST_QUERY_KIND);
    EXPECT_EQ(whiteListInput.ullItemSize, sizeof(WhiteListQueryItem));
    // The query item's fixed values, by their offsets in the record.
    const auto word = [this](size_t offset) {
        uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&whiteListItem) + offset, sizeof value);
        return value;
    };
    EXPECT_EQ(word(572), 64u);
    EXPECT_EQ(word(576), 1u);
    EXPECT_EQ(word(580), 1u);
    EXPECT_EQ(word(592), 24u);  // the caller's name in bytes, with its NUL
    EXPECT_STREQ(whiteListItem.pwszCaller, L"VeskSarvock");
    EXPECT_EQ(whiteListItem.uiCallerBytes, sizeof(L"VeskSarvock"));

    const std::wstring tooLong(260, L'a');
    whiteListedPath.clear();
    EXPECT_EQ(goodness.IsInWhiteList(nullptr, tooLong.c_str(), inWhiteList), VESK_I_PATH_TOO_LONG);
    EXPECT_FALSE(inWhiteList);
    EXPECT_TRUE(whiteListedPath.empty());
}

TEST_F(Goodness, OnlyASuccessfulQueryWithTheWordOneWhiteLists)
{
    struct Case {
        VESKSTATUS call;
        int32_t queryStatus;
        uint32_t word;
        bool inWhiteList;
    };
    const Case cases[] = {{VESK_OK, 0, 1, true},
                          {VESK_E_INVALID_ARG, 0, 1, false},
                          {VESK_OK, -1, 1, false},
                          {VESK_OK, 0, 2, false},
                          {VESK_OK, 0, 0, false}};
    for (const Case& c : cases) {
        whiteListCall = c.call;
        whiteListQueryStatus = c.queryStatus;
        whiteListWord = c.word;
        bool inWhiteList = !c.inWhiteList;
        EXPECT_EQ(goodness.IsInWhiteList(nullptr, L"C:\\setup.exe", inWhiteList), VESK_OK);
        EXPECT_EQ(inWhiteList, c.inWhiteList) << c.call << L" " << c.queryStatus << L" " << c.word;
    }
    host.Remove(ID_INTERFACE_WHITELIST_ENGINE);
    bool untouched = true;
    EXPECT_EQ(goodness.IsInWhiteList(nullptr, L"C:\\setup.exe", untouched), VESK_E_NEIGHBOUR_NOT_READY);
    EXPECT_TRUE(untouched);
}

TEST_F(Goodness, TheMakersOwnSignatureMakesAWhiteListedFileNoGoodInstaller)
{
    whiteListWord = 1;
    rating = FILE_RATING_GOOD;  // never asked: the white-list decides
    signers = {L"Someone Else", L"Orlith, Inc.", L"Third"};
    bool isSigned = true;
    EXPECT_FALSE(goodness.IsGoodInstaller(nullptr, L"C:\\dl\\setup.exe", false, &isSigned));
    EXPECT_FALSE(isSigned);
    EXPECT_EQ(host.Calls(ID_INTERFACE_FILE_REPUTATION, FILE_REPUTATION_FUNC_QUERY), 0);

    signers = {L"Someone Else", L"orlith, inc."};  // the comparison keeps case
    EXPECT_TRUE(goodness.IsGoodInstaller(nullptr, L"C:\\dl\\setup.exe", false, &isSigned));
    EXPECT_TRUE(isSigned);
}

TEST_F(Goodness, AFileOutsideTheWhiteListTakesTheReputationAnswerUnsigned)
{
    whiteListWord = 0;
    bool isSigned = true;
    rating = FILE_RATING_GOOD;
    EXPECT_TRUE(goodness.IsGoodInstaller(nullptr, L"C:\\dl\\setup.exe", false, &isSigned));
    EXPECT_FALSE(isSigned);
    rating = 0;
    EXPECT_FALSE(goodness.IsGoodInstaller(nullptr, L"C:\\dl\\setup.exe", false, &isSigned));
    EXPECT_FALSE(goodness.IsGoodInstaller(nullptr, nullptr, false, nullptr));  // no path: nothing vouches
}

// The service receives its result record filled with the presets.
TEST_F(Goodness, TheReputationResultIsPresetBeforeTheCall)
{
    ASSERT_TRUE(goodness.IsGoodFile(nullptr, L"C:\\apps\\tool.exe", false));
    uint8_t expected[sizeof(FileReputationResult)] = {};
    const auto put = [&](size_t offset, uint32_t value) { std::memcpy(expected + offset, &value, sizeof value); };
    put(0, 0xE00DF001);
    put(36, 0xE0FF0001);
    put(40, 20170307);
    put(44, 2);
    ASSERT_EQ(sizeof(FileReputationResult), 560u);
    EXPECT_EQ(std::memcmp(&reputationPreset, expected, sizeof expected), 0);
}

TEST_F(Goodness, WithoutAVerdictOnlyACommonOrOldChildIsGood)
{
    struct Case {
        int32_t rating;
        bool child;
        uint32_t prevalence;
        uint32_t maturity;
        bool good;
    };
    const Case cases[] = {
        {FILE_RATING_GOOD, false, 0, 0, true},
        {FILE_RATING_NO_VERDICT, true, 1000, 0, true},
        {FILE_RATING_NO_VERDICT, true, 0, 2160, true},
        {FILE_RATING_NO_VERDICT, true, 999, 2159, false},
        {FILE_RATING_NO_VERDICT, false, 1000, 2160, false},
        {0, true, 5000, 5000, false},
        {2, true, 5000, 5000, false},
    };
    for (const Case& c : cases) {
        rating = c.rating;
        prevalence = c.prevalence;
        maturity = c.maturity;
        EXPECT_EQ(goodness.IsGoodFile(nullptr, L"C:\\dl\\setup.exe", c.child), c.good)
            << c.rating << L" child " << c.child << L" " << c.prevalence << L" " << c.maturity;
    }
    EXPECT_EQ(reputationQuery.md5[0], 0x11);
    EXPECT_EQ(reputationQuery.sha1[19], 0x22);
    EXPECT_STREQ(reputationQuery.pwszPath, L"C:\\dl\\setup.exe");
}

TEST_F(Goodness, TheHashRequestTakesTheExtraBitUpTo512Megabytes)
{
    struct Case {
        VESKSTATUS sizeCall;
        uint64_t size;
        uint32_t kind;
    };
    const Case cases[] = {{VESK_OK, 536'870'912, FILE_INFO_QUERY_MD5_SHA1_EX},
                          {VESK_OK, 536'870'913, FILE_INFO_QUERY_MD5_SHA1},
                          {VESK_E_INVALID_ARG, 10, FILE_INFO_QUERY_MD5_SHA1}};
    for (const Case& c : cases) {
        sizeCall = c.sizeCall;
        fileSize = c.size;
        uint8_t sha1[20] = {};
        uint8_t md5[16] = {};
        EXPECT_EQ(goodness.QueryFileHashes(L"C:\\big.exe", sha1, md5), VESK_OK);
        EXPECT_EQ(hashKind, c.kind) << c.size;
        EXPECT_EQ(md5[15], 0x11);
    }
}

TEST_F(Goodness, AFailedHashOrAMissingServiceIsNotGoodAndTemporaryFilesAreNotReported)
{
    LogCapture log;
    hashCall = VESK_E_INVALID_ARG;
    EXPECT_FALSE(goodness.IsGoodFile(nullptr, L"C:\\dl\\setup.exe", true));
    EXPECT_EQ(host.Calls(ID_INTERFACE_FILE_REPUTATION, FILE_REPUTATION_FUNC_QUERY), 0);
    EXPECT_TRUE(log.Contains(L"BXT not passed: C:\\dl\\setup.exe"));

    hashCall = VESK_OK;
    host.Remove(ID_INTERFACE_FILE_REPUTATION);
    log.Clear();
    EXPECT_FALSE(goodness.IsGoodFile(nullptr, L"C:\\dl\\setup.exe", true));
    EXPECT_TRUE(log.Contains(L"Failed to query Morvane"));

    log.Clear();
    EXPECT_FALSE(goodness.IsGoodFile(nullptr, L"C:\\dl\\~setup.TMP", true));
    EXPECT_FALSE(log.Contains(L"BXT not passed"));
    EXPECT_FALSE(goodness.IsGoodFile(nullptr, nullptr, true));
}

}  // namespace
