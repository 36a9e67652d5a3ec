#include <gtest/gtest.h>

#include <map>

#include "LogCapture.h"
#include "LongPathName.h"
#include "PathPattern.h"

namespace {

TEST(ShortNames, ComponentsInsideAPath)
{
    struct Case {
        const wchar_t* path;
        bool shortName;
    };
    const Case cases[] = {
        {L"C:\\PROGRA~1\\app.exe", true}, {L"C:\\PROGRA~1", true}, {L"C:\\Users\\ADMINI~1.COR\\x", true},
        {L"C:\\ABC~2\\x", true},       // 3 characters before '~'
        {L"C:\\AB~1\\x", false},       // 2 characters
        {L"C:\\ABCDEFG~1\\x", false},  // 7 characters
        {L"PROGRA~1\\x", false},       // no backslash before it
        {L"C:\\PROG~FBU\\x", false},   // '~' must be followed by one character only
        {L"C:\\PROGRA~\\x", false},       {L"C:\\a~b~1\\x", true}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsShortNameComponent(c.path), c.shortName) << (c.path ? c.path : L"(null)");
}

TEST(ShortNames, TheFileNameAlone)
{
    struct Case {
        const wchar_t* path;
        bool shortName;
    };
    const Case cases[] = {
        {L"C:\\dir\\REPORT~1", true},       {L"C:\\dir\\REPORT~1.DOC", true},    {L"REPORT~1.DO", true},
        {L"C:\\dir\\REPORT~1.DOCX", false}, {L"C:\\dir\\REPOR~1.DOC", false},    {L"C:\\dir\\REPORT~12", false},
        {L"C:\\dir\\REPORT~12.DOC", false}, {L"C:\\REPORT~1\\plain.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsShortNameLastComponent(c.path), c.shortName) << c.path;
}

TEST(Wildcards, MatchIgnoringCase)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool match;
    };
    const Case cases[] = {
        {L"*", L"", true},
        {L"", L"", true},
        {L"a?", L"a", false},
        {L"a?", L"AB", true},
        {L"C:\\Users\\*\\AppData\\*", L"c:\\users\\bob\\appdata\\local\\x.exe", true},
        {L"C:\\Users\\*\\AppData\\*", L"C:\\Users\\bob\\Documents\\x.exe", false},
        {L"*.exe", L"setup.EXE", true},
        {L"*.exe", L"setup.exe.txt", false},
        {L"*ab*ab", L"xabyabab", true},
        {L"a*b?d", L"aXXbbcd", true},
        {L"abc", L"ab", false},
        {L"ab", L"abc", false},
        {L"**", L"x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << L" / " << c.text;
}

TEST(PatternList, PrefixOrPatternAndNeverAPatternOnShortPaths)
{
    const std::vector<std::wstring> patterns{L"", L"C:\\Program Files\\Orlith", L"?:\\temp\\*.tmp"};
    EXPECT_TRUE(MatchPathPatternList(L"c:\\program files\\orlith\\vesk\\x.exe", patterns));
    EXPECT_TRUE(MatchPathPatternList(L"D:\\TEMP\\a.TMP", patterns));
    EXPECT_FALSE(MatchPathPatternList(L"D:\\temp\\a.txt", patterns));
    EXPECT_FALSE(MatchPathPatternList(L"C:\\Program", patterns));
    EXPECT_FALSE(MatchPathPatternList(L"x", {}));

    EXPECT_FALSE(MatchPathPatternList(L"ab", {L"a*"}));  // a pattern needs 3 characters of path
    EXPECT_TRUE(MatchPathPatternList(L"abc", {L"a*"}));
    EXPECT_TRUE(MatchPathPatternList(L"ab", {L"AB"}));  // the prefix rule still applies
}

// A long-name conversion over a small fixed file system, so short names have
// the classic form whatever the platform writes.
DWORD WINAPI FakeLongPathName(const wchar_t* input, wchar_t* buffer, DWORD size)
{
    static const std::map<std::wstring, std::wstring> known{
        {L"C:\\PROGRA~1\\Orlith\\app.exe", L"C:\\Program Files\\Orlith\\app.exe"},
        {L"C:\\PROGRA~1\\Orlith", L"C:\\Program Files\\Orlith"},
    };
    const auto found = known.find(input);
    if (found == known.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const DWORD needed = static_cast<DWORD>(found->second.size() + 1);
    if (buffer == nullptr || size < needed)
        return needed;
    wcscpy(buffer, found->second.c_str());
    return needed - 1;
}

struct LongName {
    wchar_t* buffer;
    explicit LongName(const wchar_t* path) : buffer(AllocLongPathNameIfNeed(path, FakeLongPathName)) {}
    ~LongName() { FreeLongPathName(buffer); }
    LongName(const LongName&) = delete;
    LongName& operator=(const LongName&) = delete;
};

TEST(LongPathName, ExistingFileMissingFileAndMissingShortFile)
{
    LogCapture log(2);
    const LongName existing(L"C:\\PROGRA~1\\Orlith\\app.exe");
    ASSERT_NE(existing.buffer, nullptr);
    EXPECT_STREQ(existing.buffer, L"C:\\Program Files\\Orlith\\app.exe");
    EXPECT_TRUE(log.Contains(L"<== AllocLongPathNameIfNeed,pwszLongPathName = C:\\Program Files\\Orlith\\app.exe"));

    const LongName newFile(L"C:\\PROGRA~1\\Orlith\\new file.txt");
    ASSERT_NE(newFile.buffer, nullptr);
    EXPECT_STREQ(newFile.buffer, L"C:\\Program Files\\Orlith\\new file.txt");

    EXPECT_EQ(LongName(L"C:\\PROGRA~1\\Orlith\\REPORT~1.DOC").buffer, nullptr);
    EXPECT_EQ(LongName(L"C:\\NOWHER~1\\x.txt").buffer, nullptr);

    log.Clear();
    EXPECT_EQ(LongName(L"C:\\Program Files\\Orlith\\app.exe").buffer, nullptr);  // nothing to convert
    EXPECT_EQ(LongName(nullptr).buffer, nullptr);
    EXPECT_FALSE(log.Contains(L"AllocLongPathNameIfNeed"));
    FreeLongPathName(nullptr);
}

TEST(LongPathName, StringFormConvertsARealShortPathAndKeepsWhatFails)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"Sarvock long folder name " + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    wchar_t shortForm[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameW(folder.c_str(), shortForm, MAX_PATH), 0u);

    std::wstring path = shortForm;
    GetLongPathNameString(path);
    EXPECT_EQ(_wcsicmp(path.c_str(), folder.c_str()), 0) << shortForm;

    path = L"C:\\no such folder\\x";
    GetLongPathNameString(path);
    EXPECT_EQ(path, L"C:\\no such folder\\x");
    RemoveDirectoryW(folder.c_str());
}

// A query that needs more than a path-sized buffer.
DWORD WINAPI LongAnswer(const wchar_t*, wchar_t* buffer, DWORD size)
{
    const std::wstring answer(700, L'L');
    if (size <= answer.size())
        return static_cast<DWORD>(answer.size() + 1);
    wcscpy(buffer, answer.c_str());
    return static_cast<DWORD>(answer.size());
}

TEST(LongPathName, GrowingBufferAsksTwiceForALongAnswer)
{
    std::wstring out;
    EXPECT_TRUE(CallWithGrowingBuffer(LongAnswer, L"x", out));
    EXPECT_EQ(out, std::wstring(700, L'L'));
    out = L"kept";
    EXPECT_FALSE(CallWithGrowingBuffer(FakeLongPathName, L"C:\\missing", out));
    EXPECT_EQ(out, L"kept");
}

}  // namespace
